#pragma once
// What the file system or the folder's rules would refuse once the run begins to change
// names, asked before the title page, so that it is a plain sentence instead of a
// runtime error after all the work. Nothing is changed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_names.hpp"

namespace rewrap::platform {

enum class ChangeRefused : std::uint8_t {
  none,
  immutable,           // the file may be neither changed, renamed nor removed
  append_only,         // it may only grow
  folder_immutable,    // its folder takes no change of a name
  folder_append_only,  // its folder takes new names, but removes or renames none
  mount_point,         // something is mounted on it: it cannot be renamed
  name_too_long,       // a name the run needs is longer than the folder's file system takes
  strangers_file,      // another user's, in a folder where only its owner may replace it
};

struct ChangeRefusal {
  ChangeRefused reason = ChangeRefused::none;
  std::string name;  // the entry refused: the input, its old backup, or a name the run needs
};

// For the file looked at (held, in its folder held): the file itself, its folder, and the
// names the run gives entries there (`names`: its backup, its hidden names).
ChangeRefusal refusal_of_change(const HostName& file, const std::vector<std::string>& names);

// For an old backup the run would replace.
ChangeRefusal refusal_of_replacing(const HostName& file, const std::string& old_backup);

}  // namespace rewrap::platform
