// What the terminal device tells of the system: the locale, the terminal's kind, the
// clocks; and the end of the program.
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/terminal/terminal.hpp"

namespace rewrap::platform {

namespace {
constexpr std::uint8_t startup_attr = 0x07;
}  // namespace

bool locale_is_utf8() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied, because a later setlocale call may overwrite the string that current points to.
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

// Sleeps towards a fixed point on the monotonic clock, so signals that interrupt the wait do not
// lengthen it.
void TerminalDevice::delay_ms(std::uint32_t ms) {
  state_.flush();
  timespec deadline{};
  ::clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += static_cast<time_t>(ms / 1000);
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1'000'000L;
  // One carry is enough, as both parts are below a second: 1500 ms added to 600,000,000 ns gives
  // 1,100,000,000, so 100,000,000 stays and the seconds rise by 2 in all.
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_nsec -= 1'000'000'000L;
    ++deadline.tv_sec;
  }
  // The error number is the return value here, not errno; after an interruption a due redraw is
  // served and the same deadline is slept for again.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    state_.notice_signals();
    page_.redraw_if_due();
    state_.flush();
  }
}

VideoStart TerminalDevice::video_start() {
  return VideoStart{3, 25, 0x0607, startup_attr};
}

DosVersion TerminalDevice::dos_version() {
  return DosVersion{5, 0};
}

bool TerminalDevice::shows_colour() {
  return state_.colour;
}

std::uint32_t TerminalDevice::clock_seed() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // The product wraps modulo 2^32 and is taken before the XOR.
  return static_cast<std::uint32_t>(ts.tv_sec) * 1000003u ^ static_cast<std::uint32_t>(ts.tv_nsec);
}

void TerminalDevice::halt(std::uint8_t code) {
  // Called first because std::exit does not unwind the stack, so destructors of local objects do
  // not run.
  give_back();
  std::exit(code);
}

}  // namespace rewrap::platform
