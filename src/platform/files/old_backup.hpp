#pragma once
// The rule for an old backup under the backup's name, which the look before the page and
// the run both ask: what keeps it from being replaced.

#include <sys/stat.h>

#include <cstdint>

namespace rewrap::platform {

enum class BackupCheck : std::uint8_t {
  fine,       // none there, or one the run may replace
  folder,     // a folder of that name
  read_only,  // a file without write permission for its owner
  held,       // the original of a run in progress
};

// As on DOS, a folder or a read-only file is never replaced, whoever asks; nor is a
// backup that a run in progress reads, its only original. `entry` is the old backup as
// found, links not followed; `held()` tells whether a run holds it, asked of a regular
// file alone: a link there is replaced itself, and what it leads to is no run's original.
template <class Held>
BackupCheck old_backup_check(const struct stat& entry, Held held) {
  if (S_ISDIR(entry.st_mode)) return BackupCheck::folder;
  if ((entry.st_mode & S_IWUSR) == 0) return BackupCheck::read_only;
  if (S_ISREG(entry.st_mode) && held()) return BackupCheck::held;
  return BackupCheck::fine;
}

}  // namespace rewrap::platform
