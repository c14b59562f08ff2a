#pragma once
// What the console model needs of the world outside it. Two devices sit under the
// one console model: the user's terminal and the test console.

#include <cstdint>

#include "reflow/short_string.hpp"

namespace rewrap::platform {

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;  // 0 to 99, as DOS reports it
};

// What the screen holds when the program starts.
struct VideoStart {
  std::uint8_t bios_mode = 3;
  std::uint8_t rows = 25;
  std::uint16_t cursor_shape = 0x0607;
  std::uint8_t attr_under_cursor = 0x07;
};

// A character two columns wide (CJK) takes two cells of byte 0: the first holds the
// character with this mark, the second holds `wide_tail` in place of a character.
inline constexpr char32_t wide_character = 0x80000000;
inline constexpr char32_t wide_tail = 0x110000;

// PC key codes that the pages ask for.
inline constexpr std::uint8_t key_enter = 13;
inline constexpr std::uint8_t key_esc = 27;

// One key as the PC keyboard reports it: code 0 with a scan code for extended keys.
struct KeyEvent {
  bool end = false;  // no key can ever come (end of input, hang-up)
  std::uint8_t code = 0;
  std::uint8_t scan = 0;
};

// The emulated screen as the device sees it when it draws the full screen.
struct ScreenView {
  const std::uint8_t* cells;  // character byte then attribute byte, row after row
  std::uint8_t columns;
  std::uint8_t rows;
  std::uint8_t cursor_x;  // 0-based screen column and row
  std::uint8_t cursor_y;
  bool cursor_visible;
  std::uint8_t startup_attr;  // the attribute the user's own colours stand for
  // Per cell, row after row: the character a cell of byte 0 shows, 0 for none.
  const char32_t* characters;
  // Screen rows (bit n: row n, 0-based) that a terminal too small for the screen keeps
  // in view, and those of them whose text between two columns (0-based) it keeps in
  // view across, folded where it is wider than the terminal.
  std::uint64_t kept_rows;
  std::uint64_t fitted_rows;
  std::uint8_t fitted_first;
  std::uint8_t fitted_last;
};

class Device {
 public:
  virtual ~Device() = default;

  // Line output: everything written while no framed window is open.
  virtual void line_text(reflow::Bytes text, std::uint8_t attr) = 0;
  virtual void line_character(char32_t c, std::uint8_t attr) = 0;  // one cell, no PC code
  virtual void line_end() = 0;
  virtual void line_move(int dx, int dy) = 0;  // relative cursor move within the lines
  // An error line, already written as line output, once more for standard error: where
  // the output goes elsewhere than the user's eyes, they still see what went wrong.
  virtual void error_line(reflow::Bytes text) = 0;

  // Full-screen drawing while windows are open.
  virtual void enter_full_screen() = 0;
  virtual void leave_full_screen() = 0;
  virtual void present(const ScreenView& screen) = 0;  // draw what changed
  virtual void cursor_visible(bool visible) = 0;       // in line output

  // Keyboard.
  virtual KeyEvent next_key() = 0;  // waits
  virtual bool take_break() = 0;    // a Ctrl-Break came since the last call
  virtual void flush_keys() = 0;
  // Keys typed on a terminal and not yet read are dropped; keys piped in are kept.
  virtual void discard_typed_ahead() = 0;

  // Time and sound.
  virtual void delay_ms(std::uint32_t ms) = 0;
  virtual void sound_on(std::uint16_t hz) = 0;
  virtual void sound_off() = 0;

  // System facts and the end.
  virtual VideoStart video_start() = 0;
  virtual DosVersion dos_version() = 0;
  virtual bool shows_colour() = 0;
  virtual bool shows_unicode() = 0;  // the terminal shows characters in UTF-8
  virtual std::uint32_t clock_seed() = 0;
  virtual void flush() = 0;
  [[noreturn]] virtual void halt(std::uint8_t code) = 0;
};

// The device the console works on; set once before the console starts.
void use_device(Device& device);
Device& device();

}  // namespace rewrap::platform
