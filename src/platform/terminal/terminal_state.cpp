#include "platform/terminal/terminal_state.hpp"

#include <termios.h>

#include <chrono>
#include <csignal>

#include "platform/terminal/terminal_signals.hpp"

namespace rewrap::platform {

namespace {
constexpr std::uint64_t flush_interval_ns = 30'000'000;
constexpr std::size_t flush_size = 16384;
}  // namespace

void TerminalState::use_mode(TerminalMode mode) {
  if (!in_tty) return;
  flush();  // output and termios are two channels; the first goes out first
  // Signals wait until the termios and the recorded mode agree again; a handler running between
  // the two steps would act on the wrong mode.
  SignalBlock block;
  ::tcsetattr(signals->in_fd, TCSANOW, &termios_for(*signals, static_cast<int>(mode)));
  signals->mode = static_cast<std::sig_atomic_t>(mode);
}

void TerminalState::notice_signals() {
  TerminalSignals& s = *signals;
  if (s.redraw_pending != 0) {
    // Cleared before the work, so a signal arriving after this line asks for another redraw.
    s.redraw_pending = 0;
    redraw_all = true;
    out.forget_state();
  }
}

void TerminalState::flush() {
  write_fully(full_screen ? screen_fd : options.output_fd, out.bytes());
  out.clear();
  last_flush_ns = now_ns();
}

void TerminalState::flush_now_and_then() {
  if (out.bytes().size() >= flush_size || now_ns() - last_flush_ns >= flush_interval_ns) flush();
}

std::uint64_t TerminalState::now_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

void put_cell_glyph(TerminalOutput& out, std::uint8_t c, char32_t character) {
  if (c == 0 && character == wide_tail) return;  // its character took this column too
  if (c == 0 && character != 0) {
    out.put_character(character & ~wide_character);
  } else {
    out.put_glyph(c);
  }
}

}  // namespace rewrap::platform
