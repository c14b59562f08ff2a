#include "reflow/run.hpp"

#include <string>

#include "cmdline/switches.hpp"
#include "platform/in_place.hpp"
#include "platform/system.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

void backup_and_reflow() {
  const platform::HostName& input = cmdline::found_input;
  platform::open_input(input_file, input.directory, input.name);
  text_kind = kind_of_text(input);
  std::string backup = backup_name_for(input.name);
  // A backup name that leads to the input itself (a link, a hard link) is no old backup.
  if (platform::is_the_input(backup)) backup = input.name + backup_extension_for(input.name);
  if (platform::is_the_input(backup))
    platform::runtime_error(platform::error_access_denied, "erase_file");
  if (platform::entry_exists(backup)) platform::erase_old_backup(backup);
  platform::move_input_to_backup(backup);
  shown_input_path = std::string_view(platform::shown_path(input.name));
  backup_path = std::string_view(platform::shown_path(backup));
  reflow_file();
}

}  // namespace rewrap::reflow
