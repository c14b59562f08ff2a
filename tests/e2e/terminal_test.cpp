// The real binary in a real terminal: tmux at 80 x 25, keys sent as a user types
// them, the screen read back with its colours.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

const std::string notes =
    "A line that is long enough to be cut by the reflow, since it runs on past the width "
    "of seventy-eight characters.\r\nA short one.\r\n";

// One character cell as tmux shows it: its glyph and its ANSI colours.
struct ShownCell {
  std::string glyph;
  int fg = 39;
  int bg = 49;
};

// Reads `capture-pane -e` output into rows of cells.
std::vector<std::vector<ShownCell>> parse_cells(const std::string& capture) {
  std::vector<std::vector<ShownCell>> rows(1);
  int fg = 39;
  int bg = 49;
  for (std::size_t i = 0; i < capture.size();) {
    const unsigned char c = static_cast<unsigned char>(capture[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1b && i + 1 < capture.size() && capture[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < capture.size() &&
             (std::isdigit(static_cast<unsigned char>(capture[end])) || capture[end] == ';'))
        ++end;
      if (end < capture.size() && capture[end] == 'm') {
        std::string params = capture.substr(i + 2, end - i - 2);
        if (params.empty()) params = "0";
        std::size_t start = 0;
        while (start <= params.size()) {
          const std::size_t semi = params.find(';', start);
          const int p = std::atoi(params.substr(start, semi - start).c_str());
          if (p == 0) {
            fg = 39;
            bg = 49;
          } else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) {
            fg = p;
          } else if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107)) {
            bg = p;
          }
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
      }
      i = end + 1;
    } else {
      std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      rows.back().push_back({capture.substr(i, len), fg, bg});
      i += len;
    }
  }
  return rows;
}

// The key the prompt on row 24 asks for, as a tmux key name.
std::string asked_key(const TmuxSession& tmux) {
  const auto rows = tmux.rows();
  if (rows.size() < 24) return {};
  std::smatch m;
  const std::string prompt = rows[23].substr(std::min<std::size_t>(rows[23].size(), 26));
  if (std::regex_search(prompt, m, std::regex("\\bF(10|[1-9])\\b"))) return "F" + m[1].str();
  if (prompt.find("Enter") != std::string::npos) return "Enter";
  return {};
}

bool title_shown(const std::string& screen) {
  return screen.rfind("╔", 0) == 0 && screen.find("Press") != std::string::npos;
}

std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  pclose(pipe);
  return out;
}

// The rewrap process that the session's shell started.
pid_t program_pid(const TmuxSession& tmux) {
  std::string pane = tmux.tmux("display-message -p -t " + tmux.name() + " '#{pane_pid}'");
  while (!pane.empty() && pane.back() == '\n') pane.pop_back();
  const std::string child = shell_output("pgrep -P " + pane + " -f rewrap");
  return child.empty() ? 0 : static_cast<pid_t>(std::stoi(child));
}

std::string format(const char* fmt, const TmuxSession& tmux) {
  return tmux.tmux("display-message -p -t " + tmux.name() + " '" + fmt + "'");
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
    dir.write_file("notes.txt", notes);
  }

  std::unique_ptr<TmuxSession> start(int width = 80, int height = 25) {
    auto session = std::make_unique<TmuxSession>(dir.path(), "'" + rewrap_binary() + "' notes.txt",
                                                 width, height);
    EXPECT_TRUE(session->wait_for(title_shown)) << session->screen();
    return session;
  }

  // Every way out gives the terminal back: main screen, cursor shown, normal modes.
  void expect_terminal_given_back(const TmuxSession& tmux) {
    EXPECT_EQ(format("#{alternate_on}", tmux), "0\n");
    EXPECT_EQ(format("#{cursor_flag}", tmux), "1\n");
    const std::string modes = tmux.stty_after();
    EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-icanon"), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-echo "), std::string::npos) << modes;
    EXPECT_EQ(modes.find("-isig"), std::string::npos) << modes;
  }

  TempDir dir;
};

TEST_F(Terminal, TitleScreenShowsInItsColours) {
  auto tmux = start();
  const auto cells = parse_cells(tmux->screen_with_attributes());
  ASSERT_GE(cells.size(), 25u);
  // The frame is yellow on brown, the caption black on brown.
  EXPECT_EQ(cells[0][0].glyph, "╔");
  EXPECT_EQ(cells[0][0].fg, 93);
  EXPECT_EQ(cells[0][0].bg, 43);
  const auto caption = std::find_if(cells[0].begin() + 1, cells[0].end(),
                                    [](const ShownCell& c) { return c.glyph != "═"; });
  ASSERT_NE(caption, cells[0].end());
  EXPECT_EQ(caption->fg, 30);
  EXPECT_EQ(caption->bg, 43);
  // The body is on blue; the prompt is white on the console's own black.
  EXPECT_EQ(cells[11][2].bg, 44);
  const std::string key = asked_key(*tmux);
  ASSERT_FALSE(key.empty()) << tmux->screen();
  const auto& prompt_row = cells[23];
  const auto press = std::find_if(prompt_row.begin() + 26, prompt_row.end(),
                                  [](const ShownCell& c) { return c.glyph != " "; });
  ASSERT_NE(press, prompt_row.end());
  EXPECT_EQ(press->fg, 97);
  EXPECT_EQ(press->bg, 40);
}

TEST_F(Terminal, WrongKeysLeaveItWaitingAndTheAskedKeyReflows) {
  auto tmux = start();
  const std::string key = asked_key(*tmux);
  ASSERT_FALSE(key.empty()) << tmux->screen();
  const std::string before = tmux->screen();
  tmux->send_keys({"x", key == "F3" ? "F4" : "F3", "Up", "F12", "Space"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(tmux->screen(), before);
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  tmux->send_keys({key});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
  EXPECT_NE(dir.read_file("notes.txt"), notes);
  const std::string screen = tmux->screen();
  EXPECT_NE(screen.find("rewrap 1.1"), std::string::npos) << screen;  // the banner is back
  EXPECT_NE(screen.find("notes.bak"), std::string::npos) << screen;   // and the summary
  EXPECT_EQ(screen.find("╔"), std::string::npos) << screen;
  expect_terminal_given_back(*tmux);
}

TEST_F(Terminal, EscapeThenAnotherKeyReturnsToTheSamePrompt) {
  auto tmux = start();
  const std::string before = tmux->screen();
  const std::string key = asked_key(*tmux);
  tmux->send_keys({"Escape"});
  ASSERT_TRUE(tmux->wait_for([&](const std::string& s) { return s != before; })) << "no dialog";
  tmux->send_keys({"n"});
  ASSERT_TRUE(tmux->wait_for([&](const std::string& s) { return s == before; })) << tmux->screen();
  EXPECT_EQ(asked_key(*tmux), key);
  tmux->send_keys({key});
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
}

TEST_F(Terminal, EscapeTwiceQuitsAndLeavesTheFileAndTerminalAsTheyWere) {
  auto tmux = start();
  tmux->send_keys({"Escape"});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux->send_keys({"Escape"});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
  const std::string screen = tmux->screen();
  EXPECT_NE(screen.find("rewrap 1.1"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("╔"), std::string::npos) << screen;
  expect_terminal_given_back(*tmux);
}

TEST_F(Terminal, TwentyFourRowsKeepThePromptInView) {
  auto tmux = start(80, 24);
  const auto rows = tmux->rows();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_FALSE(asked_key(*tmux).empty()) << tmux->screen();
}

TEST_F(Terminal, ResizedTerminalIsDrawnAgainAtOnce) {
  auto tmux =
      std::make_unique<TmuxSession>(dir.path(), "'" + rewrap_binary() + "' notes.txt", 80, 20);
  ASSERT_TRUE(tmux->wait_for([](const std::string& s) { return s.rfind("╔", 0) == 0; }));
  EXPECT_TRUE(asked_key(*tmux).empty());  // the prompt row is out of view
  tmux->tmux("resize-window -t " + tmux->name() + " -x 80 -y 25");
  ASSERT_TRUE(tmux->wait_for([&](const std::string&) { return !asked_key(*tmux).empty(); }))
      << tmux->screen();
  tmux->send_keys({asked_key(*tmux)});
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
}

TEST_F(Terminal, KeysTypedBeforeTheTitleScreenAreNotLost) {
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' notes.txt");
  tmux.send_keys({"Escape"});  // during the banner's pause
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tmux.send_keys({"Escape"});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
  expect_terminal_given_back(tmux);
}

TEST_F(Terminal, TerminationSignalOnTheTitleScreen) {
  auto tmux = start();
  const pid_t pid = program_pid(*tmux);
  ASSERT_GT(pid, 0);
  kill(pid, SIGTERM);
  EXPECT_EQ(tmux->wait_for_exit(), 143);
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
  expect_terminal_given_back(*tmux);
}

TEST_F(Terminal, HangUpOnTheTitleScreenTouchesNothing) {
  auto tmux = start();
  const pid_t pid = program_pid(*tmux);
  ASSERT_GT(pid, 0);
  tmux->kill();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (kill(pid, 0) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(kill(pid, 0), 0) << "still running after the hang-up";
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
}

}  // namespace
}  // namespace rewrap::testing
