#pragma once
// Colours with the monochrome mapping, the cursor shape and the screen mode.

#include <cstdint>

#include "reflow/short_string.hpp"

namespace rewrap::screen {

// The console's `last_mode` of the monochrome text mode; set on a colour display too, it
// turns every colour into its monochrome one while the mode itself stays.
inline constexpr std::uint16_t monochrome_mode = 7;

// The PC's sixteen colours; from 8 on the bright ones. Blinking adds 128.
namespace colour {
inline constexpr std::uint8_t black = 0;
inline constexpr std::uint8_t blue = 1;
inline constexpr std::uint8_t green = 2;
inline constexpr std::uint8_t cyan = 3;
inline constexpr std::uint8_t red = 4;
inline constexpr std::uint8_t magenta = 5;
inline constexpr std::uint8_t brown = 6;
inline constexpr std::uint8_t light_grey = 7;
inline constexpr std::uint8_t dark_grey = 8;
inline constexpr std::uint8_t light_blue = 9;
inline constexpr std::uint8_t light_green = 10;
inline constexpr std::uint8_t light_cyan = 11;
inline constexpr std::uint8_t light_red = 12;
inline constexpr std::uint8_t light_magenta = 13;
inline constexpr std::uint8_t yellow = 14;
inline constexpr std::uint8_t white = 15;
}  // namespace colour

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
void write_centred(reflow::Bytes s);

}  // namespace rewrap::screen
