#include "reflow/summary.hpp"

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/files/in_place.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"
#include "screen/colours.hpp"
#include "screen/exits.hpp"

namespace rewrap::reflow {

void show_summary() {
  using namespace messages;
  const Bytes input_path = shown_input_path;
  screen::set_fore_colour(screen::colour::light_green);
  if (platform::input_unchanged()) {
    platform::write_char(' ');
    platform::write_name(input_path);
    platform::write_text(MSG_ALREADY_FITS);
    platform::write_line();
    return screen::end_on_prompt_row();
  }
  platform::write_text(MSG_SUMMARY_1);
  platform::write_name(input_path);
  platform::write_text(MSG_SUMMARY_2);
  platform::write_name(backup_path);
  platform::write_line();
  platform::write_char(' ');
  platform::write_number(lines_read);
  platform::write_text(MSG_SUMMARY_3);
  platform::write_name(backup_path);
  platform::write_line();
  platform::write_char(' ');
  platform::write_number(lines_written);
  platform::write_text(MSG_SUMMARY_4);
  platform::write_name(input_path);
  platform::write_line();
  if (platform::old_backup_replaced()) {
    platform::write_text(MSG_SUMMARY_REPLACED_1);
    platform::write_name(backup_path);
    platform::write_text(MSG_SUMMARY_REPLACED_2);
    platform::write_line();
  }
  if (platform::folder_unsynced()) {
    platform::write_text(MSG_FOLDER_UNSYNCED);
    platform::copy_to_error_output(MSG_FOLDER_UNSYNCED);
    platform::write_line();
  }
  screen::end_on_prompt_row();
}

}  // namespace rewrap::reflow
