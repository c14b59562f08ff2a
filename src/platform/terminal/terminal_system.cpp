// What the terminal device tells of the system: the locale, the terminal's kind and
// size, the clocks; and the end of the program.
#include <langinfo.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/terminal.hpp"
#include "platform/terminal_signals.hpp"

namespace rewrap::platform {

namespace {
constexpr std::uint8_t startup_attr = 0x07;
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

std::uint64_t TerminalDevice::now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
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
