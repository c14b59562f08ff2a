#include "platform/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "platform/signals.hpp"

namespace rewrap::platform {

// What the signal handlers may see and touch: the terminal's modes, fixed before
// any handler is installed, and flags the device reads back.
struct TerminalSignals {
  int in_fd = -1;
  int out_fd = -1;
  bool in_tty = false;
  bool out_tty = false;
  termios found{};
  termios program{};
  termios raw{};
  volatile std::sig_atomic_t mode = 0;  // the termios in force: 0 found, 1 program, 2 raw
  volatile std::sig_atomic_t full_screen = 0;
  volatile std::sig_atomic_t cursor_hidden = 0;
  volatile std::sig_atomic_t break_pending = 0;
  volatile std::sig_atomic_t redraw_pending = 0;
  volatile std::sig_atomic_t resized = 0;
  int wake_read = -1;  // a byte arrives here when a handler has set a flag
  int wake_write = -1;
};

namespace {

// The fixed byte strings of the mode changes, shared by the device and the handlers.
constexpr std::string_view enter_alternate = "\x1b[?1049h\x1b[?7l";  // and no autowrap
constexpr std::string_view leave_alternate = "\x1b[?7h\x1b[?1049l";
constexpr std::string_view reset_style = "\x1b[0m";
constexpr std::string_view show_cursor_bytes = "\x1b[?25h";
constexpr std::string_view hide_cursor_bytes = "\x1b[?25l";
constexpr std::string_view give_back_line = "\x1b[0m\x1b[?25h";
constexpr std::string_view give_back_full = "\x1b[?7h\x1b[?1049l\x1b[0m\x1b[?25h";
constexpr std::string_view clear_screen = "\x1b[0m\x1b[H\x1b[2J";

constexpr std::uint8_t startup_attr = 0x07;
constexpr std::uint64_t flush_interval_ns = 30'000'000;
constexpr std::size_t flush_size = 16384;

// PC colour numbers to ANSI ones: the PC counts blue, green, cyan, red; ANSI red first.
constexpr std::array<std::uint8_t, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint64_t now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

std::uint8_t fg_code(std::uint8_t colour) {
  return static_cast<std::uint8_t>((colour < 8 ? 30 : 90) + ansi_colour[colour & 7]);
}

// ---- the signal side ----

TerminalSignals caught;
bool caught_in_use;

// Every signal that ends a process by default gives the terminal back first; the
// real-time signals join these at run time. The faults cannot wait: their handler
// returns into the faulting instruction, which then ends the program.
constexpr std::array terminating_signals = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                            SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
                                            SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr std::array fault_signals = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr std::array other_signals = {SIGTSTP, SIGCONT, SIGWINCH, SIGINT, SIGPIPE, SIGXFSZ};
std::array<struct sigaction, NSIG> previous_actions;

template <typename F>
void for_each_caught_signal(F f) {
  for (const int s : terminating_signals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
  for (const int s : fault_signals) f(s);
  for (const int s : other_signals) f(s);
}

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return;
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

const termios& termios_for(const TerminalSignals& s, int mode) {
  return mode == 2 ? s.raw : mode == 1 ? s.program : s.found;
}

void wake(TerminalSignals& s) {
  if (s.wake_write >= 0) {
    const char b = 0;
    [[maybe_unused]] const ssize_t n = ::write(s.wake_write, &b, 1);
  }
}

// Only async-signal-safe calls from here to the end of the handlers.
void give_back_from_handler() {
  if (caught.out_tty)
    write_fully(caught.out_fd, caught.full_screen != 0 ? give_back_full : give_back_line);
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &caught.found);
}

void take_from_handler() {
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &termios_for(caught, caught.mode));
  if (caught.out_tty && caught.full_screen != 0) write_fully(caught.out_fd, enter_alternate);
  if (caught.out_tty && caught.cursor_hidden != 0) write_fully(caught.out_fd, hide_cursor_bytes);
}

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for_each_caught_signal([&](int s) { sigaddset(&action.sa_mask, s); });
  action.sa_flags = SA_RESTART;
  ::sigaction(signo, &action, nullptr);
}

extern "C" void on_fatal_signal(int signo) {
  // While the user's file is rewritten, the work gives it back first, then ends by it.
  if (deferring_signals != 0) {
    if (deferred_signal == 0) deferred_signal = signo;
    return;
  }
  give_back_from_handler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  ::raise(signo);  // delivered once the handler returns: the usual 128 + signal
}

extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  give_back_from_handler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // continued
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  set_action(SIGTSTP, on_stop_signal);
  take_from_handler();
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_continue_signal(int) {
  const int saved_errno = errno;
  // after a SIGSTOP the shell may have set its own modes meanwhile
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &termios_for(caught, caught.mode));
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_resize_signal(int) {
  const int saved_errno = errno;
  caught.resized = 1;
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_interrupt_signal(int) {
  caught.break_pending = 1;
}

extern "C" void on_fault_signal(int signo) {
  give_back_from_handler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  ::raise(signo);
}

void catch_signals() {
  for_each_caught_signal([](int s) { ::sigaction(s, nullptr, &previous_actions[s]); });
  for (const int s : terminating_signals) set_action(s, on_fatal_signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) set_action(s, on_fatal_signal);
  for (const int s : fault_signals) set_action(s, on_fault_signal);
  set_action(SIGTSTP, on_stop_signal);
  set_action(SIGCONT, on_continue_signal);
  set_action(SIGWINCH, on_resize_signal);
  set_action(SIGINT, on_interrupt_signal);
  set_action(SIGPIPE, SIG_IGN);  // a closed output loses only the display, never the run
  set_action(SIGXFSZ, SIG_IGN);  // a file too large for the limit fails its write instead
}

void release_signals() {
  for_each_caught_signal([](int s) { ::sigaction(s, &previous_actions[s], nullptr); });
}

// Holds our signals off while the device changes what the handlers look at.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for_each_caught_signal([&](int s) { sigaddset(&set, s); });
    ::sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

bool is_tty(int fd) {
  termios t;
  return ::tcgetattr(fd, &t) == 0;
}

}  // namespace

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const std::string_view codeset = ::nl_langinfo(CODESET);
    utf8 = codeset == "UTF-8" || codeset == "utf8";
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8;
}

bool term_shows_colour(const char* term) {
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

bool no_colour_asked(const char* no_color) {
  return no_color != nullptr && *no_color != '\0';
}

TerminalDevice::TerminalDevice() : TerminalDevice(TerminalOptions{}) {}

TerminalDevice::TerminalDevice(TerminalOptions options) : options_(std::move(options)) {
  in_tty_ = options_.input_is_tty.value_or(is_tty(options_.input_fd));
  out_tty_ = options_.output_is_tty.value_or(is_tty(options_.output_fd));
  utf8_ = options_.utf8.value_or(locale_is_utf8());
  const char* term = std::getenv("TERM");
  const bool dumb = options_.dumb.value_or(term != nullptr && std::string_view(term) == "dumb");
  lines_escapes_ = out_tty_ && !dumb;
  // Like other full-screen programs, the page goes to the controlling terminal when
  // only the output is redirected; the lines still go to the output.
  if (options_.screen_fd) {
    screen_fd_ = *options_.screen_fd;
  } else if (out_tty_) {
    screen_fd_ = options_.output_fd;
  } else if (in_tty_) {
    screen_fd_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    own_screen_fd_ = screen_fd_ >= 0;
  }
  page_escapes_ = screen_fd_ >= 0 && !dumb;
  page_text_ = screen_fd_ >= 0 && dumb;
  colour_ = options_.colour.value_or(page_escapes_ && term_shows_colour(term) &&
                                     !no_colour_asked(std::getenv("NO_COLOR")));
  if (options_.catch_signals && !caught_in_use) {
    caught_in_use = true;
    signals_ = &caught;
  } else {
    own_signals_ = std::make_unique<TerminalSignals>();
    signals_ = own_signals_.get();
  }
  take();
}

TerminalDevice::~TerminalDevice() {
  give_back();
}

// Taking and giving back are mirror images: termios saved, signals caught, program
// mode on; then screen modes off, termios as found, signals released.
void TerminalDevice::take() {
  TerminalSignals& s = *signals_;
  s = TerminalSignals{};
  s.in_fd = options_.input_fd;
  s.out_fd = screen_fd_;
  s.out_tty = page_escapes_;
  if (in_tty_ && ::tcgetattr(s.in_fd, &s.found) != 0) in_tty_ = false;
  s.in_tty = in_tty_;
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
  if (signals_ == &caught) {
    int wake_pipe[2];
    if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0) {
      s.wake_read = wake_pipe[0];
      s.wake_write = wake_pipe[1];
    }
    catch_signals();
  }
  use_mode(Mode::program);
}

void TerminalDevice::give_back() {
  if (given_back_) return;
  SignalBlock block;
  const bool was_full_screen = full_screen_;
  if (full_screen_ && page_escapes_) put(give_back_full);
  flush();
  full_screen_ = false;
  signals_->full_screen = 0;
  if (!lines_escapes_ && !plain_line_.empty()) plain_line_end();
  if (lines_escapes_ && !(was_full_screen && screen_fd_ == options_.output_fd)) put(give_back_line);
  flush();
  if (own_screen_fd_) ::close(screen_fd_);
  own_screen_fd_ = false;
  use_mode(Mode::found);
  if (signals_ == &caught) {
    release_signals();
    ::close(caught.wake_read);
    ::close(caught.wake_write);
    caught = TerminalSignals{};
    caught_in_use = false;
  }
  given_back_ = true;
}

void TerminalDevice::use_mode(Mode mode) {
  if (!in_tty_) return;
  flush();  // output and termios are two channels; the first goes out first
  SignalBlock block;
  ::tcsetattr(signals_->in_fd, TCSANOW, &termios_for(*signals_, static_cast<int>(mode)));
  signals_->mode = static_cast<std::sig_atomic_t>(mode);
}

void TerminalDevice::notice_signals() {
  TerminalSignals& s = *signals_;
  if (s.redraw_pending != 0) {
    s.redraw_pending = 0;
    redraw_all_ = true;
    style_.reset();  // the terminal was given back and taken again meanwhile
    at_x_ = -1;
  }
}

// ---- output ----

void TerminalDevice::put(std::string_view bytes) {
  out_.append(bytes);
}

void TerminalDevice::put_number(unsigned n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out_.append(digits, end);
}

// Every content byte becomes a glyph here, so none reaches the terminal raw.
void TerminalDevice::put_glyph(std::uint8_t c) {
  if (utf8_) {
    out_.append(glyph_utf8(c));
  } else {
    out_.push_back(glyph_ascii(c));
  }
}

void TerminalDevice::put_style(Style style) {
  if (style_ == style) return;
  put("\x1b[0;");
  put_number(style.fg);
  put(";");
  put_number(style.bg);
  if (style.bold) put(";1");
  if (style.blink) put(";5");
  if (style.reverse) put(";7");
  put("m");
  style_ = style;
}

// Without colours a cell keeps what a monochrome display shows of it: bright as bold,
// a background as reverse video.
TerminalDevice::Style TerminalDevice::page_style(std::uint8_t attr) const {
  const std::uint8_t fg = attr & 0x0F;
  const std::uint8_t bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  if (!colour_) return Style{39, 49, (fg & 8) != 0, blink, bg != 0};
  return Style{fg_code(fg), static_cast<std::uint8_t>(40 + ansi_colour[bg]), false, blink, false};
}

// The start-up attribute is the user's own colours, and a black background the
// user's own background, so the lines look at home in the scrollback; white on it is
// the user's own foreground (bright white as bold), readable in a light theme too.
TerminalDevice::Style TerminalDevice::line_style(std::uint8_t attr) const {
  const std::uint8_t fg = attr & 0x0F;
  const std::uint8_t bg = (attr >> 4) & 0x07;
  const bool blink = (attr & 0x80) != 0;
  if (!colour_) return Style{39, 49, (fg & 8) != 0, blink, bg != 0};
  Style style{39, 49, false, blink, false};
  if (bg == 0 && (fg == 7 || fg == 15)) {
    style.bold = fg == 15;
  } else {
    style.fg = fg_code(fg);
  }
  if (bg != 0) style.bg = static_cast<std::uint8_t>(40 + ansi_colour[bg]);
  return style;
}

void TerminalDevice::flush() {
  write_fully(full_screen_ ? screen_fd_ : options_.output_fd, out_);
  out_.clear();
  last_flush_ns_ = now_ns();
}

void TerminalDevice::flush_now_and_then() {
  if (out_.size() >= flush_size || now_ns() - last_flush_ns_ >= flush_interval_ns) flush();
}

// ---- line output ----

void TerminalDevice::line_text(Bytes text, std::uint8_t attr) {
  if (given_back_) return;
  notice_signals();
  if (!lines_escapes_) {
    plain_text(text);
    return;
  }
  put_style(line_style(attr));
  for (const std::uint8_t c : text) put_glyph(c);
  column_ += text.size();
  flush_now_and_then();
}

void TerminalDevice::line_end() {
  if (given_back_) return;
  if (!lines_escapes_) {
    plain_line_end();
  } else {
    tty_line_end();
  }
  column_ = 0;
  flush();
}

// A coloured background must not bleed into the fresh line a scroll brings.
void TerminalDevice::tty_line_end() {
  if (style_ && style_->bg != 49) {
    put(reset_style);
    style_ = Style{39, 49};
  }
  put("\r\n");
}

void TerminalDevice::line_move(int dx, int dy) {
  if (given_back_) return;
  notice_signals();
  const std::size_t column = dx < 0 && static_cast<std::size_t>(-dx) > column_
                                 ? 0
                                 : column_ + static_cast<std::size_t>(dx);
  if (!lines_escapes_) {
    if (dy < 0) rows_up_ += static_cast<unsigned>(-dy);  // cannot be undone in plain text
    for (int i = 0; i < dy; ++i) {
      if (rows_up_ > 0) {
        --rows_up_;
      } else {
        plain_line_end();
      }
    }
    column_ = column;
    return;
  }
  if (dy > 0) {
    // Line ends rather than a cursor move, so that the terminal scrolls at its bottom.
    for (int i = 0; i < dy; ++i) tty_line_end();
    if (column > 0) {
      put("\x1b[");
      put_number(static_cast<unsigned>(column));
      put("C");
    }
  } else {
    if (dy < 0) {
      put("\x1b[");
      put_number(static_cast<unsigned>(-dy));
      put("A");
    }
    if (column != column_) {
      put("\x1b[");
      put_number(static_cast<unsigned>(column > column_ ? column - column_ : column_ - column));
      put(column > column_ ? "C" : "D");
    }
  }
  column_ = column;
  flush_now_and_then();
}

void TerminalDevice::plain_text(Bytes text) {
  if (plain_line_.size() < column_ + text.size()) plain_line_.resize(column_ + text.size(), ' ');
  std::copy(text.begin(), text.end(), plain_line_.begin() + static_cast<std::ptrdiff_t>(column_));
  column_ += text.size();
}

void TerminalDevice::plain_line_end() {
  const auto is_blank = [](std::uint8_t c) { return c == ' ' || c == 0 || c == 255; };
  while (!plain_line_.empty() && is_blank(plain_line_.back())) plain_line_.pop_back();
  for (const std::uint8_t c : plain_line_) put_glyph(c);
  put("\n");
  plain_line_.clear();
}

void TerminalDevice::cursor_visible(bool visible) {
  if (given_back_ || !lines_escapes_ || full_screen_) return;
  show_cursor(visible);
}

void TerminalDevice::show_cursor(bool visible) {
  if (visible != cursor_hidden_) return;
  put(visible ? show_cursor_bytes : hide_cursor_bytes);
  cursor_hidden_ = !visible;
  signals_->cursor_hidden = cursor_hidden_ ? 1 : 0;
}

// ---- full screen ----

void TerminalDevice::enter_full_screen() {
  if (given_back_ || full_screen_) return;
  flush();  // the lines go out before the screen changes
  full_screen_ = true;
  redraw_all_ = true;
  if (!page_escapes_) return;
  SignalBlock block;
  put(enter_alternate);
  flush();
  signals_->full_screen = 1;
  redraw_all_ = true;
  signals_->resized = 1;
}

void TerminalDevice::leave_full_screen() {
  if (given_back_ || !full_screen_) return;
  have_view_ = false;
  text_written_.clear();
  if (!page_escapes_) {
    flush();
    full_screen_ = false;
    return;
  }
  SignalBlock block;
  // leaving the alternate screen brings back the attributes of when it was entered
  put(leave_alternate);
  put(reset_style);
  if (!lines_escapes_) show_cursor(true);  // the lines have no say over this terminal's cursor
  flush();
  full_screen_ = false;
  signals_->full_screen = 0;
  style_ = Style{39, 49};
}

void TerminalDevice::present(const ScreenView& screen) {
  if (given_back_ || !full_screen_ || screen_fd_ < 0) return;
  notice_signals();
  view_ = screen;
  const std::size_t n = static_cast<std::size_t>(screen.columns) * screen.rows * 2;
  view_cells_.assign(screen.cells, screen.cells + n);
  view_.cells = view_cells_.data();
  have_view_ = true;
  if (page_escapes_) draw();  // a text page is written when a key is awaited
}

TerminalSize TerminalDevice::terminal_size() const {
  TerminalSize size;
  if (options_.size) {
    size = options_.size();
  } else {
    winsize ws{};
    if (::ioctl(screen_fd_, TIOCGWINSZ, &ws) == 0 ||
        ::ioctl(options_.output_fd, TIOCGWINSZ, &ws) == 0 ||
        ::ioctl(options_.input_fd, TIOCGWINSZ, &ws) == 0) {
      if (ws.ws_col > 0) size.columns = ws.ws_col;
      if (ws.ws_row > 0) size.rows = ws.ws_row;
    }
  }
  size.columns = std::max<std::uint16_t>(size.columns, 1);
  size.rows = std::max<std::uint16_t>(size.rows, 1);
  return size;
}

// Brings the page on the terminal up to date before a wait.
void TerminalDevice::show_page() {
  if (!full_screen_ || !have_view_) return;
  if (page_escapes_ && (redraw_all_ || signals_->resized != 0)) draw();
  if (page_text_ && (redraw_all_ || text_written_ != view_cells_)) write_page_text();
}

// Draws the cells that differ from what the terminal shows, or all of them after a
// resize or a stop. A terminal smaller than the page shows it from the top left, but
// the cursor's row, where the page asks for its key, stays in view on the terminal's
// last row, and the columns follow the cursor so that the text before it can be read.
void TerminalDevice::draw() {
  if (signals_->resized != 0) {
    signals_->resized = 0;
    size_ = terminal_size();
    redraw_all_ = true;
  }
  const int columns = std::min<int>(view_.columns, size_.columns);
  const int rows = std::min<int>(view_.rows, size_.rows);
  const int cursor_x = std::min<int>(view_.cursor_x, view_.columns - 1);
  const int cursor_y = std::min<int>(view_.cursor_y, view_.rows - 1);
  const int left = std::max(0, cursor_x - columns + 1);
  const int kept_row = std::max(rows - 1, cursor_y);
  if (redraw_all_ || columns != shown_columns_ || rows != shown_rows_ || left != shown_left_ ||
      kept_row != shown_kept_row_) {
    put(clear_screen);
    style_ = Style{39, 49};
    at_x_ = 0;
    at_y_ = 0;
    shown_.assign(static_cast<std::size_t>(columns) * rows, 0xFFFF);  // a cell never holds this
    shown_columns_ = columns;
    shown_rows_ = rows;
    shown_left_ = left;
    shown_kept_row_ = kept_row;
    redraw_all_ = false;
  }
  for (int y = 0; y < rows; ++y) {
    const int page_y = y == rows - 1 ? kept_row : y;
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t* cell =
          view_.cells + (static_cast<std::size_t>(page_y) * view_.columns + left + x) * 2;
      const std::uint16_t value = static_cast<std::uint16_t>(cell[0] | (cell[1] << 8));
      std::uint16_t& shown = shown_[static_cast<std::size_t>(y) * columns + x];
      if (shown == value) continue;
      move_to(x, y);
      put_style(page_style(cell[1]));
      put_glyph(cell[0]);
      shown = value;
      // at the last column the cursor stays put (no autowrap)
      at_x_ = x + 1 < size_.columns ? x + 1 : -1;
    }
  }
  const int shown_y = cursor_y == kept_row ? rows - 1 : cursor_y;
  const bool cursor_shown = view_.cursor_visible && shown_y < rows;
  if (cursor_shown) move_to(cursor_x - left, shown_y);
  show_cursor(cursor_shown);
}

// A terminal that takes no escape sequence gets the whole page as lines of text.
void TerminalDevice::write_page_text() {
  redraw_all_ = false;
  text_written_ = view_cells_;
  const auto is_blank = [](std::uint8_t c) { return c == ' ' || c == 0 || c == 255; };
  for (int y = 0; y < view_.rows; ++y) {
    const std::uint8_t* row = view_.cells + static_cast<std::size_t>(y) * view_.columns * 2;
    int end = view_.columns;
    while (end > 0 && is_blank(row[(end - 1) * 2])) --end;
    for (int x = 0; x < end; ++x) put_glyph(row[x * 2]);
    put("\n");
  }
}

void TerminalDevice::move_to(int x, int y) {
  if (x == at_x_ && y == at_y_) return;
  put("\x1b[");
  put_number(static_cast<unsigned>(y + 1));
  put(";");
  put_number(static_cast<unsigned>(x + 1));
  put("H");
  at_x_ = x;
  at_y_ = y;
}

// ---- keys ----

KeyEvent TerminalDevice::next_key() {
  if (given_back_) return {true, 0, 0};
  use_mode(Mode::raw);
  KeyEvent key{true, 0, 0};
  for (;;) {
    notice_signals();
    show_page();
    flush();
    int timeout_ms = -1;
    if (pending_length_ > 0) {
      const std::uint32_t waited = input_ended_ ? escape_timeout_ms : ms_since_last_byte();
      const DecodeResult r = decode_key(Bytes(pending_.data(), pending_length_), waited,
                                        utf8_ ? Typing::utf8 : Typing::single_bytes);
      if (r.kind != Decoded::need_more) {
        std::memmove(pending_.data(), pending_.data() + r.consumed, pending_length_ - r.consumed);
        pending_length_ -= r.consumed;
        if (r.kind == Decoded::key) {
          key = r.key;
          break;
        }
        continue;
      }
      timeout_ms = static_cast<int>(escape_timeout_ms - std::min(waited, escape_timeout_ms - 1));
    } else if (input_ended_) {
      break;
    }
    read_input(timeout_ms);
  }
  use_mode(Mode::program);
  return key;
}

// Waits for input, a signal or the timeout; takes what can be read.
void TerminalDevice::read_input(int timeout_ms) {
  if (options_.input_fd < 0) {
    input_ended_ = true;  // started with no input at all
    return;
  }
  std::array<pollfd, 2> fds{pollfd{options_.input_fd, POLLIN, 0},
                            pollfd{signals_->wake_read, POLLIN, 0}};
  const nfds_t count = signals_->wake_read >= 0 ? 2 : 1;
  if (::poll(fds.data(), count, timeout_ms) <= 0) return;
  if (fds[1].revents != 0) {
    char drain[64];
    while (::read(signals_->wake_read, drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents == 0) return;
  if ((fds[0].revents & POLLNVAL) != 0) {
    input_ended_ = true;
    return;
  }
  const ssize_t n = ::read(options_.input_fd, pending_.data() + pending_length_,
                           pending_.size() - pending_length_);
  if (n > 0) {
    pending_length_ += static_cast<std::size_t>(n);
    last_byte_ns_ = now_ns();
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;  // end of input, or a hang-up
  }
}

std::uint32_t TerminalDevice::ms_since_last_byte() const {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>((now_ns() - last_byte_ns_) / 1'000'000, escape_timeout_ms));
}

bool TerminalDevice::take_break() {
  if (signals_->break_pending == 0) return false;
  signals_->break_pending = 0;
  return true;
}

void TerminalDevice::flush_keys() {
  if (in_tty_) ::tcflush(options_.input_fd, TCIFLUSH);
  pending_length_ = 0;
}

// ---- time and the system ----

void TerminalDevice::delay_ms(std::uint32_t ms) {
  flush();
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    notice_signals();
    if (page_escapes_ && full_screen_ && have_view_ && (redraw_all_ || signals_->resized != 0))
      draw();
    flush();
  }
}

VideoStart TerminalDevice::video_start() {
  return VideoStart{3, 25, 0x0607, startup_attr};
}

DosVersion TerminalDevice::dos_version() {
  return DosVersion{5, 0};
}

bool TerminalDevice::shows_colour() {
  return colour_;
}

std::uint32_t TerminalDevice::clock_seed() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::uint32_t>(ts.tv_sec) * 1000003u ^ static_cast<std::uint32_t>(ts.tv_nsec);
}

void TerminalDevice::halt(std::uint8_t code) {
  give_back();
  std::exit(code);
}

}  // namespace rewrap::platform
