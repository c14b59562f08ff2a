#pragma once
// What the parts of the terminal device share: the facts learned when it was made,
// the termios modes and the signal flags, the byte output with its styles, and
// whether the page must be drawn again in full.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/terminal/page_renderer.hpp"
#include "platform/terminal/terminal_output.hpp"

namespace rewrap::platform {

struct TerminalSignals;

// What the device works on. Facts left open are learned from the file descriptors
// and the environment; tests give them so as not to depend on where they run.
struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  std::optional<bool> input_is_tty;
  std::optional<bool> output_is_tty;
  std::optional<bool> utf8;            // the locale's character set is UTF-8
  std::optional<bool> colour;          // the terminal shows colours
  std::optional<bool> dumb;            // the terminal takes no escape sequence
  std::optional<int> screen_fd;        // where the full screen goes; -1: nowhere
  std::function<TerminalSize()> size;  // asked again after every resize
  bool catch_signals = true;           // at most one device at a time
};

// The termios in force, as the signal handlers count them.
enum class TerminalMode : std::uint8_t { found, program, raw };

struct TerminalState {
  TerminalOptions options;
  bool in_tty = false;
  bool out_tty = false;
  bool errors_apart = false;  // standard error is another file than the output
  bool utf8 = false;
  bool colour = false;
  bool lines_escapes = false;  // line output may carry escape sequences
  bool tty_adds_cr = false;    // the output terminal turns a line feed into CR LF (ONLCR)
  int screen_fd = -1;          // where the full screen goes
  bool page_escapes = false;   // the page is drawn with escape sequences
  bool page_text = false;      // the page is written as rows of plain text
  bool given_back = false;
  TerminalSignals* signals = nullptr;  // shared with the handlers when signals are caught

  TerminalOutput out;
  std::uint64_t last_flush_ns = 0;
  bool full_screen = false;
  bool redraw_all = true;

  void use_mode(TerminalMode mode);
  void notice_signals();  // a resize or a return from a stop asks for a full redraw
  void flush();
  void flush_now_and_then();
  static std::uint64_t now_ns();
};

// One cell as plain text: its byte's glyph, or the character a cell of byte 0 shows.
void put_cell_glyph(TerminalOutput& out, std::uint8_t c, char32_t character);

// Blank as plain text: trailing blank cells are left off.
inline bool is_blank(std::uint8_t c) {
  return c == ' ' || c == 0 || c == 255;
}

}  // namespace rewrap::platform
