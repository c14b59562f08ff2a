#include "platform/terminal.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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

#include "platform/terminal_signals.hpp"

namespace rewrap::platform {

namespace {

constexpr std::uint64_t flush_interval_ns = 30'000'000;
constexpr std::size_t flush_size = 16384;

bool is_blank(std::uint8_t c) {
  return c == ' ' || c == 0 || c == 255;
}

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

void TerminalDevice::error_line(Bytes text) {
  if (out_tty_ || !errors_apart_) return;
  // Standard error may be the terminal: a name's control bytes must not act on it.
  std::string line;
  for (const std::uint8_t c : text) line += c < 32 || c == 127 ? '?' : static_cast<char>(c);
  line += '\n';
  write_fully(options_.error_fd, line);
}

TerminalDevice::TerminalDevice(TerminalOptions options) : options_(std::move(options)) {
  in_tty_ = options_.input_is_tty.value_or(is_tty(options_.input_fd));
  out_tty_ = options_.output_is_tty.value_or(is_tty(options_.output_fd));
  errors_apart_ = !same_open_file(options_.output_fd, options_.error_fd);
  utf8_ = options_.utf8.value_or(locale_is_utf8());
  out_.utf8 = utf8_;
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
  renderer_.colour = colour_;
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
  if (full_screen_ && page_escapes_) out_.put(give_back_full);
  flush();
  full_screen_ = false;
  signals_->full_screen = 0;
  if (!lines_escapes_ && !plain_line_.empty()) plain_line_end();
  if (lines_escapes_ && !(was_full_screen && screen_fd_ == options_.output_fd))
    out_.put(give_back_line);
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
    out_.forget_state();
  }
}

// ---- bytes out ----

void TerminalDevice::flush() {
  write_fully(full_screen_ ? screen_fd_ : options_.output_fd, out_.bytes());
  out_.clear();
  last_flush_ns_ = now_ns();
}

void TerminalDevice::flush_now_and_then() {
  if (out_.bytes().size() >= flush_size || now_ns() - last_flush_ns_ >= flush_interval_ns) flush();
}

// ---- line output ----

void TerminalDevice::line_text(Bytes text, std::uint8_t attr) {
  if (given_back_) return;
  notice_signals();
  if (!lines_escapes_) {
    plain_text(text);
    return;
  }
  out_.put_style(line_style(attr, colour_));
  for (const std::uint8_t c : text) out_.put_glyph(c);
  column_ += text.size();
  flush_now_and_then();
}

void TerminalDevice::line_character(char32_t c, std::uint8_t attr) {
  if (given_back_) return;
  notice_signals();
  if (!lines_escapes_) {
    const std::uint8_t marker = 0;
    plain_text(Bytes(&marker, 1));
    plain_characters_[column_ - 1] = c;
    return;
  }
  out_.put_style(line_style(attr, colour_));
  out_.put_character(c);
  ++column_;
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
  if (out_.style() && out_.style()->bg != TerminalStyle{}.bg) {
    out_.put(reset_style);
    out_.assume_style(TerminalStyle{});
  }
  out_.put("\r\n");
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
      out_.put("\x1b[");  // cursor forward by n columns
      out_.put_number(static_cast<unsigned>(column));
      out_.put("C");
    }
  } else {
    if (dy < 0) {
      out_.put("\x1b[");  // cursor up by n rows
      out_.put_number(static_cast<unsigned>(-dy));
      out_.put("A");
    }
    if (column != column_) {
      out_.put("\x1b[");  // cursor forward (C) or back (D) by n columns
      out_.put_number(
          static_cast<unsigned>(column > column_ ? column - column_ : column_ - column));
      out_.put(column > column_ ? "C" : "D");
    }
  }
  column_ = column;
  flush_now_and_then();
}

void TerminalDevice::plain_text(Bytes text) {
  if (plain_line_.size() < column_ + text.size()) {
    plain_line_.resize(column_ + text.size(), ' ');
    plain_characters_.resize(plain_line_.size(), 0);
  }
  const auto at = static_cast<std::ptrdiff_t>(column_);
  std::copy(text.begin(), text.end(), plain_line_.begin() + at);
  std::fill_n(plain_characters_.begin() + at, text.size(), 0);
  column_ += text.size();
}

void TerminalDevice::plain_line_end() {
  std::size_t end = plain_line_.size();
  while (end > 0 && is_blank(plain_line_[end - 1]) && plain_characters_[end - 1] == 0) --end;
  for (std::size_t i = 0; i < end; ++i) put_cell_glyph(plain_line_[i], plain_characters_[i]);
  out_.put("\n");
  plain_line_.clear();
  plain_characters_.clear();
}

void TerminalDevice::put_cell_glyph(std::uint8_t c, char32_t character) {
  if (c == 0 && character != 0) {
    out_.put_character(character);
  } else {
    out_.put_glyph(c);
  }
}

void TerminalDevice::cursor_visible(bool visible) {
  if (given_back_ || !lines_escapes_ || full_screen_) return;
  show_cursor(visible);
}

void TerminalDevice::show_cursor(bool visible) {
  if (visible != cursor_hidden_) return;
  out_.put(visible ? show_cursor_bytes : hide_cursor_bytes);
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
  out_.put(enter_alternate);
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
  out_.put(leave_alternate);
  out_.put(reset_style);
  if (!lines_escapes_) show_cursor(true);  // the lines have no say over this terminal's cursor
  flush();
  full_screen_ = false;
  signals_->full_screen = 0;
  out_.assume_style(TerminalStyle{});
}

void TerminalDevice::present(const ScreenView& screen) {
  if (given_back_ || !full_screen_ || screen_fd_ < 0) return;
  notice_signals();
  view_ = screen;
  const std::size_t n = static_cast<std::size_t>(screen.columns) * screen.rows * 2;
  view_cells_.assign(screen.cells, screen.cells + n);
  view_.cells = view_cells_.data();
  view_characters_.assign(n / 2, 0);
  if (screen.characters != nullptr) std::copy_n(screen.characters, n / 2, view_characters_.begin());
  view_.characters = view_characters_.data();
  have_view_ = true;
  if (page_escapes_) draw();  // a text page is written when a key is awaited
}

// Brings the page on the terminal up to date before a wait.
void TerminalDevice::show_page() {
  if (!full_screen_ || !have_view_) return;
  if (page_escapes_ && (redraw_all_ || signals_->resized != 0)) draw();
  if (page_text_ && (redraw_all_ || text_written_ != view_cells_)) write_page_text();
}

void TerminalDevice::draw() {
  if (signals_->resized != 0) {
    signals_->resized = 0;
    size_ = terminal_size();
    redraw_all_ = true;
  }
  show_cursor(renderer_.draw(view_, size_, redraw_all_, out_));
  redraw_all_ = false;
}

// A terminal that takes no escape sequence gets the whole page as lines of text.
void TerminalDevice::write_page_text() {
  redraw_all_ = false;
  text_written_ = view_cells_;
  for (int y = 0; y < view_.rows; ++y) {
    const std::size_t first = static_cast<std::size_t>(y) * view_.columns;
    const std::uint8_t* row = view_.cells + first * 2;
    const char32_t* characters = view_.characters + first;
    int end = view_.columns;
    while (end > 0 && is_blank(row[(end - 1) * 2]) && characters[end - 1] == 0) --end;
    for (int x = 0; x < end; ++x) put_cell_glyph(row[x * 2], characters[x]);
    out_.put("\n");
  }
}

}  // namespace rewrap::platform
