#include "reflow/run.hpp"

#include <string>

#include "cmdline/switches.hpp"
#include "platform/console/system.hpp"
#include "platform/files/in_place.hpp"
#include "reflow/backup.hpp"
#include "reflow/kind_of_text.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

void backup_and_reflow() {
  const platform::HostName& input = cmdline::found_input;
  platform::open_input(input_file, input);
  const TextKind kind = kind_of_text(input_file, input);
  const BackupChoice backup = backup_choice_in_run(input);
  if (!backup.usable) platform::runtime_error(platform::error_access_denied, "erase_file");
  if (backup.another_users)
    platform::runtime_error_in_the_way(platform::error_access_denied, "erase_file",
                                       platform::shown_path(backup.name));
  platform::choose_backup(backup.name);
  shown_input_path = std::string_view(platform::shown_path(input.name));
  backup_path = std::string_view(platform::shown_path(backup.name));
  reflow_file(kind);
}

}  // namespace rewrap::reflow
