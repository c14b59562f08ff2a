#pragma once
// The PC text console, emulated: a screen of character cells with a window, a cursor
// and an attribute, and the runtime's console operations over it. Coordinates are
// 1-based and window-relative unless said otherwise.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/device.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

// Console state. Columns in the low byte, rows in the high byte, 0-based.
extern std::uint8_t text_attr;
extern std::uint16_t window_min;
extern std::uint16_t window_max;
extern std::uint16_t last_mode;
extern bool break_check;
extern bool snow_check;

// A window corner packed as the console state holds it.
constexpr std::uint16_t corner(std::uint8_t column, std::uint8_t row) {
  return static_cast<std::uint16_t>((row << 8) | column);
}
constexpr std::uint8_t corner_column(std::uint16_t corner) {
  return static_cast<std::uint8_t>(corner & 0xFF);
}
constexpr std::uint8_t corner_row(std::uint16_t corner) {
  return static_cast<std::uint8_t>(corner >> 8);
}

// The runtime and console services start: learns the mode and the start-up attribute.
void start_console();

void set_text_mode(std::uint16_t mode);
void set_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2);
void clear_window();
void goto_xy(std::uint8_t x, std::uint8_t y);
std::uint8_t where_x();
std::uint8_t where_y();
void set_foreground(std::uint8_t colour);
void set_background(std::uint8_t colour);

void write_text(reflow::Bytes text);
void write_text(std::string_view text);
void write_char(std::uint8_t c);
// goto_xy(x, where_y()) and then write_char(c), for one cell redrawn again and again:
// the same cell, cursor and device calls, straight.
void write_char_at(std::uint8_t x, std::uint8_t c);
void write_number(std::int64_t n);
void write_line();
// The line just written is an error line: standard error gets it too when the output
// does not reach a terminal.
void copy_to_error_output(reflow::Bytes line);

// File names as the terminal shows them. Where it shows Unicode, a character in UTF-8
// that is printable takes one cell, or two when it is two columns wide (its right half
// an empty piece); every other byte takes a cell of its own and shows as its PC glyph,
// so no byte of a name reaches the terminal raw.
std::vector<reflow::Bytes> name_cells(reflow::Bytes name);  // the bytes of each cell
// A name as it is shown: where the terminal shows Unicode and the name is valid UTF-8,
// composed (NFC), so that a name written decomposed (e and U+0301) shows as it reads;
// otherwise its bytes. The entry on disk keeps its bytes.
std::string shown_name(reflow::Bytes name);
void write_name(reflow::Bytes name);  // shown_name, in its cells
// The mark of a shortened name: one cell, or three where the terminal shows no Unicode.
std::size_t ellipsis_cells();
void write_ellipsis();

std::uint8_t read_key();  // 0 and then the scan code for an extended key
// Shows the screen, then drops the keys typed ahead on a terminal: only a key typed
// after what is shown asks for it counts.
void discard_typed_keys();

void delay_ms(std::uint32_t ms);
void sound_on(std::uint16_t hz);
void sound_off();

// Cursor shape: the raw BIOS value, start scan line high, end scan line low.
std::uint16_t cursor_shape();
void set_cursor_shape(std::uint16_t shape);
inline constexpr std::uint16_t hidden_cursor = 0x2000;

// The cell-buffer interface that stands in for video memory and the BIOS data area.
inline constexpr std::uint16_t mono_segment = 0xB000;
inline constexpr std::uint16_t colour_segment = 0xB800;
inline constexpr std::size_t video_memory_size = 0x8000;
std::uint8_t bios_video_mode();  // the byte at 0040:0049
std::uint8_t bios_columns();     // the low byte of 0040:004A
std::uint8_t screen_rows();
std::uint8_t* video_memory(std::uint16_t segment);  // video_memory_size bytes
std::uint16_t video_segment();                      // the segment the BIOS mode byte selects

// Screen cells by 0-based screen position, for the renderers and the tests. The
// address is in the video memory that the BIOS mode byte selects: forced monochrome
// colours on a colour display still live at B800h.
std::uint8_t* cell_address(std::uint8_t sx, std::uint8_t sy);
std::uint8_t cell_char(std::uint8_t sx, std::uint8_t sy);
std::uint8_t cell_attr(std::uint8_t sx, std::uint8_t sy);

// While windows are open the device shows the whole cell screen.
void set_full_screen(bool on);
bool full_screen();
// What a terminal too small for the screen keeps in view besides the cursor's row: screen
// rows (bit n: row n, 0-based), and of them those whose text between two screen columns
// stays in view across.
struct KeptInView {
  std::uint64_t rows = 0;
  std::uint64_t fitted = 0;
  std::uint8_t first_column = 0;
  std::uint8_t last_column = 0;
};
void keep_in_view(const KeptInView& rows);
KeptInView kept_in_view();
void present();  // shows what changed; done before every wait and at the end

}  // namespace rewrap::platform
