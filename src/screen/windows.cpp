#include "screen/windows.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "screen/colours.hpp"

namespace rewrap::screen {

// The top record, null when no window is open; the others hang below it.
WindowRecord* window_stack;

namespace {

using Title = reflow::ShortString<title_capacity>;

using platform::corner;

std::uint8_t min_column() {
  return platform::corner_column(platform::window_min);
}
std::uint8_t min_row() {
  return platform::corner_row(platform::window_min);
}
std::uint8_t max_column() {
  return platform::corner_column(platform::window_max);
}
std::uint8_t max_row() {
  return platform::corner_row(platform::window_max);
}
int window_width() {
  return max_column() - min_column() + 1;
}
int window_height() {
  return max_row() - min_row() + 1;
}

using platform::cell_address;

// One window-relative coordinate to a screen coordinate, in 8-bit arithmetic: position 0
// wraps to 255 and lands outside every window, as does a sum past 255.
bool to_screen(std::uint8_t low, std::uint8_t high, std::uint8_t position, std::uint8_t& out) {
  // Position 1 is `low` itself; with low 21, position 0 gives 21 + 255 = 276 and is refused.
  const unsigned sum = low + static_cast<std::uint8_t>(position - 1);
  if (sum > 255 || sum > high) return false;
  out = static_cast<std::uint8_t>(sum);
  return true;
}

// The cells a direct write may touch: a run on one row, cut at the window's right edge.
struct CellRun {
  std::uint8_t* first = nullptr;
  std::size_t count = 0;
};

// A start outside the window or a count of 0 gives an empty run with a null pointer, which the
// callers' loops never touch. A start inside leaves room for at least one cell.
CellRun clip(std::uint8_t x, std::uint8_t y, std::size_t count) {
  std::uint8_t sx = 0;
  std::uint8_t sy = 0;
  if (!to_screen(min_column(), max_column(), x, sx)) return {};
  if (!to_screen(min_row(), max_row(), y, sy)) return {};
  if (count == 0) return {};
  count = std::min<std::size_t>(count, max_column() - sx + 1);
  return {cell_address(sx, sy), count};
}

reflow::Bytes title_of(const WindowRecord& record) {
  return {record.title + 1, record.title[0]};
}

// Turns a failed allocation into the heap overflow runtime error, so open_window needs no null
// checks.
template <typename Make>
auto allocate(Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    platform::runtime_error(platform::error_heap_overflow, "open_window");
  }
}

}  // namespace

void open_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                 reflow::Bytes title, std::uint8_t title_attr, std::uint8_t frame_attr) {
  if (window_stack == nullptr) platform::set_full_screen(true);
  const Title title_copy(title);
  redraw_top_frame(false);

  WindowRecord* record = allocate([] { return new WindowRecord; });
  record->depth = window_stack == nullptr ? 0 : window_stack->depth;
  save_console_state(*record);
  record->title = allocate([&] { return new std::uint8_t[title_copy.length() + 1]; });
  record->title[0] = static_cast<std::uint8_t>(title_copy.length());
  std::copy(title_copy.bytes().begin(), title_copy.bytes().end(), record->title + 1);
  record->title_attr = title_attr;
  record->frame_attr = frame_attr;

  platform::set_window(x1, y1, x2, y2);
  record->cells = allocate([] { return new std::uint8_t[window_cells_size()]; });
  save_window_cells(record->cells);
  draw_frame(title_copy, double_box, title_attr, frame_attr);
  ++record->depth;

  record->below = window_stack;
  if (window_stack != nullptr) window_stack->above = record;
  window_stack = record;
  record->above = nullptr;
}

void close_window() {
  WindowRecord* record = window_stack;
  if (record == nullptr) return;
  window_stack = record->below;
  if (window_stack != nullptr) window_stack->above = nullptr;

  // Back to the outer rectangle, so that the restore covers the same cells that open_window saved.
  grow_window();
  restore_window_cells(record->cells);
  delete[] record->cells;
  delete[] record->title;
  // Only after the cells are back, since they are placed by the closing window's bounds, and
  // before the redraw, which needs the bounds of the window below.
  restore_console_state(*record);
  delete record;

  redraw_top_frame(true);
  if (window_stack == nullptr) platform::set_full_screen(false);
  // Each close leaves the cursor hidden; a caller that wants it visible calls restore_cursor
  // afterwards.
  hide_cursor();
}

// Growing the window and drawing the frame cancel out, so the bounds stay on the interior. An
// inactive frame shows its title in the frame's colour.
void redraw_top_frame(bool active) {
  if (window_stack == nullptr) return;
  const WindowRecord& top = *window_stack;
  grow_window();
  if (active) {
    draw_frame(title_of(top), double_box, top.title_attr, top.frame_attr);
  } else {
    draw_frame(title_of(top), single_box, top.frame_attr, top.frame_attr);
  }
}

void draw_frame(reflow::Bytes title, const BoxChars& box, std::uint8_t title_attr,
                std::uint8_t frame_attr) {
  Title text(title);
  const int width = window_width();
  const int height = window_height();
  const auto inner = static_cast<std::uint8_t>(std::max(width - 2, 0));
  const auto right = static_cast<std::uint8_t>(width);
  const auto bottom = static_cast<std::uint8_t>(height);

  fill_cells(1, 1, 1, box[0], frame_attr);
  fill_cells(2, 1, inner, box[1], frame_attr);
  fill_cells(right, 1, 1, box[2], frame_attr);
  text.truncate(inner);
  put_text_at(static_cast<std::uint8_t>((width - static_cast<int>(text.length())) / 2 + 1), 1, text,
              title_attr);
  for (int y = 2; y <= height - 1; ++y) {
    fill_cells(1, static_cast<std::uint8_t>(y), 1, box[3], frame_attr);
    fill_cells(right, static_cast<std::uint8_t>(y), 1, box[4], frame_attr);
  }
  fill_cells(1, bottom, 1, box[5], frame_attr);
  fill_cells(2, bottom, inner, box[6], frame_attr);
  fill_cells(right, bottom, 1, box[7], frame_attr);

  platform::window_min =
      corner(static_cast<std::uint8_t>(min_column() + 1), static_cast<std::uint8_t>(min_row() + 1));
  platform::window_max =
      corner(static_cast<std::uint8_t>(max_column() - 1), static_cast<std::uint8_t>(max_row() - 1));
}

void grow_window() {
  platform::window_min =
      corner(static_cast<std::uint8_t>(min_column() - 1), static_cast<std::uint8_t>(min_row() - 1));
  platform::window_max =
      corner(static_cast<std::uint8_t>(max_column() + 1), static_cast<std::uint8_t>(max_row() + 1));
}

void save_console_state(WindowRecord& record) {
  record.old_min = platform::window_min;
  record.old_max = platform::window_max;
  record.old_x = platform::where_x();
  record.old_y = platform::where_y();
  record.old_attr = platform::text_attr;
}

void restore_console_state(const WindowRecord& record) {
  platform::window_min = record.old_min;
  platform::window_max = record.old_max;
  // The cursor position is relative to the window, so the old bounds must be in place first.
  platform::goto_xy(record.old_x, record.old_y);
  platform::text_attr = record.old_attr;
}

void put_text_at(std::uint8_t x, std::uint8_t y, reflow::Bytes s, std::uint8_t attr) {
  const CellRun run = clip(x, y, s.size());
  for (std::size_t i = 0; i < run.count; ++i) {
    run.first[2 * i] = s[i];
    run.first[2 * i + 1] = attr;
  }
}

void fill_cells(std::uint8_t x, std::uint8_t y, std::uint8_t count, std::uint8_t ch,
                std::uint8_t attr) {
  const CellRun run = clip(x, y, count);
  for (std::size_t i = 0; i < run.count; ++i) {
    run.first[2 * i] = ch;
    run.first[2 * i + 1] = attr;
  }
}

// Packs the window's rows one behind the other, as on the screen they lie apart; the buffer needs
// window_cells_size() bytes.
void save_window_cells(std::uint8_t* buffer) {
  const std::size_t row_bytes = static_cast<std::size_t>(window_width()) * 2;
  for (int sy = min_row(); sy <= max_row(); ++sy) {
    std::memcpy(buffer, cell_address(min_column(), static_cast<std::uint8_t>(sy)), row_bytes);
    buffer += row_bytes;
  }
}

// The bounds must be those of the save, or the packed rows fall out of step.
void restore_window_cells(const std::uint8_t* buffer) {
  const std::size_t row_bytes = static_cast<std::size_t>(window_width()) * 2;
  for (int sy = min_row(); sy <= max_row(); ++sy) {
    std::memcpy(cell_address(min_column(), static_cast<std::uint8_t>(sy)), buffer, row_bytes);
    buffer += row_bytes;
  }
}

// Two bytes a cell; the full 80 by 25 screen takes 4000, and the result has to fit in 16 bits.
std::uint16_t window_cells_size() {
  return static_cast<std::uint16_t>(window_width() * window_height() * 2);
}

}  // namespace rewrap::screen
