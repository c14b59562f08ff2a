#pragma once
// Colours with the monochrome mapping, the cursor shape and the screen mode.

#include <cstdint>

#include "platform/short_string.hpp"

namespace rewrap::screen {

extern std::uint16_t saved_cursor_shape;
extern bool sound_enabled;
extern bool click_enabled;

void init_screen_toolkit();
void init_screen_mode();
std::uint16_t read_cursor_shape();
void set_cursor_shape(std::uint16_t shape);
void restore_cursor();
void hide_cursor();
void set_fore_colour(std::uint8_t colour);
void set_back_colour(std::uint8_t colour);
void set_colours(std::uint8_t fore, std::uint8_t back);
void write_centred(platform::Bytes s);

}  // namespace rewrap::screen
