#pragma once
// The rewrite of one file in place, in an order that keeps the whole text under the
// input's name at every instant: the new text is written into a file that has no name
// yet (or a hidden name of the run's own), synced, and only then do the names change.
// The original gets the backup's name as a second name, and the new file takes the
// input's name in one atomic rename. Every step works on exact host names relative to
// the input's folder, opened once, so a name swapped for a link in the middle of the run
// cannot redirect it. Until the new file stands under the input's name, a failure or a
// terminating signal gives the folder back as it was. All operations are checked: a
// failure is a runtime error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files/dos_names.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/files.hpp"

namespace rewrap::platform {

// Opens the input for reading: a regular file, or a link to one that its follower or
// the file's owner made, that no other run holds, in a folder where a new file can be
// created. A new file that an earlier run left behind is removed; nothing else changes.
// The folder is the one the name held since the look before the title page, and the file
// opened must be the one looked at then.
void open_input(TextFile& input, const HostName& file);

// The same look in the run, through the folder it holds, against the input it has open.
EntryBeside look_beside_input(std::string_view other);

// The backup's name for this run. An old backup under it is replaced once the new one
// stands, unless it is a directory, read-only, or held by another run (the run stops
// here). An old backup that an earlier run set aside goes back, or goes once the
// backup it made way for stands.
void choose_backup(std::string_view backup_name);

// The new file: unnamed where the file system allows, with the original's owner and
// group where the process may, its ACL and extended attributes, and its permission bits
// but set-id; never more access than the original gave.
void create_output(TextFile& output);

// The new file is flushed and on the disk; then the backup is made, the new file takes
// the input's name and the folder is synced: from here on nothing is given back.
void finish_output(TextFile& output);

// After finish_output: whether an old backup was there and the new one replaced it.
bool old_backup_replaced();
// After finish_output: whether the new text was the original byte for byte, so that
// nothing was changed; whether the names changed but the folder could not be synced, so
// that the change may not survive a power cut.
bool input_unchanged();
bool folder_unsynced();

// The host spelling of a file in the run's folder, for the user to read.
std::string shown_path(std::string_view name);

}  // namespace rewrap::platform
