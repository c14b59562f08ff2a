#include "platform/page_renderer.hpp"

#include <algorithm>
#include <string_view>

namespace rewrap::platform {

namespace {
constexpr std::string_view clear_screen =
    "\x1b[0m"   // plain style
    "\x1b[H"    // cursor home
    "\x1b[2J";  // erase the screen
}  // namespace

// A terminal smaller than the page shows it from the top left, but the cursor's row,
// where the page asks for its key, stays in view on the terminal's last row, and the
// columns follow the cursor so that the text before it can be read.
bool PageRenderer::draw(const ScreenView& view, TerminalSize size, bool redraw_all,
                        TerminalOutput& out) {
  const int columns = std::min<int>(view.columns, size.columns);
  const int rows = std::min<int>(view.rows, size.rows);
  const int cursor_x = std::min<int>(view.cursor_x, view.columns - 1);
  const int cursor_y = std::min<int>(view.cursor_y, view.rows - 1);
  const int left = std::max(0, cursor_x - columns + 1);
  const int kept_row = std::max(rows - 1, cursor_y);
  if (redraw_all || columns != shown_columns_ || rows != shown_rows_ || left != shown_left_ ||
      kept_row != shown_kept_row_) {
    out.put(clear_screen);
    out.assume_style(TerminalStyle{});
    out.assume_cursor_at(0, 0);
    shown_.assign(static_cast<std::size_t>(columns) * rows, 0xFFFF);  // a cell never holds this
    shown_columns_ = columns;
    shown_rows_ = rows;
    shown_left_ = left;
    shown_kept_row_ = kept_row;
  }
  for (int y = 0; y < rows; ++y) {
    const int page_y = y == rows - 1 ? kept_row : y;
    for (int x = 0; x < columns; ++x) {
      const std::uint8_t* cell =
          view.cells + (static_cast<std::size_t>(page_y) * view.columns + left + x) * 2;
      const std::uint16_t value = static_cast<std::uint16_t>(cell[0] | (cell[1] << 8));
      std::uint16_t& shown = shown_[static_cast<std::size_t>(y) * columns + x];
      if (shown == value) continue;
      out.move_to(x, y);
      out.put_style(page_style(cell[1], colour));
      out.put_glyph(cell[0]);
      shown = value;
      // at the last column the cursor stays put (no autowrap)
      out.assume_cursor_at(x + 1 < size.columns ? x + 1 : -1, y);
    }
  }
  const int shown_y = cursor_y == kept_row ? rows - 1 : cursor_y;
  const bool cursor_shown = view.cursor_visible && shown_y < rows;
  if (cursor_shown) out.move_to(cursor_x - left, shown_y);
  return cursor_shown;
}

}  // namespace rewrap::platform
