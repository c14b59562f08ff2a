#pragma once
// Backup naming and file set-up: the input moves to its backup name, then is reflowed.

#include "platform/files.hpp"
#include "platform/short_string.hpp"

namespace rewrap::reflow {

extern platform::ShortString<79> backup_path;
extern platform::SearchRecord search_record;

bool file_exists(platform::Bytes path);
void backup_and_reflow();

}  // namespace rewrap::reflow
