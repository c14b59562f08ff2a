#include "platform/console/console.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <utf8proc.h>

#include "platform/files/io_errors.hpp"
#include "platform/terminal/cp437.hpp"

#include "console_model.hpp"

namespace rewrap::platform {

using reflow::Bytes;
using reflow::bytes_of;

std::uint8_t text_attr;
std::uint16_t window_min;
std::uint16_t window_max;
std::uint16_t last_mode;
bool break_check;
bool snow_check;

namespace {

std::array<std::uint8_t, video_memory_size> mono_memory;
std::array<std::uint8_t, video_memory_size> colour_memory;
std::uint8_t bios_mode;

}  // namespace

namespace console_model {

std::uint8_t columns;
std::uint8_t rows;
std::uint8_t startup_attr;
std::uint8_t cursor_x;
std::uint8_t cursor_y;
std::array<char32_t, video_memory_size / 2> cell_characters;

std::uint8_t min_x() {
  return corner_column(window_min);
}

bool is_hidden(std::uint16_t s) {
  return (s & hidden_cursor) != 0;
}

}  // namespace console_model

using namespace console_model;

namespace {

std::uint8_t min_y() {
  return corner_row(window_min);
}
std::uint8_t max_x() {
  return corner_column(window_max);
}
std::uint8_t max_y() {
  return corner_row(window_max);
}

std::uint8_t* cell(std::uint8_t sx, std::uint8_t sy) {
  return cell_address(sx, sy);
}

char32_t& character_at(std::uint8_t sx, std::uint8_t sy) {
  return cell_characters[static_cast<std::size_t>(sy) * columns + sx];
}

void put_cell(std::uint8_t sx, std::uint8_t sy, std::uint8_t c, std::uint8_t attr) {
  std::uint8_t* p = cell(sx, sy);
  p[0] = c;
  p[1] = attr;
  if (c == 0) character_at(sx, sy) = 0;
}

void fill_row(std::uint8_t sy, std::uint8_t x1, std::uint8_t x2, std::uint8_t attr) {
  for (int sx = x1; sx <= x2; ++sx) put_cell(static_cast<std::uint8_t>(sx), sy, ' ', attr);
}

// Every cursor change goes through here so that line output can follow it.
void move_cursor(std::uint8_t sx, std::uint8_t sy) {
  if (!full_screen_on && (sx != cursor_x || sy != cursor_y))
    current_device->line_move(sx - cursor_x, sy - cursor_y);
  cursor_x = sx;
  cursor_y = sy;
}

void scroll_window_up() {
  const std::size_t width = static_cast<std::size_t>(max_x() - min_x() + 1) * 2;
  for (int sy = min_y(); sy < max_y(); ++sy) {
    const auto row = static_cast<std::uint8_t>(sy);
    std::memmove(cell(min_x(), row), cell(min_x(), static_cast<std::uint8_t>(row + 1)), width);
    std::copy_n(&character_at(min_x(), static_cast<std::uint8_t>(row + 1)), width / 2,
                &character_at(min_x(), row));
  }
  fill_row(max_y(), min_x(), max_x(), text_attr);
}

void emit_run(const std::uint8_t* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    put_cell(static_cast<std::uint8_t>(cursor_x + i), cursor_y, text[i], text_attr);
  if (!full_screen_on) current_device->line_text(Bytes(text, n), text_attr);
  cursor_x = static_cast<std::uint8_t>(cursor_x + n);
}

}  // namespace

namespace console_model {

// Line end within the model: column 1, next row, scrolling at the bottom.
void new_line() {
  if (!full_screen_on) current_device->line_end();
  cursor_x = min_x();
  if (cursor_y < max_y()) {
    ++cursor_y;
  } else {
    scroll_window_up();
  }
}

void put_text(Bytes text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const std::size_t room = static_cast<std::size_t>(max_x() - cursor_x + 1);
    const std::size_t n = std::min(room, text.size() - done);
    emit_run(text.data() + done, n);
    done += n;
    if (n == room) {
      cursor_x = max_x();
      new_line();
    }
  }
}

}  // namespace console_model

namespace {

// A character the PC lacks, in one cell or, two columns wide, in two: the second holds
// the mark of its right half. A wide character never stands split at the window's edge.
void put_character(char32_t c, int width = 1) {
  if (width == 2 && cursor_x == max_x()) new_line();
  for (int half = 0; half < width; ++half) {
    const char32_t shown = half == 0 ? c : wide_tail;
    put_cell(cursor_x, cursor_y, 0, text_attr);
    character_at(cursor_x, cursor_y) = width == 2 && half == 0 ? c | wide_character : shown;
    if (!full_screen_on) current_device->line_character(shown, text_attr);
    if (cursor_x == max_x()) {
      new_line();
    } else {
      ++cursor_x;
    }
  }
}

// The columns a character of a name takes: 1 or 2 for one that is printable, 0 for a
// control or format character (which could move or reorder what the terminal shows).
int shown_width(utf8proc_int32_t c) {
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return 0;
    default: {
      const int width = utf8proc_charwidth(c);
      return width == 1 || width == 2 ? width : 0;
    }
  }
}

// A character in UTF-8 that `text` begins with and that the terminal shows, with its
// width; its length is 0 when there is none.
struct ShownCharacter {
  std::size_t length = 0;
  char32_t code = 0;
  int width = 0;
};

ShownCharacter shown_character(Bytes text) {
  if (text[0] < 0x80) return {};
  utf8proc_int32_t code = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(text.data(), static_cast<utf8proc_ssize_t>(text.size()), &code);
  if (n <= 1) return {};
  const int width = shown_width(code);
  if (width == 0) return {};
  return {static_cast<std::size_t>(n), static_cast<char32_t>(code), width};
}

void put_name_cell(Bytes piece) {
  if (piece.empty()) return;  // the right half of a wide character, written with it
  const ShownCharacter shown = piece.size() == 1 ? ShownCharacter{} : shown_character(piece);
  if (shown.length != piece.size()) {
    put_text(piece);
    return;
  }
  const std::uint8_t code = shown.width == 1 ? code_of_character(shown.code) : 0;
  if (code != 0) {
    put_text(Bytes(&code, 1));
  } else {
    put_character(shown.code, shown.width);
  }
}

constexpr char32_t ellipsis = 0x2026;

void reset_screen(std::uint8_t mode, std::uint8_t screen_rows_count) {
  bios_mode = mode;
  columns = mode <= 1 ? 40 : 80;
  rows = screen_rows_count;
  window_min = 0;
  window_max = corner(static_cast<std::uint8_t>(columns - 1), static_cast<std::uint8_t>(rows - 1));
  const std::uint16_t blank = static_cast<std::uint16_t>(' ' | (startup_attr << 8));
  std::uint8_t* mem = video_memory(video_segment());
  for (std::size_t i = 0; i < static_cast<std::size_t>(columns) * rows; ++i) {
    mem[2 * i] = static_cast<std::uint8_t>(blank & 0xFF);
    mem[2 * i + 1] = static_cast<std::uint8_t>(blank >> 8);
  }
  cell_characters.fill(0);
  snow_check = false;  // no CGA here
}

}  // namespace

void start_console() {
  const VideoStart start = current_device->video_start();
  startup_attr = static_cast<std::uint8_t>(start.attr_under_cursor & 0x7F);
  std::uint8_t mode = start.bios_mode;
  if (mode > 3 && mode != 7) mode = 3;
  const std::uint8_t start_rows = start.rows > 25 ? 50 : 25;
  reset_screen(mode, start_rows);
  last_mode = static_cast<std::uint16_t>(mode | (rows > 25 ? 0x100 : 0));
  text_attr = startup_attr;
  cursor_x = 0;
  cursor_y = static_cast<std::uint8_t>(rows - 1);  // as in a shell that has scrolled
  shape = start.cursor_shape;
  pending_scan = -1;
  full_screen_on = false;
  keep_in_view({});
  break_check = true;
  failure_path.report = report_failure;
  failure_path.end = end_program;
}

void set_text_mode(std::uint16_t mode) {
  std::uint8_t m = static_cast<std::uint8_t>(mode & 0xFF);
  if (m > 3 && m != 7) m = 3;
  const bool small_font = (mode & 0x100) != 0;
  reset_screen(m, small_font ? 50 : 25);
  last_mode = static_cast<std::uint16_t>(m | (small_font ? 0x100 : 0));
  text_attr = startup_attr;
  move_cursor(0, 0);
}

void set_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
  if (x1 < 1 || x1 > x2 || x2 > columns || y1 < 1 || y1 > y2 || y2 > rows) return;
  window_min = corner(static_cast<std::uint8_t>(x1 - 1), static_cast<std::uint8_t>(y1 - 1));
  window_max = corner(static_cast<std::uint8_t>(x2 - 1), static_cast<std::uint8_t>(y2 - 1));
  move_cursor(min_x(), min_y());
}

void clear_window() {
  check_break();
  for (int sy = min_y(); sy <= max_y(); ++sy)
    fill_row(static_cast<std::uint8_t>(sy), min_x(), max_x(), text_attr);
  move_cursor(min_x(), min_y());
}

void goto_xy(std::uint8_t x, std::uint8_t y) {
  const int sx = min_x() + x - 1;
  const int sy = min_y() + y - 1;
  if (x < 1 || y < 1 || sx > max_x() || sy > max_y()) return;
  move_cursor(static_cast<std::uint8_t>(sx), static_cast<std::uint8_t>(sy));
}

std::uint8_t where_x() {
  return static_cast<std::uint8_t>(cursor_x - min_x() + 1);
}
std::uint8_t where_y() {
  return static_cast<std::uint8_t>(cursor_y - min_y() + 1);
}

void set_foreground(std::uint8_t colour) {
  if (colour >= 16) colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  text_attr = static_cast<std::uint8_t>((text_attr & 0x70) | colour);
}

void set_background(std::uint8_t colour) {
  text_attr = static_cast<std::uint8_t>((text_attr & 0x8F) | ((colour & 7) << 4));
}

void write_text(Bytes text) {
  check_break();
  put_text(text);
}

void write_text(std::string_view text) {
  write_text(bytes_of(text));
}

void write_char(std::uint8_t c) {
  check_break();
  put_text(Bytes(&c, 1));
}

void write_char_at(std::uint8_t x, std::uint8_t c) {
  const int sx = min_x() + x - 1;
  // At the window's right edge the character wraps the line: the general path does it.
  if (x < 1 || sx >= max_x()) {
    goto_xy(x, where_y());
    return write_char(c);
  }
  move_cursor(static_cast<std::uint8_t>(sx), cursor_y);
  check_break();
  put_cell(cursor_x, cursor_y, c, text_attr);
  if (!full_screen_on) current_device->line_text(Bytes(&c, 1), text_attr);
  ++cursor_x;
}

std::vector<Bytes> name_cells(Bytes name) {
  std::vector<Bytes> cells;
  const bool unicode = current_device->shows_unicode();
  while (!name.empty()) {
    const ShownCharacter shown = unicode ? shown_character(name) : ShownCharacter{};
    const std::size_t n = std::max<std::size_t>(shown.length, 1);
    cells.push_back(name.first(n));
    if (shown.width == 2) cells.push_back(name.subspan(n, 0));
    name = name.subspan(n);
  }
  return cells;
}

std::string shown_name(Bytes name) {
  std::string shown(reinterpret_cast<const char*>(name.data()), name.size());
  if (!current_device->shows_unicode()) return shown;
  utf8proc_uint8_t* composed = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(name.data(), static_cast<utf8proc_ssize_t>(name.size()), &composed,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n >= 0) shown.assign(reinterpret_cast<const char*>(composed), static_cast<std::size_t>(n));
  std::free(composed);
  return shown;
}

void write_name(Bytes name) {
  check_break();
  const std::string shown = shown_name(name);
  for (const Bytes piece : name_cells(bytes_of(shown))) put_name_cell(piece);
}

std::size_t ellipsis_cells() {
  return current_device->shows_unicode() ? 1 : 3;
}

void write_ellipsis() {
  check_break();
  if (current_device->shows_unicode()) {
    put_character(ellipsis);
  } else {
    put_text(bytes_of("..."));
  }
}

void write_number(std::int64_t n) {
  write_text(std::to_string(n));
}

void write_line() {
  check_break();
  new_line();
}

void copy_to_error_output(Bytes line) {
  current_device->error_line(line);
}

std::uint8_t bios_video_mode() {
  return bios_mode;
}
std::uint8_t bios_columns() {
  return columns;
}
std::uint8_t screen_rows() {
  return rows;
}

std::uint8_t* video_memory(std::uint16_t segment) {
  return segment == mono_segment ? mono_memory.data() : colour_memory.data();
}

std::uint16_t video_segment() {
  return bios_mode == 7 ? mono_segment : colour_segment;
}

std::uint8_t* cell_address(std::uint8_t sx, std::uint8_t sy) {
  return video_memory(video_segment()) + (static_cast<std::size_t>(sy) * columns + sx) * 2;
}

std::uint8_t cell_char(std::uint8_t sx, std::uint8_t sy) {
  return cell(sx, sy)[0];
}
std::uint8_t cell_attr(std::uint8_t sx, std::uint8_t sy) {
  return cell(sx, sy)[1];
}

}  // namespace rewrap::platform
