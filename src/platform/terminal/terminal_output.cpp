#include "platform/terminal/terminal_output.hpp"

#include <array>
#include <charconv>

#include "platform/terminal/cp437.hpp"

namespace rewrap::platform {

namespace {

// PC colour numbers to ANSI ones: the PC counts blue, green, cyan, red; ANSI red first.
constexpr std::array<std::uint8_t, 8> ansi_colour = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint8_t fg_code(std::uint8_t colour) {
  return static_cast<std::uint8_t>((colour < 8 ? 30 : 90) + ansi_colour[colour & 7]);
}

std::uint8_t bg_code(std::uint8_t colour) {
  return static_cast<std::uint8_t>(40 + ansi_colour[colour & 7]);
}

struct AttrParts {
  std::uint8_t fg;
  std::uint8_t bg;
  bool blink;
};

AttrParts parts_of(std::uint8_t attr) {
  return {static_cast<std::uint8_t>(attr & 0x0F), static_cast<std::uint8_t>((attr >> 4) & 0x07),
          (attr & 0x80) != 0};
}

// Bright as bold, a background as reverse video.
TerminalStyle monochrome_style(AttrParts a) {
  return TerminalStyle{39, 49, (a.fg & 8) != 0, a.blink, a.bg != 0};
}

}  // namespace

TerminalStyle page_style(std::uint8_t attr, bool colour) {
  const AttrParts a = parts_of(attr);
  if (!colour) return monochrome_style(a);
  return TerminalStyle{fg_code(a.fg), bg_code(a.bg), false, a.blink, false};
}

// The start-up attribute is the user's own colours, and a black background the
// user's own background, so the lines look at home in the scrollback; white on it is
// the user's own foreground (bright white as bold), readable in a light theme too.
TerminalStyle line_style(std::uint8_t attr, bool colour) {
  const AttrParts a = parts_of(attr);
  if (!colour) return monochrome_style(a);
  TerminalStyle style{39, 49, false, a.blink, false};
  if (a.bg == 0 && (a.fg == 7 || a.fg == 15)) {
    style.bold = a.fg == 15;
  } else {
    style.fg = fg_code(a.fg);
  }
  if (a.bg != 0) style.bg = bg_code(a.bg);
  return style;
}

void TerminalOutput::put_number(unsigned n) {
  char digits[12];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  bytes_.append(digits, end);
}

void TerminalOutput::put_glyph(std::uint8_t c) {
  if (utf8) {
    bytes_.append(glyph_utf8(c));
  } else {
    bytes_.push_back(glyph_ascii(c));
  }
}

void TerminalOutput::put_character(char32_t c) {
  if (utf8) {
    append_utf8(bytes_, c);
  } else {
    bytes_.push_back('?');
  }
}

void TerminalOutput::put_style(TerminalStyle style) {
  if (style_ == style) return;
  put("\x1b[0;");  // plain, then the colours and attributes (SGR)
  put_number(style.fg);
  put(";");
  put_number(style.bg);
  if (style.bold) put(";1");
  if (style.blink) put(";5");
  if (style.reverse) put(";7");
  put("m");
  style_ = style;
}

void TerminalOutput::move_to(int x, int y) {
  if (x == at_x_ && y == at_y_) return;
  put("\x1b[");  // cursor to row;column, counted from 1
  put_number(static_cast<unsigned>(y + 1));
  put(";");
  put_number(static_cast<unsigned>(x + 1));
  put("H");
  at_x_ = x;
  at_y_ = y;
}

}  // namespace rewrap::platform
