#pragma once
// Looks before a run: what a word of the command line names on the host, and what would
// stop a named file from being reflowed. Nothing is changed, nothing is read.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/dos_names.hpp"
#include "platform/files/file_identity.hpp"
#include "platform/files/old_backup.hpp"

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
  writer,       // another program holds it open for writing
  no_proc,      // no safe way to open it: the process's view of its descriptors is missing
};
// Opens and holds the file's folder when it holds none yet, and the file its name leads
// to, open for reading with a read lease where it can have one: the run reads that one.
// A look again at a file held checks the lease only.
InputCheck check_input(HostName& file);

// A folder as a handle for the names in it, each link on the way followed only for the
// one who made it or for the owner of what it leads to; -1 with errno, EACCES with
// `stranger_link` set for a link that rule refuses.
int open_folder_by_rule(const std::string& path, bool* stranger_link = nullptr);

// The first bytes of a file in a folder, read before the run begins, changing nothing:
// how many were read into `into`, 0 when it is no regular file or cannot be read.
std::size_t read_start_of(const HostName& file, std::span<std::uint8_t> into);

// Before the run, changing nothing: whether an entry `other` exists beside the entry
// `name` in a folder, whether it is that entry under a second name (a hard link), and
// whether it leads to the same file (a link, or a hard link of the file a link leads to).
struct EntryBeside {
  bool exists = false;
  bool is_the_entry = false;
  bool leads_to_the_file = false;
  bool another_users = false;  // in a folder where only an entry's owner may replace it
};

// In a sticky folder, whether an entry belongs to neither the folder's owner nor the
// run's user: the user, or for root the owner of the file the run is on, whose own run
// could not replace it.
bool another_users_entry(int folder, const struct stat& entry, uid_t file_owner);
EntryBeside look_beside(const HostName& input, std::string_view other);

// Where the input's name is missing: what a stopped run may have left under the names it
// uses, each a regular file (the hidden ones this user's): the original under `backup`,
// the new text under `new_text`, an old backup set aside under `aside`.
struct LeftByARun {
  bool backup = false;
  bool new_text = false;
  bool aside = false;
};
LeftByARun left_by_a_stopped_run(const HostName& input, std::string_view new_text,
                                 std::string_view backup, std::string_view aside);

// The file's folder as a handle of the caller's own: the one held since the look before
// the title page, or, where none was, opened under the link rule; -1 when it cannot be.
int try_open_folder(const HostName& file);

// What keeps an old backup in a folder from being replaced, as the run would find it.
BackupCheck check_old_backup(const HostName& input, const std::string& name);

// The path of a file's folder for the user to read: as named, unless that path leads
// elsewhere by now (the folder was moved while the page waited); then where the folder
// `folder` (its handle) is.
std::string folder_path_now(const HostName& file, int folder);

// Which file a path leads to, links followed; all zeros when it cannot be looked at.
FileIdentity identity_of_path(const std::string& path);
// The folder a found name's directory is, through the handle it holds.
FileIdentity identity_of_folder(const HostName& file);

}  // namespace rewrap::platform
