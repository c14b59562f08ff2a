#include "screen/colours.hpp"

#include "platform/console/console.hpp"
#include "screen/windows.hpp"

namespace rewrap::screen {

std::uint16_t saved_cursor_shape;
bool sound_enabled;
bool click_enabled;

namespace {

bool monochrome() {
  return platform::last_mode == monochrome_mode;
}

// Colours 7 and 15 pass unchanged and the rest below 15 become 7, so yellow (14) turns into 7; the
// blinking 142 becomes 143.
std::uint8_t mono_foreground(std::uint8_t colour) {
  if (colour <= 6 || (colour >= 8 && colour <= 14)) return 7;
  if (colour == 128) return 135;
  if ((colour >= 129 && colour <= 134) || (colour >= 137 && colour <= 142)) return 143;
  return colour;
}

}  // namespace

void init_screen_toolkit() {
  saved_cursor_shape = read_cursor_shape();
  sound_enabled = false;
  click_enabled = false;
}

void init_screen_mode() {
  platform::break_check = false;
  switch (platform::last_mode) {
    case 0:
      platform::set_text_mode(2);
      break;
    case 1:
    case 256:
      platform::set_text_mode(3);
      break;
    default:
      break;
  }
  // Only forgets the records, so the next open_window counts as the first.
  window_stack = nullptr;
}

std::uint16_t read_cursor_shape() {
  return platform::cursor_shape();
}
void set_cursor_shape(std::uint16_t shape) {
  platform::set_cursor_shape(shape);
}
void restore_cursor() {
  set_cursor_shape(saved_cursor_shape);
}
void hide_cursor() {
  set_cursor_shape(platform::hidden_cursor);
}

void set_fore_colour(std::uint8_t colour) {
  platform::set_foreground(monochrome() ? mono_foreground(colour) : colour);
}

void set_back_colour(std::uint8_t colour) {
  if (monochrome()) {
    // Only light grey survives as a background; blue, for one, becomes black.
    platform::set_background(colour == 7 ? 7 : 0);
  } else {
    platform::set_background(colour);
  }
}

void set_colours(std::uint8_t fore, std::uint8_t back) {
  set_fore_colour(fore);
  set_back_colour(back);
}

void write_centred(reflow::Bytes s) {
  const auto width = static_cast<std::uint16_t>(platform::corner_column(platform::window_max) -
                                                platform::corner_column(platform::window_min) + 1);
  const auto length = static_cast<std::uint16_t>(s.size());
  // An over-long text wraps the column out of the window, and goto_xy then ignores it.
  const auto column =
      static_cast<std::uint16_t>(static_cast<std::uint16_t>(width - length) / 2 + 1);
  platform::goto_xy(static_cast<std::uint8_t>(column), platform::where_y());
  platform::write_text(s);
}

}  // namespace rewrap::screen
