#pragma once
// Looks before a run: what a word of the command line names on the host, and what would
// stop a named file from being reflowed. Nothing is changed, nothing is read.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/dos_names.hpp"

namespace rewrap::platform {

// The entry under a host path as the shell gives it (relative, absolute, any length);
// error_file_not_found when there is none. Links are not followed: a link is an entry.
HostName find_host_path(std::string_view path);

// What stands in the way of a run on a found entry, in the order it is looked at.
enum class InputCheck : std::uint8_t {
  fine,
  missing,      // a link that leads nowhere, or gone since it was found
  folder,       // a folder, or a link to one
  not_regular,  // a FIFO, a device, a socket, or a link to one
  unreadable,   // a file that this user cannot open for reading
  held,         // a file that another run holds: it is being reflowed
  no_new_file,  // its folder takes no new entry (permissions, a read-only file system)
};
InputCheck check_input(const HostName& file);

// What keeps an old backup in a folder from being replaced, as the run would find it.
enum class BackupCheck : std::uint8_t {
  fine,       // none there, or one the run may replace
  folder,     // a folder of that name
  read_only,  // a file without write permission for its owner
  held,       // the original of a run in progress
};
BackupCheck check_old_backup(const std::string& folder, const std::string& name);

// Which file a path leads to, links followed; all zeros when it cannot be looked at.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};
FileIdentity identity_of_path(const std::string& path);

}  // namespace rewrap::platform
