// The device on a pseudo-terminal.

#include "support/polling.hpp"
#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

using reflow::bytes_of;

// ---- on a pseudo-terminal ----

struct Pty {
  int master = -1;
  int slave = -1;
  // The modes from before a device touches the slave. Modes read after a device has ended are
  // compared with these.
  termios found{};
  Pty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ::tcgetattr(slave, &found);
  }
  // A device built on the pty is declared after it and so destroyed first, while the slave is
  // still open for putting the modes back.
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  termios now() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  void type(std::string_view s) const {
    EXPECT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Reads what the program wrote until `done` holds or five seconds have passed.
  std::string read_until(const std::function<bool(const std::string&)>& done) const {
    std::string s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done(s) && std::chrono::steady_clock::now() < deadline) {
      // Waiting at most 20 ms at a time lets the deadline be checked even when no output comes. A
      // timeout is not reported: the text so far is returned and the caller's checks have to
      // notice.
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }
};

// Compares only these flags and two control characters. The interrupt character is not among them,
// so the key wait test checks VINTR by itself.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TerminalOptions on_pty(const Pty& pty, bool catch_signals) {
  TerminalOptions options;
  options.input_fd = pty.slave;
  options.output_fd = pty.slave;
  options.utf8 = true;
  options.catch_signals = catch_signals;
  return options;
}

TEST(TerminalPty, ProgramModeKeepsKeysAndCtrlCAndTheEndRestoresTheModes) {
  Pty pty;
  {
    TerminalDevice device(on_pty(pty, false));
    const termios program = pty.now();
    EXPECT_EQ(program.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(program.c_lflag & ISIG, 0u);
    // Code 13 below also shows that the carriage return is not turned into a newline on its way
    // in.
    pty.type("\r");  // pressed before the program asks
    device.line_text(bytes_of("banner"), 0x0F);
    device.line_end();
    const KeyEvent key = device.next_key();
    EXPECT_EQ(key.code, 13);
    EXPECT_TRUE(same_modes(pty.now(), program));
  }
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

// A terminal that turns a line feed into CR LF gets the line feed alone: each line ends
// in one CR LF, the Ctrl-C line too; without ONLCR the device writes the CR itself.
TEST(TerminalPty, EachLineEndsInOneCrLf) {
  for (const bool onlcr : {true, false}) {
    Pty pty;
    termios modes = pty.found;
    modes.c_oflag |= OPOST;
    if (onlcr) {
      modes.c_oflag |= ONLCR;
    } else {
      modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    }
    ASSERT_EQ(::tcsetattr(pty.slave, TCSANOW, &modes), 0);
    {
      TerminalDevice device(on_pty(pty, false));
      device.line_text(bytes_of("^C"), 0x07);
      device.line_end();
      device.flush();
    }
    const std::string out =
        pty.read_until([](const std::string& s) { return s.find("^C\r\n") != std::string::npos; });
    EXPECT_NE(out.find("^C\r\n"), std::string::npos) << onlcr;
    EXPECT_EQ(out.find("\r\r\n"), std::string::npos) << onlcr;
  }
}

// In the key wait Ctrl-C is a key, while Ctrl-Z and Ctrl-\ keep their signals.
TEST(TerminalPty, KeyWaitTakesCtrlCAsAKeyAndKeepsTheOtherSignalKeys) {
  Pty pty;
  TerminalDevice device(on_pty(pty, false));
  termios waiting{};
  // next_key() blocks this thread, so a second one has to type. A Ctrl-C sent while VINTR is still
  // set would be taken as a signal character and not arrive as a key.
  std::thread typist([&] {
    // types once the key wait has turned the interrupt character off
    testing::wait_until([&] { return pty.now().c_cc[VINTR] == _POSIX_VDISABLE; },
                        std::chrono::seconds(5), std::chrono::milliseconds(1));
    waiting = pty.now();
    pty.type("\x03");
  });
  const KeyEvent key = device.next_key();
  typist.join();
  EXPECT_EQ(key.code, 3);
  EXPECT_EQ(waiting.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_NE(waiting.c_lflag & ISIG, 0u);
  EXPECT_EQ(waiting.c_cc[VSUSP], pty.found.c_cc[VSUSP]);
  EXPECT_EQ(waiting.c_cc[VQUIT], pty.found.c_cc[VQUIT]);
  EXPECT_EQ(pty.now().c_cc[VINTR], pty.found.c_cc[VINTR]);  // back after the wait
}

TEST(TerminalPty, FlushKeysDiscardsTypedKeys) {
  Pty pty;
  TerminalDevice device(on_pty(pty, false));
  pty.type("zz");
  // Waits until typed bytes can be read at the slave. A flush that ran before they arrived would
  // leave 'z' to come out ahead of 'y'.
  pollfd p{pty.slave, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  device.flush_keys();
  pty.type("y");
  EXPECT_EQ(device.next_key().code, 'y');
}

TEST(TerminalPty, KeysTypedAheadAreDropped) {
  Pty pty;
  TerminalDevice device(on_pty(pty, false));
  // Two Enters and a key's escape sequence: if a part of it were left behind, that would be read
  // before 'y'.
  pty.type("\r\r\x1b[18~");
  pollfd p{pty.slave, POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  device.discard_typed_ahead();
  pty.type("y");
  EXPECT_EQ(device.next_key().code, 'y');
}

// Runs `body` in a child process on the pty with its own signal handling.
pid_t run_child(const Pty& pty, const std::function<void(TerminalDevice&)>& body) {
  // fork() copies the stdio buffers, so text still pending here could be printed by both
  // processes.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);  // a job of its own, as a shell would start it
    // SIGQUIT and SIGABRT dump core by default; the zero limit keeps the signal tests from leaving
    // core files.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::close(pty.master);
    TerminalOptions options = on_pty(pty, true);
    TerminalDevice device(options);
    // The body has to end the process itself. If it returns, status 99 tells that apart, and
    // _exit() keeps the child from running on into the remaining tests.
    body(device);
    ::_exit(99);
  }
  return pid;
}

int wait_for(pid_t pid, int flags = 0) {
  int status = 0;
  // With WNOHANG, waitpid() returns 0 while there is nothing to report. Passing WUNTRACED in
  // `flags` makes a stop count as well as an end.
  if (!testing::wait_until([&] { return ::waitpid(pid, &status, flags | WNOHANG) != 0; })) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "child did not finish";
    return -1;
  }
  return status;
}

// The size is checked first because the subtraction would wrap around for a string shorter than
// the tail.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FatalCase {
  int signo;
  bool full_screen;
};

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignal, EndsWithTheSignalAndGivesTheTerminalBack) {
  const FatalCase c = GetParam();
  Pty pty;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    device.line_text(bytes_of("banner"), 0x1E);
    if (c.full_screen) {
      device.enter_full_screen();
      device.present(Screen::pattern().view());
    }
    device.cursor_visible(false);
    device.flush();
    ::raise(c.signo);
  });
  const std::string out = pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  // For SIGTERM, which is 15, both sides are 143, the status a shell would report.
  EXPECT_EQ(128 + WTERMSIG(status), 128 + c.signo);
  VtModel vt(80, 25);
  vt.feed(out);
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_TRUE(vt.cursor_visible);
  // The banner was written on blue (0x1E), so the terminal's own background here means that the
  // colours were reset.
  EXPECT_EQ(vt.pen().bg, -1);
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(FatalCase{SIGTERM, true}, FatalCase{SIGTERM, false},
                                           FatalCase{SIGHUP, true}, FatalCase{SIGQUIT, true},
                                           FatalCase{SIGABRT, false}),
                         [](const auto& info) {
                           return std::string(sigabbrev_np(info.param.signo)) +
                                  (info.param.full_screen ? "_full_screen" : "_lines");
                         });

TEST(TerminalPty, HaltGivesTheTerminalBackAndEndsWithTheCode) {
  Pty pty;
  const pid_t pid = run_child(pty, [](TerminalDevice& device) {
    device.enter_full_screen();
    device.present(Screen::pattern().view());
    device.halt(7);
  });
  const std::string out = pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  VtModel vt(80, 25);
  vt.feed(out);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

TEST(TerminalPty, StoppedProgramGivesTheTerminalBackAndTakesItAgain) {
  Pty pty;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    const Screen screen = Screen::pattern();
    device.enter_full_screen();
    device.present(screen.view());
    // Sends the page out before the stop, so that the model has a first page to count from.
    device.flush();
    ::raise(SIGTSTP);
    device.present(screen.view());  // drawn again in full
    device.flush();
    // A failed expectation in the child would not reach the parent's test result, so the modes are
    // judged here and reported through the exit status.
    termios taken{};
    ::tcgetattr(pty.slave, &taken);
    const bool program_mode = (taken.c_lflag & (ICANON | ECHO)) == 0;
    device.give_back();
    ::_exit(program_mode ? 0 : 1);
  });
  const std::string before =
      pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  // Without WUNTRACED the stop would not be reported and the wait would run into its time limit.
  const int stopped = wait_for(pid, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
  VtModel vt(80, 25);
  vt.feed(before);
  EXPECT_FALSE(vt.alternate);
  // The same model is fed both halves of the output, so the second page is the difference between
  // two counts.
  const int glyphs_before = vt.glyphs;

  ::kill(pid, SIGCONT);
  const std::string after = pty.read_until(
      [](const std::string& s) { return s.find("\x1b[?1049l") != std::string::npos; });
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  vt.feed(after);
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs - glyphs_before, 80 * 25);  // the whole page again
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

TEST(TerminalPty, ResizeWhileWaitingForAKeyRedrawsAndGoesOnWaiting) {
  Pty pty;
  Pipe result;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    device.enter_full_screen();
    device.present(Screen::pattern().view());
    const KeyEvent key = device.next_key();
    const char code = static_cast<char>(key.code);
    [[maybe_unused]] const ssize_t n = ::write(result.write_end(), &code, 1);
    device.give_back();
    ::_exit(0);
  });
  // With the parent's copy closed, the read below sees the end of the pipe if the child dies
  // without writing, where it would otherwise block.
  result.close_write();
  // the first page, then the cursor placed for the wait
  pty.read_until([](const std::string& s) { return ends_with(s, "\x1b[1;1H"); });
  // The pty is not the child's controlling terminal, so changing its size does not signal the
  // child; SIGWINCH is sent by hand.
  winsize ws{};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ::ioctl(pty.master, TIOCSWINSZ, &ws);
  ::kill(pid, SIGWINCH);
  const std::string redraw =
      pty.read_until([](const std::string& s) { return ends_with(s, "\x1b[1;1H"); });
  pty.type("\r");
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status));
  char code = 0;
  EXPECT_EQ(::read(result.read_end(), &code, 1), 1);
  EXPECT_EQ(code, 13);
  // The sequence that entered the alternate screen went by in the first read, so a fresh model of
  // the new size has to be given it again.
  VtModel vt(60, 20);
  vt.feed("\x1b[?1049h");
  vt.feed(redraw);
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs, 60 * 20);
  EXPECT_EQ(vt.scrolls, 0);
}

}  // namespace
}  // namespace rewrap::platform
