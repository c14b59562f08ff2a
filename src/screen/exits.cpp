#include "screen/exits.hpp"

#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "screen/colours.hpp"

namespace rewrap::screen {

std::uint8_t saved_text_attr;

void end_on_prompt_row() {
  platform::text_attr = saved_text_attr;
  platform::write_char(' ');
  platform::write_line();
  // One row up undoes the line end, also when that scrolled the screen.
  platform::goto_xy(platform::where_x(), static_cast<std::uint8_t>(platform::where_y() - 1));
}

namespace {

[[noreturn]] void orderly_exit(std::uint8_t code) {
  restore_cursor();
  end_on_prompt_row();
  platform::halt(code);
}

}  // namespace

void normal_exit() {
  orderly_exit(0);
}
void error_exit() {
  orderly_exit(1);
}

}  // namespace rewrap::screen
