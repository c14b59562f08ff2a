#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cmdline/parser.hpp"
#include "cmdline/switches.hpp"
#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/console/test_console.hpp"
#include "screen/exits.hpp"
#include "support/console_fixture.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::cmdline {
namespace {

using namespace messages;

constexpr std::uint8_t start_attr = 0x17;  // light grey on blue: the user's own colours

// The module start-up on a test console, run from a fresh directory that holds NOTES.TXT.
class CommandLine : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    testing::ConsoleTest::SetUp();
    main::start_modules();
    platform::text_attr = start_attr;
    screen::saved_text_attr = start_attr;
    // The temporary folder is already the working one here, since the members are built before
    // SetUp runs.
    dir_.write_file("NOTES.TXT", "some text\r\n");
  }

  // Runs process_command_line; the exit code when it ended the program.
  std::optional<int> run(std::vector<std::string> arguments) {
    platform::set_command_line(std::move(arguments));
    // The end of the program arrives as a Halted exception that carries the exit code. Catching
    // only that type lets other exceptions fail the test.
    try {
      process_command_line();
    } catch (const platform::Halted& h) {
      return h.code;
    }
    // No value means that the program would go on. It has to differ from 0, the code with which
    // the help ends.
    return std::nullopt;
  }

  // The screen row, counted from the bottom (0: the cursor row), as text.
  static std::string row_from_bottom(int up) { return row_text(platform::where_y() - up); }

  testing::TempDir dir_;
  // Must stay below dir_: members are built in this order and destroyed in reverse, so the folder
  // exists for as long as it is the working one.
  testing::ScopedWorkingDirectory in_dir_{dir_.path()};
};

std::vector<std::string> help_lines() {
  return {MSG_HELP_1.str(),   "",
          MSG_HELP_2.str(),   MSG_HELP_FILTER.str(),
          MSG_HELP_3.str(),   MSG_HELP_4.str(),
          MSG_HELP_5.str(),   MSG_HELP_UNIX.str(),
          MSG_HELP_DOS.str(), MSG_HELP_6.str(),
          MSG_HELP_7.str(),   MSG_HELP_MORE.str()};
}

// The missing file of these cases is gone.txt.
std::string error_line(int code) {
  // The error code is the index; the empty first text keeps code 1 at index 1.
  const std::string texts[] = {"",
                               MSG_ERROR_1.str(),
                               MSG_ERROR_2.str(),
                               MSG_ERROR_3.str() + "gone.txt",
                               MSG_ERROR_4.str(),
                               MSG_ERROR_5.str()};
  // These two appear as bare text. The others get the prefix, the number and a colon in front.
  if (code == 3 || code == 5) return texts[code];
  return MSG_ERROR_PREFIX.str() + std::to_string(code) + ":" + texts[code];
}

struct ReportCase {
  const char* what;
  std::vector<std::string> arguments;
  int error;  // 0: help alone
  int exit_code;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.what;
}

class Reports : public CommandLine, public ::testing::WithParamInterface<ReportCase> {};

// Compares the printed lines first, then finds the same lines on the screen by counting up from
// the cursor, to check their colours.
TEST_P(Reports, AsTheConsoleShowsThem) {
  const ReportCase& c = GetParam();
  EXPECT_EQ(run(c.arguments), c.exit_code);

  std::vector<std::string> expected;
  if (c.error != 0) {
    expected.push_back(error_line(c.error));
    expected.push_back("");
  }
  // A missing file is reported without the help, unlike the other errors.
  if (c.error != 3)
    for (const std::string& line : help_lines()) expected.push_back(line);
  expected.push_back(" ");  // the exit's own last line, with the cursor on it
  expected.push_back("");
  EXPECT_EQ(console->lines(), expected);

  // Screen rows, from the exit's blank upward: the help in the user's colours, the
  // error line in yellow on the user's background.
  EXPECT_EQ(platform::where_x(), 1);
  int up = 0;
  if (c.error != 3) {
    // With ten help lines this is 8: the seven below MSG_HELP_2 and the exit's own line.
    // MSG_HELP_1 is then two rows higher, past the empty line, and an error line two above that,
    // at 12. Without the help the error line is at 2.
    up += static_cast<int>(help_lines().size()) - 2;  // the lines below MSG_HELP_2, the exit's
    // The padding fills the row to the 80 columns of the screen.
    EXPECT_EQ(row_from_bottom(up), MSG_HELP_2.str() + std::string(80 - MSG_HELP_2.length(), ' '));
    EXPECT_EQ(attr_at(1, platform::where_y() - up), start_attr);
    up += 2;
    EXPECT_EQ(row_from_bottom(up).substr(0, 34), MSG_HELP_1.str());
    EXPECT_EQ(attr_at(1, platform::where_y() - up), start_attr);
  }
  if (c.error != 0) {
    up += 2;
    const std::string line = error_line(c.error);
    EXPECT_EQ(row_from_bottom(up).substr(0, line.size()), line);
    // 0x1E keeps the background digit of 0x17 and changes only the foreground, to yellow. The last
    // character is checked as well, so the colour must hold for the whole line.
    EXPECT_EQ(attr_at(1, platform::where_y() - up), 0x1E);
    EXPECT_EQ(attr_at(static_cast<int>(line.size()), platform::where_y() - up), 0x1E);
    EXPECT_EQ(attr_at(1, platform::where_y() - up + 1), start_attr);  // the empty line
  }
  EXPECT_EQ(platform::text_attr, start_attr);
}

// Help wins over the search for the file, so "gone.txt /?" ends with 0 and not with error 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reports,
    ::testing::Values(ReportCase{"help alone", {"/?"}, 0, 0},
                      ReportCase{"help with a file", {"notes.txt", "/?"}, 0, 0},
                      ReportCase{"help with a missing file", {"gone.txt", "/?"}, 0, 0},
                      ReportCase{"help after a switch", {"notes.txt", "/b", "/?", "/c=40"}, 0, 0},
                      ReportCase{"empty tail", {}, 1, 1},
                      ReportCase{"blanks only", {"", " "}, 1, 1},
                      ReportCase{"switch first", {"/b", "notes.txt"}, 2, 1},
                      ReportCase{"missing file", {"gone.txt", "/b"}, 3, 1},
                      ReportCase{"unknown switch", {"notes.txt", "/x"}, 4, 1},
                      ReportCase{"trailing slash", {"notes.txt", "/"}, 4, 1},
                      ReportCase{
                          "sixteen switches", {"notes.txt/b/b/b/b/b/b/b/b/b/b/b/b/b/b/b/b"}, 4, 1},
                      ReportCase{"C without =", {"notes.txt", "/c60"}, 5, 1}));

TEST_F(CommandLine, ExistingFileWithoutSwitchesKeepsTheDefaults) {
  EXPECT_EQ(run({"notes.txt"}), std::nullopt);
  EXPECT_EQ(input_path, "NOTES.TXT");
  EXPECT_EQ(line_width, 78);
  EXPECT_FALSE(blank_after_sentence);
  // Mode 3 is the 80-column colour text mode; /M switches to 7, the monochrome one.
  EXPECT_EQ(platform::last_mode, 3);
  // A single empty line means that nothing was printed.
  EXPECT_EQ(console->lines(), std::vector<std::string>{""});
}

struct WidthCase {
  std::vector<std::string> arguments;
  int width;
};

void PrintTo(const WidthCase& c, std::ostream* os) {
  for (const std::string& a : c.arguments) *os << a << ' ';
}

class Widths : public CommandLine, public ::testing::WithParamInterface<WidthCase> {};

// A width whose low byte is 0 counts as not given: 256, "abc" and an empty value all leave 78 in
// place, while 300 gives 44.
TEST_P(Widths, TakeTheLastValueAndKeep78ForZero) {
  EXPECT_EQ(run(GetParam().arguments), std::nullopt);
  EXPECT_EQ(line_width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Widths,
    ::testing::Values(WidthCase{{"notes.txt", "/c=60"}, 60},
                      WidthCase{{"notes.txt", "/c=40", "/c=60"}, 60},
                      WidthCase{{"notes.txt", "/c=1"}, 1}, WidthCase{{"notes.txt", "/c=255"}, 255},
                      WidthCase{{"notes.txt", "/c=-1"}, 255},
                      WidthCase{{"notes.txt", "/c=300"}, 44}, WidthCase{{"notes.txt", "/c=0"}, 78},
                      WidthCase{{"notes.txt", "/c=256"}, 78},
                      WidthCase{{"notes.txt", "/c=abc"}, 78}, WidthCase{{"notes.txt", "/c="}, 78}));

// The width switch is the first of the fifteen and /m the last, so losing either end of the list
// would show.
TEST_F(CommandLine, FifteenSwitchesAreAllApplied) {
  EXPECT_EQ(run({"notes.txt/c=50/b/b/b/b/b/b/b/b/b/b/b/b/b/m"}), std::nullopt);
  EXPECT_EQ(line_width, 50);
  EXPECT_TRUE(blank_after_sentence);
  EXPECT_EQ(platform::last_mode, 7);
}

TEST_F(CommandLine, UnixTextOnlyWithU) {
  EXPECT_EQ(run({"notes.txt"}), std::nullopt);
  EXPECT_FALSE(unix_text);
  EXPECT_EQ(run({"notes.txt", "/u"}), std::nullopt);
  EXPECT_TRUE(unix_text);
}

// The last of /U and /D typed holds.
TEST_F(CommandLine, DosTextWithDAndTheLastOfDAndUHolds) {
  const struct {
    std::vector<std::string> words;
    bool unix, dos;
  } cases[] = {{{"notes.txt"}, false, false},
               {{"notes.txt", "/d"}, false, true},
               {{"notes.txt", "/u", "/D"}, false, true},
               {{"notes.txt", "/D", "/u"}, true, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.words), std::nullopt);
    EXPECT_EQ(unix_text, c.unix) << c.words.back();
    EXPECT_EQ(dos_text, c.dos) << c.words.back();
  }
}

// Switches take effect one by one from left to right, and /? ends the run on the spot. The /m
// before it has already set mode 7, while /b and /c=40 were read but change nothing.
TEST_F(CommandLine, SwitchesBeforeTheHelpAreAppliedThoseAfterItNot) {
  EXPECT_EQ(run({"notes.txt", "/m", "/?", "/b", "/c=40"}), 0);
  EXPECT_EQ(platform::last_mode, 7);
  EXPECT_FALSE(blank_after_sentence);
  EXPECT_EQ(line_width, 78);
  EXPECT_EQ(console->lines().front(), MSG_HELP_1.str());
}

// /m is applied before the missing file is reported, so the error line already follows the
// monochrome mode: 0x17 in place of the yellow 0x1E, on the same background.
TEST_F(CommandLine, MonochromeErrorLineIsLightGrey) {
  EXPECT_EQ(run({"gone.txt", "/m"}), 1);
  EXPECT_EQ(console->lines().front(), MSG_ERROR_3.str() + "gone.txt");
  const int row = platform::where_y() - 2;
  EXPECT_EQ(row_text(row).substr(0, 14), MSG_ERROR_3.str());
  EXPECT_EQ(attr_at(1, row), 0x17);
}

TEST_F(CommandLine, ANameCutTo67CharactersMatchesNoFile) {
  const std::string name67 = std::string(63, 'A') + ".TXT";
  dir_.write_file(name67, "another file\r\n");
  EXPECT_EQ(run({name67}), std::nullopt);
  EXPECT_EQ(input_path.str(), name67);

  // Cut to 67 characters this name equals the file just written, so a search with the cut text
  // would open a file the user did not name. It must end as error 3 instead.
  EXPECT_EQ(run({name67 + "X"}), 1);
  EXPECT_EQ(console->lines().back(), "");
  EXPECT_EQ(parse_error, 3);
}

TEST_F(CommandLine, NamesAreFoundInEitherCaseAndThroughDirectories) {
  dir_.write_file("letter.txt", "dear\r\n");
  EXPECT_EQ(run({"Letter.Txt"}), std::nullopt);
  EXPECT_EQ(input_path, "LETTER.TXT");
  EXPECT_EQ(found_input.name, "letter.txt");

  dir_.make_dir("docs");
  dir_.write_file("docs/Chapter.txt", "one\r\n");
  EXPECT_EQ(run({"docs\\chapter.txt", "/c=60"}), std::nullopt);
  EXPECT_EQ(input_path, "DOCS\\CHAPTER.TXT");
  EXPECT_EQ(found_input.name, "Chapter.txt");
  EXPECT_EQ(line_width, 60);
}

// A name after the "-" of standard input is named on the error line, wherever it stands,
// and the help follows.
TEST_F(CommandLine, ANameAfterTheDashIsNamed) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"-", "/C=60", "notes.txt"}, {"-", "notes.txt", "/b"}}) {
    EXPECT_EQ(run(words), 1);
    ASSERT_GE(console->lines().size(), 3u);
    EXPECT_EQ(console->lines()[0],
              MSG_ERROR_PREFIX.str() + "4:" + MSG_ERROR_4_NAMED.str() + "notes.txt");
    EXPECT_EQ(console->lines()[2], MSG_HELP_1.str());
  }
}

// The help tells the backup's name as the run makes it, and where the rest is told.
TEST_F(CommandLine, TheHelpNamesTheBackupAsMadeTheVersionAndTheManualPage) {
  EXPECT_EQ(run({"/?"}), 0);
  std::string help;
  for (const std::string& line : console->lines()) help += line + "\n";
  for (const char* told : {"NAME.bak", "--version", "man rewrap"})
    EXPECT_NE(help.find(told), std::string::npos) << told;
  EXPECT_EQ(help.find("as NAME.BAK"), std::string::npos) << help;
}

}  // namespace
}  // namespace rewrap::cmdline
