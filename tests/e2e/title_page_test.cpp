// The title page in a real terminal: the line of what it confirms at every size, the
// page centred in a larger terminal and kept readable in a smaller one, keys typed
// before it shows, and a letter in UTF-8 in the C locale.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

const std::string notes =
    "A line that is long enough to be cut by the reflow, since it runs on past the width "
    "of seventy-eight characters.\r\nA short one.\r\n";

const std::string esc_line = "To stop here, press Esc and then Esc again: no file is touched.";
const std::array<std::string, 3> quit_lines = {
    "Quit rewrap now?", "Esc: yes, quit. Your file is left", "as it is. Any other key: no."};

// The key the page asks for: 0 for Enter, n for Fn; -1 while no prompt shows.
int asked(const TmuxSession& tmux) {
  const std::string screen = tmux.screen();
  std::smatch m;
  if (!std::regex_search(screen, m, std::regex("Press (Enter|F(10|[1-9])) to begin"))) return -1;
  return m[2].matched ? std::stoi(m[2].str()) : 0;
}

std::string key_name(int challenge) {
  return challenge == 0 ? "Enter" : "F" + std::to_string(challenge);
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

void send_bytes(const TmuxSession& tmux, std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned char>(c));
    hex += byte;
  }
  tmux.tmux("send-keys -t " + tmux.name() + " -H" + hex);
}

class TitlePage : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
    dir.write_file("notes.txt", notes);
  }

  std::unique_ptr<TmuxSession> start(const std::string& command, int width = 80, int height = 25) {
    auto tmux = std::make_unique<TmuxSession>(dir.path(), command, width, height);
    EXPECT_TRUE(tmux->wait_for([&](const std::string&) { return asked(*tmux) >= 0; }))
        << tmux->screen();
    return tmux;
  }

  std::string run_in(const std::string& locale, const std::string& arguments) const {
    return "LC_ALL=" + locale + " '" + rewrap_binary() + "' " + arguments;
  }

  // The page still waits for its key: Esc opens the quit dialog there, and another
  // key brings back the same prompt. Had a key passed, the reflow would have run.
  void expect_still_waiting(TmuxSession& tmux, int challenge) {
    EXPECT_EQ(tmux.wait_for_exit(std::chrono::milliseconds(300)), std::nullopt);
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for_text(quit_lines[0])) << tmux.screen();
    tmux.send_keys({"n"});
    ASSERT_TRUE(tmux.wait_for(
        [](const std::string& s) { return s.find(quit_lines[0]) == std::string::npos; }));
    EXPECT_EQ(asked(tmux), challenge) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.txt"), notes);
  }

  void expect_asked_key_reflows(TmuxSession& tmux, int challenge) {
    tmux.send_keys({key_name(challenge)});
    ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.bak"), notes);
    EXPECT_NE(dir.read_file("notes.txt"), notes);
  }

  TempDir dir;
};

TEST_F(TitlePage, NamesWhatItConfirmsAtEverySizeAndKeepsTheDialogInView) {
  const std::string facts = "notes.txt - DOS text, width 60, replaces notes.bak";
  for (const auto& [width, height] : {std::pair{80, 25}, {132, 43}, {40, 12}, {60, 20}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    dir.write_file("notes.txt", notes);
    dir.write_file("notes.bak", "an old backup\r\n");
    auto tmux = start(run_in("C.UTF-8", "notes.txt /c=60"), width, height);
    const int challenge = asked(*tmux);
    ASSERT_GE(challenge, 0);
    const std::string text = joined_text(*tmux);
    EXPECT_NE(text.find(facts), std::string::npos) << tmux->screen();
    EXPECT_NE(text.find(esc_line), std::string::npos) << tmux->screen();
    if (width >= 80 && height >= 25) {
      // The page as it is, cell for cell, on its rows; centred in a larger terminal.
      const int left = (width - 80) / 2;
      const int top = (height - 25) / 2;
      const auto rows = tmux->rows();
      EXPECT_EQ(rows[static_cast<std::size_t>(top)].find("╔"), static_cast<std::size_t>(left));
      EXPECT_EQ(rows[static_cast<std::size_t>(top + 18)].find(facts),
                static_cast<std::size_t>(left) + std::string("║ ").size())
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
  auto tmux = start(run_in("C.UTF-8", "'" + name + ".txt'"));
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
  auto tmux = std::make_unique<TmuxSession>(dir.path(), run_in("C.UTF-8", "notes.txt"));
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
  auto tmux = start(run_in("C", "notes.txt"));
  const int challenge = asked(*tmux);
  ASSERT_GE(challenge, 0) << tmux->screen();
  send_bytes(*tmux, "\xc3\xa5");
  if (challenge > 0) send_bytes(*tmux, std::string{'\xc3', static_cast<char>(158 + challenge)});
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

}  // namespace
}  // namespace rewrap::testing
