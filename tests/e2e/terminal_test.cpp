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
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "support/asked_key.hpp"
#include "support/polling.hpp"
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

// The key the prompt asks for, as a tmux key name, read off the given row (by default
// the page's prompt row, the 24th).
std::string asked_key(const TmuxSession& tmux, int row = 23) {
  const auto rows = tmux.rows();
  if (row < 0) row += static_cast<int>(rows.size());
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return {};
  const std::optional<int> key = testing::asked_key(rows[static_cast<std::size_t>(row)]);
  return key ? key_name(*key) : std::string();
}

bool no_escape_byte(const std::string& bytes) {
  return bytes.find('\x1b') == std::string::npos;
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

  std::unique_ptr<TmuxSession> start(int width = 80, int height = 25,
                                     const std::string& redirections = "") {
    auto session = std::make_unique<TmuxSession>(
        dir.path(), "'" + rewrap_binary() + "' notes.txt " + redirections, width, height);
    EXPECT_TRUE(session->wait_for(title_shown)) << session->screen();
    return session;
  }

  // An interactive shell with job control, the program typed into it after the
  // terminal's modes are noted in modes-before.
  std::unique_ptr<TmuxSession> start_in_shell() {
    auto session = std::make_unique<TmuxSession>(dir.path(), "PS1='$ ' bash --norc --noprofile -i");
    EXPECT_TRUE(session->wait_for_text("$")) << session->screen();
    session->send_keys({"stty -a > modes-before; '" + rewrap_binary() + "' notes.txt", "Enter"});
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
  tmux->send_keys({"x", key == "F3" ? "F4" : "F3", "Up", "F12", "Space", "C-c"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(tmux->screen(), before);
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  tmux->send_keys({key});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
  EXPECT_NE(dir.read_file("notes.txt"), notes);
  const std::string screen = tmux->screen();
  // The banner is back, and the summary.
  EXPECT_NE(screen.find("rewrap " REWRAP_VERSION), std::string::npos) << screen;
  EXPECT_NE(screen.find("notes.bak"), std::string::npos) << screen;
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
  const std::string before = tmux->screen();
  tmux->send_keys({"Escape"});
  ASSERT_TRUE(tmux->wait_for([&](const std::string& s) { return s != before; })) << "no dialog";
  tmux->send_keys({"Escape"});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
  const std::string screen = tmux->screen();
  EXPECT_NE(screen.find("rewrap " REWRAP_VERSION), std::string::npos) << screen;
  EXPECT_EQ(screen.find("╔"), std::string::npos) << screen;
  expect_terminal_given_back(*tmux);
}

// In a terminal smaller than the page the prompt stands on the last row, readable,
// and its key goes on.
TEST_F(Terminal, SmallTerminalsKeepThePromptOnTheLastRow) {
  for (const auto& [width, height] : {std::pair{80, 24}, {60, 20}, {40, 12}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    dir.write_file("notes.txt", notes);
    std::filesystem::remove(dir.path("notes.bak"));
    auto tmux = std::make_unique<TmuxSession>(dir.path(), "'" + rewrap_binary() + "' notes.txt",
                                              width, height);
    ASSERT_TRUE(tmux->wait_for_text("to begin")) << tmux->screen();
    const auto rows = tmux->rows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(height));
    const std::string key = asked_key(*tmux, -1);
    ASSERT_FALSE(key.empty()) << tmux->screen();
    EXPECT_NE(rows.back().find("Press " + key + " to begin"), std::string::npos) << rows.back();
    tmux->send_keys({key});
    ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
    EXPECT_EQ(dir.read_file("notes.bak"), notes);
  }
}

TEST_F(Terminal, ResizedTerminalIsDrawnAgainAtOnce) {
  auto tmux = start(80, 20);
  ASSERT_FALSE(asked_key(*tmux, 19).empty()) << tmux->screen();  // kept on the last row
  tmux->tmux("resize-window -t " + tmux->name() + " -x 80 -y 25");
  ASSERT_TRUE(tmux->wait_for([&](const std::string&) { return !asked_key(*tmux).empty(); }))
      << tmux->screen();
  EXPECT_TRUE(asked_key(*tmux, 19).empty()) << tmux->screen();  // row 20 is the page's own again
  tmux->send_keys({asked_key(*tmux)});
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
}

TEST_F(Terminal, EscEscTypedBeforeTheTitleScreenIsDroppedAndQuitsOnlyOnThePage) {
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' notes.txt");
  tmux.send_keys({"Escape"});  // during the banner's pause
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for(title_shown)) << tmux.screen();
  EXPECT_EQ(tmux.wait_for_exit(std::chrono::milliseconds(300)), std::nullopt) << tmux.screen();
  tmux.send_keys({"Escape"});
  ASSERT_TRUE(tmux.wait_for_text("Quit rewrap now?")) << tmux.screen();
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
  EXPECT_TRUE(wait_until([&] { return kill(pid, 0) != 0; })) << "still running after the hang-up";
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
}

// Ctrl-Z stops the program with the terminal given back; `fg` takes it up again with
// the page drawn anew, and its key still goes on.
TEST_F(Terminal, CtrlZSuspendsAndFgDrawsThePageAgain) {
  auto tmux = start_in_shell();
  const std::string key = asked_key(*tmux);
  ASSERT_FALSE(key.empty()) << tmux->screen();
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(tmux->wait_for_text("Stopped")) << tmux->screen();
  EXPECT_EQ(format("#{alternate_on}", *tmux), "0\n");
  EXPECT_EQ(format("#{cursor_flag}", *tmux), "1\n");
  tmux->send_keys({"fg", "Enter"});
  ASSERT_TRUE(tmux->wait_for(title_shown)) << tmux->screen();
  EXPECT_EQ(asked_key(*tmux), key);
  tmux->send_keys({key});
  ASSERT_TRUE(tmux->wait_for_text("saved as notes.bak")) << tmux->screen();
  tmux->send_keys({"exit $?", "Enter"});
  EXPECT_EQ(tmux->wait_for_exit(), 0);
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
  expect_terminal_given_back(*tmux);
}

// Whatever signal ends the run on the title page, the terminal's modes afterwards are
// the modes from before, the screen is the user's own again and no file is touched.
TEST_F(Terminal, SignalsOnTheTitlePageGiveTheModesBack) {
  for (const int signo : {SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM, SIGUSR2}) {
    SCOPED_TRACE(sigabbrev_np(signo));
    TmuxSession tmux(dir.path(), "stty -a > modes-before; '" + rewrap_binary() + "' notes.txt");
    ASSERT_TRUE(tmux.wait_for(title_shown)) << tmux.screen();
    const pid_t pid = program_pid(tmux);
    ASSERT_GT(pid, 0);
    kill(pid, signo);
    EXPECT_EQ(tmux.wait_for_exit(), 128 + signo);
    EXPECT_EQ(tmux.stty_after(), dir.read_file("modes-before"));
    EXPECT_EQ(format("#{alternate_on}", tmux), "0\n");
    EXPECT_EQ(format("#{cursor_flag}", tmux), "1\n");
    EXPECT_EQ(dir.read_file("notes.txt"), notes);
    EXPECT_FALSE(dir.exists("notes.bak"));
  }
}

// Ctrl-\ on the title page ends the program as documented, the terminal restored.
TEST_F(Terminal, CtrlBackslashEndsTheRunWithTheTerminalRestored) {
  auto tmux = start_in_shell();
  tmux->send_keys({"C-\\"});
  ASSERT_TRUE(tmux->wait_for_text("Quit")) << tmux->screen();
  tmux->send_keys({"exit $?", "Enter"});
  EXPECT_EQ(tmux->wait_for_exit(), 128 + SIGQUIT);
  EXPECT_EQ(tmux->stty_after(), dir.read_file("modes-before"));
  expect_terminal_given_back(*tmux);
  EXPECT_EQ(dir.read_file("notes.txt"), notes);
  EXPECT_FALSE(dir.exists("notes.bak"));
}

// With the output redirected the page is drawn on the terminal, and the lines go to
// the file as plain text.
TEST_F(Terminal, OutputRedirectedShowsThePageOnTheTerminal) {
  auto tmux = start(80, 25, "> log.txt");
  const std::string key = asked_key(*tmux);
  ASSERT_FALSE(key.empty()) << tmux->screen();
  tmux->send_keys({key});
  ASSERT_EQ(tmux->wait_for_exit(), 0) << tmux->screen();
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
  const std::string log = dir.read_file("log.txt");
  EXPECT_NE(log.find("rewrap " REWRAP_VERSION), std::string::npos) << log;
  EXPECT_NE(log.find("saved as notes.bak"), std::string::npos) << log;
  EXPECT_TRUE(no_escape_byte(log)) << log;
  expect_terminal_given_back(*tmux);
}

// TERM=dumb: not one escape byte reaches the terminal; the page comes as its rows of
// text and its key still goes on.
TEST_F(Terminal, DumbTerminalGetsNoEscapeByte) {
  TmuxSession tmux(dir.path(), "read go; TERM=dumb '" + rewrap_binary() + "' notes.txt");
  const std::string capture = dir.path("pane-output");
  tmux.tmux("pipe-pane -o -t " + tmux.name() + " 'cat > " + capture + "'");
  tmux.send_keys({"Enter"});
  ASSERT_TRUE(tmux.wait_for_text("to begin")) << tmux.screen();
  const std::string key = asked_key(tmux, -3);  // above the frame's row and the cursor's
  ASSERT_FALSE(key.empty()) << tmux.screen();
  tmux.send_keys({key});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
  const std::string written = dir.read_file("pane-output");
  EXPECT_NE(written.find("saved as notes.bak"), std::string::npos) << written;
  EXPECT_TRUE(no_escape_byte(written)) << written;
}

// NO_COLOR: the page in the monochrome scheme, shown with no colour at all.
TEST_F(Terminal, NoColorShowsThePageWithoutColours) {
  TmuxSession plain(dir.path(), "NO_COLOR=1 '" + rewrap_binary() + "' notes.txt");
  ASSERT_TRUE(plain.wait_for(title_shown)) << plain.screen();
  const std::string shown = plain.screen_with_attributes();
  for (const auto& row : parse_cells(shown))
    for (const ShownCell& cell : row) {
      EXPECT_EQ(cell.fg, 39) << cell.glyph;
      EXPECT_EQ(cell.bg, 49) << cell.glyph;
    }
  EXPECT_NE(shown.find("\x1b[1m"), std::string::npos) << "no bright text";
  plain.send_keys({asked_key(plain)});
  EXPECT_EQ(plain.wait_for_exit(), 0) << plain.screen();
}

// No key can come: the run says so on one line and ends with 255, touching nothing;
// a closed standard input is the same as an empty one.
TEST_F(Terminal, NoKeyboardSaysWhyAndEndsWith255) {
  for (const char* redirection : {"< /dev/null", "<&-"}) {
    SCOPED_TRACE(redirection);
    TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' notes.txt " + redirection);
    ASSERT_EQ(tmux.wait_for_exit(), 255) << tmux.screen();
    const std::string screen = tmux.screen();
    EXPECT_NE(screen.find("No key can come: the input has ended."), std::string::npos) << screen;
    EXPECT_EQ(dir.read_file("notes.txt"), notes);
    EXPECT_FALSE(dir.exists("notes.bak"));
    expect_terminal_given_back(tmux);
  }
}

// Closed output and error: the run goes on and reflows with the keys a script gives.
TEST_F(Terminal, ClosedOutputAndErrorDoNotStopTheRun) {
  dir.write_file("keys", every_challenge_key());
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' notes.txt < keys >&- 2>&-");
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  EXPECT_EQ(dir.read_file("notes.bak"), notes);
}

}  // namespace
}  // namespace rewrap::testing
