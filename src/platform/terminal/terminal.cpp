#include "platform/terminal/terminal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/terminal/terminal_signals.hpp"

namespace rewrap::platform {

namespace {

bool is_tty(int fd) {
  termios t;
  return ::tcgetattr(fd, &t) == 0;
}

// Both descriptors lead to one file (2>&1): a line written to both would come twice.
bool same_open_file(int a, int b) {
  struct stat sa {
  }, sb{};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return true;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TerminalOptions filter_options() {
  TerminalOptions options;
  options.output_fd = STDERR_FILENO;
  options.input_is_tty = false;
  options.output_is_tty = false;
  options.colour = false;
  options.screen_fd = -1;
  options.catch_signals = false;
  return options;
}

TerminalDevice::TerminalDevice() : TerminalDevice(TerminalOptions{}) {}

TerminalDevice::TerminalDevice(TerminalOptions options) {
  TerminalState& s = state_;
  s.options = std::move(options);
  s.in_tty = s.options.input_is_tty.value_or(is_tty(s.options.input_fd));
  s.out_tty = s.options.output_is_tty.value_or(is_tty(s.options.output_fd));
  s.errors_apart = !same_open_file(s.options.output_fd, s.options.error_fd);
  s.utf8 = s.options.utf8.value_or(locale_is_utf8());
  s.out.utf8 = s.utf8;
  const char* term = std::getenv("TERM");
  const bool dumb = s.options.dumb.value_or(term != nullptr && std::string_view(term) == "dumb");
  s.lines_escapes = s.out_tty && !dumb;
  termios out_modes{};
  s.tty_adds_cr = s.out_tty && ::tcgetattr(s.options.output_fd, &out_modes) == 0 &&
                  (out_modes.c_oflag & OPOST) != 0 && (out_modes.c_oflag & ONLCR) != 0;
  page_.choose_screen(dumb, term);
  if (s.options.catch_signals && !caught_in_use) {
    caught_in_use = true;
    s.signals = &caught;
  } else {
    own_signals_ = std::make_unique<TerminalSignals>();
    s.signals = own_signals_.get();
  }
  take();
}

TerminalDevice::~TerminalDevice() {
  give_back();
}

// Taking and giving back are mirror images: termios saved, signals caught, program
// mode on; then screen modes off, termios as found, signals released.
void TerminalDevice::take() {
  TerminalSignals& s = *state_.signals;
  s = TerminalSignals{};
  s.in_fd = state_.options.input_fd;
  s.out_fd = state_.screen_fd;
  s.out_tty = state_.page_escapes;
  if (state_.in_tty && ::tcgetattr(s.in_fd, &s.found) != 0) state_.in_tty = false;
  s.in_tty = state_.in_tty;
  // Program mode: typed keys neither echo over the output nor wait for a line end,
  // and stay queued for the next key wait; Ctrl-C still raises SIGINT.
  s.program = s.found;
  s.program.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  s.program.c_iflag &= ~static_cast<tcflag_t>(ICRNL);  // Enter typed ahead is no Ctrl-J
  s.program.c_cc[VMIN] = 1;
  s.program.c_cc[VTIME] = 0;
  // Raw mode for a key wait: every byte as it comes, Ctrl-C and Ctrl-S included;
  // Ctrl-Z and Ctrl-\ keep their signals, as the user expects of a terminal.
  s.raw = s.program;
  s.raw.c_cc[VINTR] = _POSIX_VDISABLE;
  s.raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  if (state_.signals == &caught) {
    int wake_pipe[2];
    if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
      s.wake_read = wake_pipe[0];
      s.wake_write = wake_pipe[1];
    }
    catch_signals();
  }
  state_.use_mode(TerminalMode::program);
}

void TerminalDevice::give_back() {
  if (state_.given_back) return;
  SignalBlock block;
  const bool was_full_screen = state_.full_screen;
  if (state_.full_screen && state_.page_escapes) state_.out.put(give_back_full);
  state_.flush();
  state_.full_screen = false;
  state_.signals->full_screen = 0;
  lines_.finish();
  if (state_.lines_escapes && !(was_full_screen && state_.screen_fd == state_.options.output_fd))
    state_.out.put(give_back_line);
  state_.flush();
  page_.close_screen();
  state_.use_mode(TerminalMode::found);
  if (state_.signals == &caught) {
    release_signals();
    ::close(caught.wake_read);
    ::close(caught.wake_write);
    caught = TerminalSignals{};
    caught_in_use = false;
  }
  state_.given_back = true;
}

}  // namespace rewrap::platform
