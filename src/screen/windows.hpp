#pragma once
// The stack of framed windows drawn straight into the screen cells.

#include <array>
#include <cstdint>

#include "reflow/short_string.hpp"

namespace rewrap::screen {

struct WindowRecord {
  std::uint16_t old_min = 0;
  std::uint16_t old_max = 0;
  std::uint8_t old_x = 0;
  std::uint8_t old_y = 0;
  std::uint8_t old_attr = 0;
  std::uint8_t* title = nullptr;  // length byte, then the characters
  std::uint8_t title_attr = 0;
  std::uint8_t frame_attr = 0;
  std::uint8_t* cells = nullptr;
  std::uint16_t depth = 0;
  WindowRecord* above = nullptr;
  WindowRecord* below = nullptr;
};

using BoxChars = std::array<std::uint8_t, 8>;
inline constexpr BoxChars single_box{218, 196, 191, 179, 179, 192, 196, 217};
inline constexpr BoxChars double_box{201, 205, 187, 186, 186, 200, 205, 188};

inline constexpr std::size_t title_capacity = 63;

extern WindowRecord* window_stack;

// The rectangle is in 1-based screen coordinates, frame included.
void open_window(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2,
                 reflow::Bytes title, std::uint8_t title_attr, std::uint8_t frame_attr);
void close_window();
void redraw_top_frame(bool active);
void draw_frame(reflow::Bytes title, const BoxChars& box, std::uint8_t title_attr,
                std::uint8_t frame_attr);
void grow_window();

void save_console_state(WindowRecord& record);
void restore_console_state(const WindowRecord& record);

// Direct cell writes, window-relative and clipped to the current window.
void put_text_at(std::uint8_t x, std::uint8_t y, reflow::Bytes s, std::uint8_t attr);
void fill_cells(std::uint8_t x, std::uint8_t y, std::uint8_t count, std::uint8_t ch,
                std::uint8_t attr);

void save_window_cells(std::uint8_t* buffer);
void restore_window_cells(const std::uint8_t* buffer);
std::uint16_t window_cells_size();

}  // namespace rewrap::screen
