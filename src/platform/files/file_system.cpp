// Moving an entry to a new name, never replacing one, on any file system.
#include "platform/files/files.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

std::uint8_t move_entry(int from_dir, const char* from, int to_dir, const char* to) {
  if (file_calls.renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return dos_error(errno, Access::writing);
  // The file system cannot refuse a replacement itself: a link can.
  if (file_calls.linkat(from_dir, from, to_dir, to, 0) == 0) {
    if (file_calls.unlinkat(from_dir, from, 0) == 0) return 0;
    const int err = errno;
    file_calls.unlinkat(to_dir, to, 0);
    return dos_error(err, Access::writing);
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return dos_error(errno, Access::writing);
  // Nor hard links: test first, then rename.
  struct stat st {};
  if (file_calls.fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return error_access_denied;
  if (errno != ENOENT) return dos_error(errno, Access::writing);
  if (file_calls.renameat(from_dir, from, to_dir, to) == 0) return 0;
  return dos_error(errno, Access::writing);
}

}  // namespace rewrap::platform
