#pragma once
// Backup naming: the name the input moves to, next to it.

#include <string>

#include "platform/files/dos_names.hpp"
#include "platform/files/short_string.hpp"

namespace rewrap::reflow {

// The files' host spellings, as the user finds them in the folder.
extern platform::ShortString<255> backup_path;
extern platform::ShortString<255> shown_input_path;

// The backup's name for an input's host name, in the same folder.
std::string backup_name_for(const std::string& input_name);
// The backup extension in the case of the name: NOTES.TXT gets .BAK, notes.txt and
// Notes.txt get .bak.
std::string backup_extension_for(const std::string& name);

// Before the run, changing nothing: the shown name of the old backup that the input's run
// will erase, or empty when there is none.
std::string old_backup_to_replace(const platform::HostName& input);

}  // namespace rewrap::reflow
