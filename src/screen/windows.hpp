#pragma once
// The stack of framed windows drawn straight into the screen cells.

#include <array>
#include <cstdint>

#include "platform/short_string.hpp"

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

extern WindowRecord* window_stack;

}  // namespace rewrap::screen
