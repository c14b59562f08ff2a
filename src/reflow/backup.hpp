#pragma once
// Backup naming: the name the input moves to, next to it.

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/dos_names.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

// The files' host spellings, as the user finds them in the folder.
extern ShortString<255> backup_path;
extern ShortString<255> shown_input_path;

// The backup's name for an input's host name, in the same folder.
std::string backup_name_for(const std::string& input_name);
// The backup extension in the case of the name: NOTES.TXT gets .BAK, notes.txt and
// Notes.txt get .bak.
std::string backup_extension_for(const std::string& name);

// What the run of one input does with the backup's name, decided here alone: the
// refusals before the title page, the page's line and the run all ask it.
struct BackupChoice {
  std::string name;            // the backup's entry in the input's folder
  std::string replaces;        // the old backup the run replaces, as shown; empty for none
  bool fallback = false;       // the usual name leads to the input another way: the extension again
  bool usable = true;          // false when the fallback leads to the input as well
  bool another_users = false;  // held, in a sticky folder, by an entry the run may not replace
};

// Before the run, changing nothing: the entries looked at through the input's folder path.
BackupChoice backup_choice(const platform::HostName& input);
// In the run: the entries looked at through the folder the run holds, against the input
// it has open.
BackupChoice backup_choice_in_run(const platform::HostName& input);

// Where a named file is missing: the lines that name the original and the new text that
// a run stopped between its two renames left (a file system without hard links), or
// none. Nothing is changed.
std::vector<std::string> what_a_stopped_run_left(const std::string& word);

}  // namespace rewrap::reflow
