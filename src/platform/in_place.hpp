#pragma once
// The rewrite of one file in place: the input is held open and locked, moved to its
// backup name, and the new text goes into a file created under the input's own name.
// Every step works on exact host names relative to the input's folder, opened once, so
// a name swapped for a link in the middle of the run cannot redirect it. Until the new
// file is complete and on the disk, a failure or a terminating signal gives the file
// back: the partial new file is removed and the backup moved back to the input's name.
// All operations are checked: a failure is a runtime error.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.hpp"

namespace rewrap::platform {

// The first bytes of a file in a folder, read before the run begins, changing nothing:
// how many were read into `into`, 0 when it is no regular file or cannot be read.
std::size_t read_start_of(const std::string& folder, const std::string& name,
                          std::span<std::uint8_t> into);

// Before the run, changing nothing: whether an entry `other` exists beside the file
// `name` in a folder, and whether it leads to that same file.
struct EntryBeside {
  bool exists = false;
  bool is_the_file = false;
};
EntryBeside look_beside(const std::string& folder, const std::string& name, std::string_view other);

// Opens the input for reading: a regular file, or a link to one, that no other run
// holds, in a folder where a new file can be created. Nothing is changed yet.
void open_input(TextFile& input, const std::string& folder, const std::string& name);

// Whether an entry of that name exists in the input's folder, and whether it is the
// input itself under another name (a hard link, or a link that leads to it).
bool entry_exists(std::string_view name);
bool is_the_input(std::string_view name);

// An old backup is erased unless it is a directory, read-only, or held by another run.
void erase_old_backup(std::string_view name);

// The input's entry moves to the backup name, never replacing one.
void move_input_to_backup(std::string_view backup_name);

// The new file under the input's name: created, never an existing entry, with the
// original's owner and group where the process may and its permission bits but set-id.
void create_output(TextFile& output);

// The new file is flushed, on the disk and closed: from here on nothing is given back.
void finish_output(TextFile& output);

// A run that cannot finish gives the file back; then nothing more is to be done.
void give_back_unfinished();

// The host spellings of the files, for the user to read: folder, then name.
std::string shown_path(std::string_view name);
std::string shown_path_in(const std::string& folder, std::string_view name);

}  // namespace rewrap::platform
