#include "platform/files/change_checks.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/judged_open.hpp"

namespace rewrap::platform {

namespace {

// The file's or folder's attribute flags; 0 where the file system keeps none.
int flags_of(int fd) {
  int flags = 0;
  if (fd < 0 || file_calls.ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
  return flags;
}

ChangeRefused refusal_of_flags(int flags, bool folder) {
  if ((flags & FS_IMMUTABLE_FL) != 0)
    return folder ? ChangeRefused::folder_immutable : ChangeRefused::immutable;
  if ((flags & FS_APPEND_FL) != 0)
    return folder ? ChangeRefused::folder_append_only : ChangeRefused::append_only;
  return ChangeRefused::none;
}

// An entry on which something is mounted: its own file system, or a mount of the same
// one (a bind mount), which the kernel marks as the root of a mount.
bool is_mount_point(int folder, const std::string& name) {
  struct stat dir {};
  struct statx entry {};
  if (file_calls.fstat(folder, &dir) != 0 ||
      file_calls.statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &entry) != 0)
    return false;
  if ((entry.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
      (entry.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
    return true;
  return makedev(entry.stx_dev_major, entry.stx_dev_minor) != dir.st_dev;
}

// In a sticky folder only the entry's owner, the folder's owner or root may rename over
// or remove it.
bool strangers_in_sticky_folder(int folder, const std::string& name) {
  struct stat dir {};
  struct stat entry {};
  if (file_calls.fstat(folder, &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 ||
      file_calls.fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  const uid_t user = geteuid();
  return user != 0 && entry.st_uid != user && dir.st_uid != user;
}

ChangeRefusal refusal_of_folder(int folder, const std::vector<std::string>& names) {
  const int readable = file_calls.openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  const ChangeRefused by_flags = refusal_of_flags(flags_of(readable), true);
  if (readable >= 0) file_calls.close(readable);
  if (by_flags != ChangeRefused::none) return {by_flags, {}};
  const long most = file_calls.fpathconf(folder, _PC_NAME_MAX);
  for (const std::string& name : names)
    if (most > 0 && name.size() > static_cast<std::size_t>(most))
      return {ChangeRefused::name_too_long, name};
  return {};
}

// A link is renamed itself, whatever it leads to: the flags are those of a file alone.
bool entry_is_the_file(int folder, const std::string& name) {
  struct stat entry {};
  return file_calls.fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         !S_ISLNK(entry.st_mode);
}

}  // namespace

ChangeRefusal refusal_of_change(const HostName& file, const std::vector<std::string>& names) {
  const int folder = file.folder;
  if (folder < 0) return {};
  if (file.held >= 0 && entry_is_the_file(folder, file.name)) {
    const ChangeRefused by_flags = refusal_of_flags(flags_of(file.held), false);
    if (by_flags != ChangeRefused::none) return {by_flags, file.name};
  }
  if (is_mount_point(folder, file.name)) return {ChangeRefused::mount_point, file.name};
  if (strangers_in_sticky_folder(folder, file.name))
    return {ChangeRefused::strangers_file, file.name};
  return refusal_of_folder(folder, names);
}

ChangeRefusal refusal_of_replacing(const HostName& file, const std::string& old_backup) {
  const int folder = try_open_folder(file);
  if (folder < 0) return {};
  ChangeRefusal refusal;
  const JudgedFile judged = open_judged(folder, old_backup, Links::refused);
  if (judged.fd >= 0) {
    refusal.reason = refusal_of_flags(flags_of(judged.fd), false);
    file_calls.close(judged.fd);
  }
  if (refusal.reason == ChangeRefused::none && is_mount_point(folder, old_backup))
    refusal.reason = ChangeRefused::mount_point;
  file_calls.close(folder);
  if (refusal.reason != ChangeRefused::none) refusal.name = old_backup;
  return refusal;
}

}  // namespace rewrap::platform
