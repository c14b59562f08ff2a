// The whole run sequence in-process on the test console: start-up, probe, banner,
// pauses, command line, title screen, reflow, and the ways the program ends.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main/program.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "platform/test_console.hpp"
#include "reflow/spinner.hpp"
#include "screen/colours.hpp"
#include "support/asked_key.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::main {
namespace {

using platform::Halted;
using platform::TestConsole;

const std::string text = "One line of the text.\r\nAnother line.\r\n";

class Program : public ::testing::Test {
 protected:
  // Runs the program to its end; the exit code, or -1 when it returned.
  int run(const std::vector<std::string>& arguments, TestConsole::Settings settings = {}) {
    console = std::make_unique<TestConsole>(settings);
    platform::use_device(*console);
    platform::set_command_line(arguments);
    // The spinner's state starts at zero once per program.
    reflow::spinner_phase = 0;
    reflow::spinner_pauses = 0;
    console->on_key_wait = [this] { answer_title_screen(); };
    try {
      run_program();
    } catch (const Halted& h) {
      return h.code;
    }
    return -1;
  }

  // Presses what the prompt on screen row 24 asks for, as a user does.
  void answer_title_screen() {
    std::string row;
    for (std::uint8_t x = 0; x < 80; ++x) row += static_cast<char>(platform::cell_char(x, 23));
    const std::optional<int> key = testing::asked_key(row);
    if (key == 0) {
      console->type("\r");
    } else if (key) {
      console->press_extended(static_cast<std::uint8_t>(58 + *key));
    }
  }

  std::vector<std::string> lines() const { return console->lines(); }

  testing::TempDir dir;
  testing::ScopedWorkingDirectory here{dir.path()};
  std::unique_ptr<TestConsole> console;
};

TEST_F(Program, WholeRunReflowsTheFileAndEndsWithZero) {
  dir.write_file("notes.txt", text);
  EXPECT_EQ(run({"notes.txt", "/c=12"}), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), text);
  EXPECT_EQ(dir.read_file("notes.txt"), "One line of \r\nthe text.\r\nAnother \r\nline.\r\n");
  // The two pauses come first, before any spinner pause.
  ASSERT_GE(console->delays.size(), 2u);
  EXPECT_EQ(console->delays[0], 100u);
  EXPECT_EQ(console->delays[1], 500u);
  EXPECT_FALSE(console->in_full_screen);
  EXPECT_EQ(platform::cursor_shape(), 0x0607);
}

TEST_F(Program, BannerStandsBetweenEmptyLinesInWhiteThenTheConsoleAttribute) {
  dir.write_file("notes.txt", text);
  run({"/?"});
  const auto out = lines();
  ASSERT_GE(out.size(), 4u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1].rfind("rewrap 1.1", 0), 0u) << out[1];  // no blank before the version
  EXPECT_NE(out[2], "");
  EXPECT_EQ(out[3], "");
}

TEST_F(Program, HelpAndErrorsEndBeforeTheTitleScreen) {
  struct Case {
    std::vector<std::string> arguments;
    int code;
  };
  dir.write_file("notes.txt", text);
  for (const Case& c : {Case{{"/?"}, 0}, Case{{"notes.txt", "/?"}, 0}, Case{{}, 1},
                        Case{{"missing.txt"}, 1}, Case{{"notes.txt", "/c"}, 1}}) {
    EXPECT_EQ(run(c.arguments), c.code);
    EXPECT_EQ(console->presents, 0) << "the title screen was drawn";
    EXPECT_FALSE(dir.exists("notes.bak"));
    // The exits leave the cursor on the row of their final blank, in column 1.
    EXPECT_EQ(platform::where_x(), 1);
    EXPECT_EQ(platform::text_attr, 0x07);
    ASSERT_GE(console->delays.size(), 2u);  // the pauses come also before a wrong command line
  }
}

TEST_F(Program, OldSystemIsRefusedBeforeTheBanner) {
  TestConsole::Settings old;
  old.dos = {3, 0};
  EXPECT_EQ(run({"notes.txt"}, old), 1);
  const auto out = lines();
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[0], "");
  EXPECT_EQ(out[1].find("rewrap 1.1"), std::string::npos);
  EXPECT_TRUE(console->delays.empty());
}

TEST_F(Program, DisplayWithoutColoursGetsTheMonochromeScheme) {
  dir.write_file("notes.txt", text);
  TestConsole::Settings mono;
  mono.colour = false;
  console = nullptr;
  EXPECT_EQ(run({"missing.txt"}, mono), 1);
  EXPECT_EQ(platform::last_mode, 7);
  EXPECT_EQ(platform::bios_video_mode(), 3);  // only the colours change, not the mode
  TestConsole::Settings colour;
  EXPECT_EQ(run({"missing.txt"}, colour), 1);
  EXPECT_EQ(platform::last_mode, 3);
}

TEST_F(Program, QuitOnTheTitleScreenTouchesNothing) {
  dir.write_file("notes.txt", text);
  console = std::make_unique<TestConsole>();
  const int code = [&] {
    platform::use_device(*console);
    platform::set_command_line({"notes.txt"});
    console->type("\x1b\x1b");
    try {
      run_program();
    } catch (const Halted& h) {
      return static_cast<int>(h.code);
    }
    return -1;
  }();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.read_file("notes.txt"), text);
  EXPECT_FALSE(dir.exists("notes.bak"));
  EXPECT_EQ(platform::text_attr, 0x07);
  EXPECT_EQ(platform::cursor_shape(), screen::saved_cursor_shape);
}

}  // namespace
}  // namespace rewrap::main
