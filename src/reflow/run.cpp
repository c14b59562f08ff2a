#include "reflow/run.hpp"

#include <cstdint>
#include <string>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/console/system.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/io_errors.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

namespace {
constexpr std::uint8_t refused_status = 1;  // as a file refused before the title page
}  // namespace

void backup_and_reflow() {
  const platform::HostName& input = cmdline::found_input;
  platform::open_input(input_file, input);
  text_kind = kind_of_text(input);
  // Looked at again when its turn comes: a file that is no text by now is left as it is,
  // as before the title page.
  if (text_kind.not_text)
    platform::run_stopped(refused_status,
                          platform::shown_path(input.name) + messages::MSG_NOT_TEXT.str());
  const BackupChoice backup = backup_choice_in_run(input);
  if (!backup.usable) platform::runtime_error(platform::error_access_denied, "erase_file");
  if (backup.another_users)
    platform::runtime_error_in_the_way(platform::error_access_denied, "erase_file",
                                       platform::shown_path(backup.name));
  platform::choose_backup(backup.name);
  shown_input_path = std::string_view(platform::shown_path(input.name));
  backup_path = std::string_view(platform::shown_path(backup.name));
  reflow_file();
}

}  // namespace rewrap::reflow
