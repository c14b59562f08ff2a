#include "reflow/backup.hpp"

#include <algorithm>
#include <cstdint>

#include "messages/messages.hpp"
#include "platform/files/ascii.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/in_place.hpp"

namespace rewrap::reflow {

platform::ShortString<255> backup_path;
platform::ShortString<255> shown_input_path;

namespace {

bool is_upper(char c) {
  return platform::is_ascii_upper(static_cast<std::uint8_t>(c));
}
bool is_lower(char c) {
  return platform::is_ascii_lower(static_cast<std::uint8_t>(c));
}
char lower(char c) {
  return static_cast<char>(platform::ascii_lower(static_cast<std::uint8_t>(c)));
}

// The extension starts at the last dot; a dot that begins the name starts none, so
// chapter.1.txt and chapter.2.txt keep backups of their own.
std::string base_name_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string backup_extension_for(const std::string& name) {
  std::string extension = messages::MSG_BACKUP_EXT.str();
  const bool upper_name = std::any_of(name.begin(), name.end(), is_upper) &&
                          std::none_of(name.begin(), name.end(), is_lower);
  if (!upper_name) std::transform(extension.begin(), extension.end(), extension.begin(), lower);
  return extension;
}

std::string backup_name_for(const std::string& input_name) {
  const std::string extension = backup_extension_for(input_name);
  const std::string backup = base_name_of(input_name) + extension;
  // An input that already carries the backup extension would be erased as its own old
  // backup: its backup takes the extension once more (notes.bak becomes notes.bak.bak).
  if (platform::same_dos_name(backup, input_name)) return input_name + extension;
  return backup;
}

std::string old_backup_to_replace(const platform::HostName& input) {
  // The same choice of name as the run makes: a name that leads to the input another way
  // is no backup, and a second name of the input's own entry is a backup already.
  std::string backup = backup_name_for(input.name);
  platform::EntryBeside look = platform::look_beside(input.directory, input.name, backup);
  if (look.leads_to_the_file && !look.is_the_entry) {
    backup = input.name + backup_extension_for(input.name);
    look = platform::look_beside(input.directory, input.name, backup);
  }
  if (!look.exists || look.is_the_entry || look.leads_to_the_file) return {};
  return platform::shown_path_in(input.directory, backup);
}

}  // namespace rewrap::reflow
