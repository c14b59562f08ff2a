#pragma once
// The bytes on their way to the terminal: glyphs for content bytes, SGR styles and
// cursor moves, each sent only when it changes what the terminal has.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rewrap::platform {

struct TerminalStyle {
  std::uint8_t fg = 39;  // SGR colour numbers; 39 and 49 are the terminal's defaults
  std::uint8_t bg = 49;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const TerminalStyle&) const = default;
};

// How a PC attribute looks on the full screen, and in the line output that goes to the
// user's scrollback; without colours both keep what a monochrome display shows.
TerminalStyle page_style(std::uint8_t attr, bool colour);
TerminalStyle line_style(std::uint8_t attr, bool colour);

class TerminalOutput {
 public:
  bool utf8 = false;  // glyphs as UTF-8, else as ASCII look-alikes

  void put(std::string_view bytes) { bytes_.append(bytes); }
  void put_number(unsigned n);
  void put_glyph(std::uint8_t c);  // every content byte goes through here, none raw
  void put_character(char32_t c);  // a printable character the PC lacks; "?" without UTF-8
  void put_style(TerminalStyle style);
  void move_to(int x, int y);  // 0-based

  // What the terminal has, as far as the bytes sent tell.
  const std::optional<TerminalStyle>& style() const { return style_; }
  void assume_style(TerminalStyle style) { style_ = style; }
  void assume_cursor_at(int x, int y) {  // -1: not known
    at_x_ = x;
    at_y_ = y;
  }
  void forget_state() {  // the terminal was given back and taken again meanwhile
    style_.reset();
    at_x_ = -1;
  }

  const std::string& bytes() const { return bytes_; }
  void clear() { bytes_.clear(); }

 private:
  std::string bytes_;
  std::optional<TerminalStyle> style_;  // unknown at first
  int at_x_ = -1;
  int at_y_ = -1;
};

}  // namespace rewrap::platform
