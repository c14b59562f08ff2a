#include "platform/terminal/page_renderer.hpp"

#include <algorithm>
#include <string_view>

namespace rewrap::platform {

namespace {
constexpr std::string_view clear_screen =
    "\x1b[0m"   // plain style
    "\x1b[H"    // cursor home
    "\x1b[2J";  // erase the screen

using ShownRow = PageRenderer::ShownRow;

std::size_t index_of(const ScreenView& view, int x, int y) {
  return static_cast<std::size_t>(y) * view.columns + x;
}

char32_t character_of(const ScreenView& view, std::size_t at) {
  return view.cells[at * 2] == 0 && view.characters != nullptr ? view.characters[at] : 0;
}

bool is_blank(const ScreenView& view, int x, int y) {
  const std::size_t at = index_of(view, x, y);
  const std::uint8_t c = view.cells[at * 2];
  return c == ' ' || c == 255 || (c == 0 && character_of(view, at) == 0);
}

// What one terminal cell of a shown row draws: a glyph, a character, or nothing where
// the wide character before it covers it. A wide character that the row cannot show
// whole, and a right half without its character, are drawn as blanks.
struct DrawnCell {
  std::uint8_t glyph = ' ';
  char32_t character = 0;
  bool wide = false;
};

DrawnCell drawn_cell(const ScreenView& view, std::size_t at, bool next_shown, bool after_shown) {
  const std::uint8_t c = view.cells[at * 2];
  const char32_t character = character_of(view, at);
  const auto is_wide = [&](char32_t shown) { return (shown & wide_character) != 0; };
  if (character == wide_tail) {
    const bool covered = after_shown && at > 0 && is_wide(character_of(view, at - 1));
    return covered ? DrawnCell{0, wide_tail, false} : DrawnCell{};
  }
  if (!is_wide(character)) return {c, character, false};
  const bool whole = next_shown && at + 1 < std::size_t{view.columns} * view.rows &&
                     character_of(view, at + 1) == wide_tail;
  return whole ? DrawnCell{0, character & ~wide_character, true} : DrawnCell{};
}

bool has_row(std::uint64_t rows, int y) {
  return y < 64 && ((rows >> y) & 1) != 0;
}

// The page columns from `first` to `last` that hold text; first > last for none.
struct Span {
  int first;
  int last;
};

Span text_of_row(const ScreenView& view, int y) {
  Span span{view.columns, -1};
  const int last = std::min<int>(view.fitted_last, view.columns - 1);
  for (int x = view.fitted_first; x <= last; ++x) {
    if (is_blank(view, x, y)) continue;
    span.first = std::min(span.first, x);
    span.last = x;
  }
  return span;
}

// The first page column shown by a terminal narrower than the page: the text of the
// rows to fit, centred, when it fits; else from where it begins, as far as the cursor
// allows. Without rows to fit, the columns follow the cursor.
int first_column(const ScreenView& view, int columns, int cursor_x) {
  const int most = view.columns - columns;
  if (view.fitted_rows == 0) return std::clamp(cursor_x - columns + 1, 0, most);
  Span span{cursor_x, cursor_x};
  for (int y = 0; y < view.rows; ++y) {
    if (!has_row(view.fitted_rows, y)) continue;
    const Span row = text_of_row(view, y);
    if (row.first > row.last) continue;
    span = {std::min(span.first, row.first), std::max(span.last, row.last)};
  }
  const int width = span.last - span.first + 1;
  int left = span.first - (columns - width) / 2;
  if (width > columns) left = std::clamp(span.first, cursor_x - columns + 1, cursor_x);
  return std::clamp(left, 0, most);
}

// A row to fit whose text the columns from `left` do not hold is folded after its
// blanks into pieces as wide as the terminal, each on a terminal row of its own.
std::vector<ShownRow> rows_for(const ScreenView& view, int y, int left, int columns) {
  const Span text = text_of_row(view, y);
  const bool fits = text.first > text.last || (text.first >= left && text.last < left + columns);
  if (!has_row(view.fitted_rows, y) || fits) return {{y, left, columns, true}};
  std::vector<ShownRow> pieces;
  int first = text.first;
  while (first <= text.last) {
    if (text.last - first < columns) {
      pieces.push_back({y, first, text.last - first + 1, false});
      break;
    }
    int end = first + columns;  // the first column past the piece
    while (end > first && !is_blank(view, end, y)) --end;
    if (end == first) end = first + columns;  // a word wider than the terminal is cut
    pieces.push_back({y, first, end - first, false});
    first = end;
    while (first <= text.last && is_blank(view, first, y)) ++first;
  }
  return pieces;
}

}  // namespace

// A terminal larger than the page shows it centred. A smaller one shows what fits of
// it from the top, but the rows to keep in view (the cursor's, where the page asks for
// its key, and those the page marks) stay in view on the terminal's last rows.
PageRenderer::Layout PageRenderer::layout_for(const ScreenView& view, TerminalSize size) {
  Layout layout;
  const int cursor_x = std::min<int>(view.cursor_x, view.columns - 1);
  const int cursor_y = std::min<int>(view.cursor_y, view.rows - 1);
  layout.columns = std::min<int>(view.columns, size.columns);
  const int left = layout.columns < view.columns ? first_column(view, layout.columns, cursor_x) : 0;
  std::vector<std::vector<ShownRow>> kept;
  std::vector<int> kept_y;
  std::size_t kept_rows = 0;
  for (int y = 0; y < view.rows; ++y) {
    if (y != cursor_y && !has_row(view.kept_rows, y)) continue;
    kept.push_back(rows_for(view, y, left, layout.columns));
    kept_y.push_back(y);
    kept_rows += kept.back().size();
  }
  const auto rows = static_cast<std::size_t>(size.rows);
  // Too many: those nearest the cursor's row, which is the key's or the question's.
  while (kept_rows > rows && kept.size() > 1) {
    const bool first_farther = cursor_y - kept_y.front() > kept_y.back() - cursor_y;
    const std::size_t drop = first_farther ? 0 : kept.size() - 1;
    kept_rows -= kept[drop].size();
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(drop));
    kept_y.erase(kept_y.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  std::size_t from_top = rows > kept_rows ? rows - kept_rows : 0;
  std::size_t next_kept = 0;
  for (int y = 0; y < view.rows && layout.rows.size() < rows; ++y) {
    if (next_kept < kept_y.size() && kept_y[next_kept] == y) {
      for (const ShownRow& row : kept[next_kept])
        if (layout.rows.size() < rows) layout.rows.push_back(row);
      ++next_kept;
    } else if (from_top > 0) {
      layout.rows.push_back({y, left, layout.columns, true});
      --from_top;
    }
  }
  layout.margin_x = (size.columns - layout.columns) / 2;
  layout.margin_y = (size.rows - static_cast<int>(layout.rows.size())) / 2;
  return layout;
}

bool PageRenderer::draw(const ScreenView& view, TerminalSize size, bool redraw_all,
                        TerminalOutput& out) {
  const Layout layout = layout_for(view, size);
  const int rows = static_cast<int>(layout.rows.size());
  if (redraw_all || layout != shown_layout_) {
    out.put(clear_screen);
    out.assume_style(TerminalStyle{});
    out.assume_cursor_at(0, 0);
    shown_.assign(static_cast<std::size_t>(layout.columns) * rows, ~std::uint64_t{0});
    shown_layout_ = layout;
  }
  for (int y = 0; y < rows; ++y) {
    const ShownRow& row = layout.rows[static_cast<std::size_t>(y)];
    for (int x = 0; x < layout.columns; ++x) {
      // Past a piece of a folded row the row is blank, in the colours of where it ends.
      const int page_x = std::min(row.first + x, view.columns - 1);
      const bool blank = x >= row.count && (!row.whole || row.first + x >= view.columns);
      const std::size_t at = index_of(
          view, blank ? std::min(row.first + row.count, view.columns - 1) : page_x, row.page_y);
      const std::uint8_t attr = view.cells[at * 2 + 1];
      // A wide character is drawn when the terminal shows the page cell after it too.
      const bool next_shown = x + 1 < layout.columns && x + 1 < row.count;
      const bool after_shown = x > 0 && !blank;
      const DrawnCell cell = blank ? DrawnCell{} : drawn_cell(view, at, next_shown, after_shown);
      const std::uint64_t value =
          cell.glyph | (std::uint64_t{attr} << 8) | (std::uint64_t{cell.character} << 16);
      std::uint64_t& shown = shown_[static_cast<std::size_t>(y) * layout.columns + x];
      if (shown == value) continue;
      shown = value;
      if (cell.character == wide_tail) continue;  // drawn with the character before it
      const int terminal_x = layout.margin_x + x;
      const int next_x = terminal_x + (cell.wide ? 2 : 1);
      out.move_to(terminal_x, layout.margin_y + y);
      out.put_style(page_style(attr, colour));
      if (cell.character != 0) {
        out.put_character(cell.character);
      } else {
        out.put_glyph(cell.glyph);
      }
      // at the last column the cursor stays put (no autowrap)
      out.assume_cursor_at(next_x < size.columns ? next_x : -1, layout.margin_y + y);
    }
  }
  // The cursor stands in the last piece of its row that begins before it.
  const int cursor_x = std::min<int>(view.cursor_x, view.columns - 1);
  const int cursor_y = std::min<int>(view.cursor_y, view.rows - 1);
  int shown_y = -1;
  for (int y = 0; y < rows; ++y) {
    const ShownRow& row = layout.rows[static_cast<std::size_t>(y)];
    if (row.page_y == cursor_y && (row.first <= cursor_x || shown_y < 0)) shown_y = y;
  }
  const int shown_x =
      shown_y < 0 ? -1 : cursor_x - layout.rows[static_cast<std::size_t>(shown_y)].first;
  const bool cursor_shown =
      view.cursor_visible && shown_y >= 0 && shown_x >= 0 && shown_x < layout.columns;
  if (cursor_shown) out.move_to(layout.margin_x + shown_x, layout.margin_y + shown_y);
  return cursor_shown;
}

}  // namespace rewrap::platform
