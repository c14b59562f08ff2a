#pragma once
// Backup naming and file set-up: the input moves to its backup name, then is reflowed.

#include <string>

#include "platform/short_string.hpp"

namespace rewrap::reflow {

// The files' host spellings, as the user finds them in the folder.
extern platform::ShortString<79> backup_path;
extern platform::ShortString<79> shown_input_path;

// The backup's name for an input's host name, in the same folder.
std::string backup_name_for(const std::string& input_name);

void backup_and_reflow();

}  // namespace rewrap::reflow
