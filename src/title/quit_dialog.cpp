#include "title/quit_dialog.hpp"

#include <cstdint>

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "screen/colours.hpp"
#include "screen/popups.hpp"
#include "screen/windows.hpp"

namespace rewrap::title {

namespace {

// Bit n stands for the 0-based row n, so bits 14 to 20 are set.
constexpr std::uint64_t dialog_rows = std::uint64_t{0x7F} << 14;  // screen rows 15 to 21

void write_question() {
  using namespace messages;
  platform::write_line();
  const std::uint8_t dialog_attr = platform::text_attr;
  screen::set_fore_colour(screen::colour::white);
  platform::write_text(MSG_QUIT_1);
  platform::write_line();
  platform::text_attr = dialog_attr;
  platform::write_text(MSG_QUIT_2);
  platform::write_line();
  platform::write_text(MSG_QUIT_3);
}

}  // namespace

bool confirm_quit() {
  screen::restore_cursor();
  screen::open_popup(22, 15, 38, 7, screen::popup_style_dialog, {}, screen::cue_kind::chirp_low);
  write_question();
  // In a terminal too small for the page the whole dialog stays in view.
  const platform::KeptInView page = platform::kept_in_view();
  platform::keep_in_view({page.rows | dialog_rows, dialog_rows, 21, 58});
  platform::discard_typed_keys();
  std::uint8_t key = platform::read_key();
  // An extended key arrives as 0 and a second code; reading both leaves nothing behind for the
  // next read.
  if (key == 0) key = platform::read_key();
  platform::keep_in_view(page);
  screen::close_window();
  return key == platform::key_esc;
}

}  // namespace rewrap::title
