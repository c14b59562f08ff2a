// The title page in a real terminal: what the terminal sends for other keys than the
// asked one, a typed letter or the asked F-key with Shift, Ctrl or Alt, and keys typed
// before the page shows must not pass for it; the line of what it confirms at every
// size, the page centred in a larger terminal and kept readable in a smaller one.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/asked_key.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

const std::string notes =
    "A line that is long enough to be cut by the reflow, since it runs on past the width "
    "of seventy-eight characters.\r\nA short one.\r\n";

const std::string quit_question = "Quit rewrap now?";
const std::array<std::string, 3> quit_lines = {quit_question, "Esc: yes, quit. Your file is left",
                                               "as it is. Any other key: no."};
const std::string esc_line = "To stop here, press Esc and then Esc again: no file is touched.";

// The key the page asks for: 0 for Enter, n for Fn; -1 while no prompt shows.
int asked(const TmuxSession& tmux) {
  return asked_key(tmux.screen()).value_or(-1);
}

// Bytes as the terminal would send them for a key, whatever tmux makes of names.
void send_bytes(const TmuxSession& tmux, std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned char>(c));
    hex += byte;
  }
  tmux.tmux("send-keys -t " + tmux.name() + " -H" + hex);
}

// The screen's rows without their blanks and frame lines at the ends, joined by blanks:
// a line folded over two rows reads as one.
std::string joined_text(const TmuxSession& tmux) {
  std::string all;
  for (std::string row : tmux.rows()) {
    for (const std::string_view edge : {"║", " "}) {
      while (row.rfind(edge, 0) == 0) row.erase(0, edge.size());
      while (row.size() >= edge.size() &&
             row.compare(row.size() - edge.size(), edge.size(), edge) == 0)
        row.erase(row.size() - edge.size());
    }
    all += row + " ";
  }
  return all;
}

// The numbers of rxvt's F1 to F10 in ESC [ n ~, and of the same keys with Shift.
constexpr int rxvt_number[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
constexpr int rxvt_shifted_number[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};

class TitlePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
    dir.write_file("notes.txt", notes);
  }

  // A run in a UTF-8 locale (or the one given), whatever the test's own, waiting on the
  // title page.
  std::unique_ptr<TmuxSession> start(const std::string& arguments = "notes.txt",
                                     const std::string& locale = "C.UTF-8", int width = 80,
                                     int height = 25) {
    auto tmux =
        std::make_unique<TmuxSession>(dir.path(), command(arguments, locale), width, height);
    EXPECT_TRUE(tmux->wait_for([&](const std::string&) { return asked(*tmux) >= 0; }))
        << tmux->screen();
    return tmux;
  }

  std::string command(const std::string& arguments, const std::string& locale = "C.UTF-8") const {
    return "LC_ALL=" + locale + " '" + rewrap_binary() + "' " + arguments;
  }

  // The page still waits for its key: Esc opens the quit dialog there, and another
  // key brings back the same prompt. Had a key passed, the reflow would have run.
  void expect_still_waiting(TmuxSession& tmux, int challenge) {
    EXPECT_EQ(tmux.wait_for_exit(std::chrono::milliseconds(300)), std::nullopt);
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for_text(quit_question)) << tmux.screen();
    tmux.send_keys({"n"});
    ASSERT_TRUE(tmux.wait_for(
        [](const std::string& s) { return s.find(quit_question) == std::string::npos; }));
    EXPECT_EQ(asked(tmux), challenge) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.txt"), notes);
    EXPECT_FALSE(dir.exists("notes.bak"));
  }

  void expect_asked_key_reflows(TmuxSession& tmux, int challenge) {
    tmux.send_keys({key_name(challenge)});
    ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.bak"), notes);
    EXPECT_NE(dir.read_file("notes.txt"), notes);
  }

  TempDir dir;
};

TEST_F(TitlePage, LetterWhoseSecondByteIsTheAskedKeysCodeIsAWrongKey) {
  auto tmux = start();
  const int challenge = asked(*tmux);
  ASSERT_GE(challenge, 0) << tmux->screen();
  if (challenge == 0) {
    tmux->send_keys({"C-j"});  // the line feed, which is no Enter
  } else {
    // ß and à to è are C3 9F to C3 A8 in UTF-8: their second bytes are 159 to 168,
    // the key codes of F1 to F10.
    send_bytes(*tmux, std::string{'\xc3', static_cast<char>(158 + challenge)});
  }
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

TEST_F(TitlePage, AskedFunctionKeyWithShiftCtrlOrAltIsAWrongKey) {
  // Enter has no such forms: run again until an F-key is asked (ten times in eleven).
  std::unique_ptr<TmuxSession> tmux;
  int challenge = 0;
  for (int run = 0; run < 10 && challenge <= 0; ++run) {
    tmux = start();
    challenge = asked(*tmux);
  }
  ASSERT_GT(challenge, 0) << "only Enter was asked";
  const std::string f = key_name(challenge);
  // xterm's forms, as tmux sends them
  tmux->send_keys({"S-" + f, "C-" + f, "M-" + f, "C-S-" + f});
  // rxvt's Shift and Ctrl, and Alt as an ESC before the key
  const std::string n = std::to_string(rxvt_number[challenge - 1]);
  send_bytes(*tmux, "\x1b[" + std::to_string(rxvt_shifted_number[challenge - 1]) + "~" + "\x1b[" +
                        n + "^" + "\x1b\x1b[" + n + "~");
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

TEST_F(TitlePage, NamesWhatItConfirmsAtEverySizeAndKeepsTheDialogInView) {
  const std::string facts = "notes.txt - DOS text, width 60, replaces notes.bak";
  for (const auto& [width, height] : {std::pair{80, 25}, {132, 43}, {40, 12}, {60, 20}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    dir.write_file("notes.txt", notes);
    dir.write_file("notes.bak", "an old backup\r\n");
    auto tmux = start("notes.txt /c=60", "C.UTF-8", width, height);
    const int challenge = asked(*tmux);
    ASSERT_GE(challenge, 0);
    const std::string text = joined_text(*tmux);
    EXPECT_NE(text.find(facts), std::string::npos) << tmux->screen();
    EXPECT_NE(text.find(esc_line), std::string::npos) << tmux->screen();
    if (width >= 80 && height >= 25) {
      // The page as it is, cell for cell, on its rows; centred in a larger terminal. The
      // line of what it confirms is centred between the frame's sides.
      const int left = (width - 80) / 2;
      const int top = (height - 25) / 2;
      const auto rows = tmux->rows();
      EXPECT_EQ(rows[static_cast<std::size_t>(top)].find("╔"), static_cast<std::size_t>(left));
      EXPECT_EQ(rows[static_cast<std::size_t>(top + 18)].find(facts),
                static_cast<std::size_t>(left) + std::string("║").size() + (78 - facts.size()) / 2)
          << tmux->screen();
      EXPECT_NE(rows[static_cast<std::size_t>(top + 16)].find(esc_line), std::string::npos);
    }
    tmux->send_keys({"Escape"});
    ASSERT_TRUE(tmux->wait_for_text(quit_lines[0])) << tmux->screen();
    for (const std::string& line : quit_lines)
      EXPECT_NE(tmux->screen().find("║ " + line), std::string::npos) << line << tmux->screen();
    tmux->send_keys({"n"});
    ASSERT_TRUE(tmux->wait_for(
        [](const std::string& s) { return s.find(quit_lines[0]) == std::string::npos; }));
    expect_asked_key_reflows(*tmux, challenge);
  }
}

TEST_F(TitlePage, NamesInUtf8ShowAsTheyAreOnThePageAndInTheSummary) {
  const std::string name = "café-жук";
  dir.write_file(name + ".txt", notes);
  auto tmux = start("'" + name + ".txt'");
  EXPECT_NE(tmux->screen().find(name + ".txt - DOS text, width 78"), std::string::npos)
      << tmux->screen();
  tmux->send_keys({key_name(asked(*tmux))});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  const std::string summary = tmux->screen();
  EXPECT_NE(summary.find("Original " + name + ".txt saved as " + name + ".bak"), std::string::npos)
      << summary;
  EXPECT_EQ(dir.read_file(name + ".bak"), notes);
}

// Enter pressed twice out of habit, and every key the page can ask for, typed while the
// banner still shows: none of them counts.
const std::vector<std::string> typed_ahead = {"Enter", "Enter", "F1", "F2", "F3", "F4",
                                              "F5",    "F6",    "F7", "F8", "F9", "F10"};

TEST_F(TitlePage, KeysTypedBeforeThePageShowsAreDropped) {
  auto tmux = std::make_unique<TmuxSession>(dir.path(), command("notes.txt"));
  tmux->send_keys(typed_ahead);
  ASSERT_TRUE(tmux->wait_for([&](const std::string&) { return asked(*tmux) >= 0; }))
      << tmux->screen();
  const int challenge = asked(*tmux);
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

TEST_F(TitlePage, TheSameKeysPipedInStillPassThePage) {
  const std::string piped =
      "\r\r\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~";
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"}, piped);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
}

// In the C locale, a-ring (C3 A5) was two keys, and A5 is 165, F7's key code; the
// letter whose second byte is the asked F-key's code likewise. Each is one wrong key.
TEST_F(TitlePage, InTheCLocaleALetterInUtf8IsOneWrongKey) {
  auto tmux = start("notes.txt", "C");
  const int challenge = asked(*tmux);
  ASSERT_GE(challenge, 0) << tmux->screen();
  send_bytes(*tmux, "\xc3\xa5");
  if (challenge > 0) send_bytes(*tmux, std::string{'\xc3', static_cast<char>(158 + challenge)});
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

}  // namespace
}  // namespace rewrap::testing
