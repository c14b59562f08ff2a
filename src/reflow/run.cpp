#include "reflow/run.hpp"

#include <string>

#include "cmdline/switches.hpp"
#include "platform/console/system.hpp"
#include "platform/files/in_place.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

void backup_and_reflow() {
  const platform::HostName& input = cmdline::found_input;
  platform::open_input(input_file, input.directory, input.name);
  text_kind = kind_of_text(input);
  std::string backup = backup_name_for(input.name);
  // A backup name that leads to the input another way (a link to it, or the link the
  // input is) is no old backup.
  if (!platform::may_be_backup(backup)) backup = input.name + backup_extension_for(input.name);
  if (!platform::may_be_backup(backup))
    platform::runtime_error(platform::error_access_denied, "erase_file");
  platform::choose_backup(backup);
  shown_input_path = std::string_view(platform::shown_path(input.name));
  backup_path = std::string_view(platform::shown_path(backup));
  reflow_file();
}

}  // namespace rewrap::reflow
