#pragma once
// A minimal virtual terminal for rendering tests: replays what the terminal device
// wrote into a grid of cells with colours, and notes every byte or sequence that a
// careful renderer would never send (control bytes, C1 codes, broken UTF-8,
// sequences it does not know).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rewrap::testing {

struct VtCell {
  char32_t ch = U' ';
  int fg = -1;  // ANSI colour 0 to 15, or -1 for the terminal's default
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

class VtModel {
 public:
  VtModel(int columns, int rows, bool ascii_only = false);

  void feed(std::string_view bytes);

  const VtCell& cell(int x, int y) const;     // 0-based, on the screen in use
  std::string row_text(int y) const;          // UTF-8, trailing blanks kept
  const VtCell& pen() const { return pen_; }  // the colours the next glyph gets

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int cursor_x = 0;
  int cursor_y = 0;
  bool cursor_visible = true;
  bool alternate = false;
  bool autowrap = true;

  std::vector<std::string> problems;
  bool complete() const { return carry_.empty(); }  // no sequence left half sent
  int glyphs = 0;                                   // glyphs written since the start
  int scrolls = 0;  // lines scrolled off the top, by line feed or autowrap
  int wraps = 0;    // glyphs that went on at the start of the next row

 private:
  using Screen = std::vector<VtCell>;
  Screen& screen() { return alternate ? alternate_screen_ : main_screen_; }
  const Screen& screen() const { return alternate ? alternate_screen_ : main_screen_; }
  void problem(std::string what);
  void put(char32_t ch);
  void line_feed();
  void clear(Screen& s);
  void control_sequence(std::string_view params, char final);
  void select_graphic_rendition(std::string_view params);
  VtCell blank() const;

  int columns_;
  int rows_;
  bool ascii_only_;
  Screen main_screen_;
  Screen alternate_screen_;
  VtCell pen_;  // colours of the next glyph (ch unused)
  bool wrap_pending_ = false;
  int saved_x_ = 0;
  int saved_y_ = 0;
  // an incomplete UTF-8 sequence or escape sequence carried between feeds
  std::string carry_;
};

}  // namespace rewrap::testing
