#include "platform/files/attributes.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {

constexpr const char* access_acl = "system.posix_acl_access";

// The extended attributes that the process may set, the ACL among them; false when the
// ACL could not be copied.
bool copy_extended_attributes(int from, int to, bool& had_acl) {
  bool acl_copied = true;
  ssize_t size = file_calls.flistxattr(from, nullptr, 0);
  if (size <= 0) return true;  // none, or a file system without them
  std::vector<char> names(static_cast<std::size_t>(size));
  size = file_calls.flistxattr(from, names.data(), names.size());
  if (size <= 0) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    const bool is_acl = std::strcmp(name, access_acl) == 0;
    had_acl = had_acl || is_acl;
    const ssize_t length = file_calls.fgetxattr(from, name, nullptr, 0);
    bool copied = length >= 0;
    if (copied) {
      value.resize(static_cast<std::size_t>(length));
      const ssize_t got = file_calls.fgetxattr(from, name, value.data(), value.size());
      copied = got >= 0 &&
               file_calls.fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) == 0;
    }
    if (is_acl && !copied) acl_copied = false;
  }
  return acl_copied;
}

// A folder's default ACL gives a new file an ACL of its own, whatever its mode says:
// one the original lacks goes, so that the mode set next is all the file grants.
bool drop_inherited_acl(int fd) {
  if (file_calls.fremovexattr(fd, access_acl) == 0) return true;
  return errno == ENODATA || errno == ENOTSUP || errno == ENOSYS;
}

// A file system that cannot hold permissions (FAT, some FUSE mounts) refuses fchmod;
// that is no failure while the new file grants no more than the original.
bool cannot_store_a_mode(int fd, mode_t wanted, int err) {
  if (err != ENOSYS && err != EPERM && err != EOPNOTSUPP) return false;
  struct stat st {};
  return file_calls.fstat(fd, &st) == 0 && (st.st_mode & 07777 & ~wanted) == 0;
}

}  // namespace

void inherit_attributes(int fd, int input_fd, const struct stat& original) {
  // Only the owner may give a file away; for anyone else the file stays theirs.
  struct stat st {};
  if (file_calls.fstat(fd, &st) == 0 &&
      (st.st_uid != original.st_uid || st.st_gid != original.st_gid))
    file_calls.fchown(fd, original.st_uid, original.st_gid);
  bool had_acl = false;
  bool acl_copied = copy_extended_attributes(input_fd, fd, had_acl);
  if (!had_acl) acl_copied = drop_inherited_acl(fd);
  // The original's bits, but never set-id: its new owner may not have chosen them.
  mode_t mode = original.st_mode & 01777;
  // Group bits meant for the original's group are not for another one.
  if (file_calls.fstat(fd, &st) != 0 || st.st_gid != original.st_gid) mode &= ~mode_t{070};
  if (!acl_copied) mode &= ~mode_t{077};
  if (file_calls.fchmod(fd, mode) == 0) return;
  const int err = errno;
  if (!cannot_store_a_mode(fd, mode, err))
    runtime_error(dos_error(err, Access::writing), "inherit_permissions");
}

}  // namespace rewrap::platform
