#include "platform/files/file_checks.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {

bool stat_path(const std::string& path, struct stat& st, int flags) {
  return file_calls.fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0;
}

bool opens_for_reading(const std::string& path) {
  // Not blocking on a FIFO nor taking a terminal; only regular files get here anyway.
  int fd;
  do {
    fd = file_calls.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  file_calls.close(fd);
  return true;
}

}  // namespace

HostName find_host_path(std::string_view path) {
  HostName found;
  struct stat st {};
  const std::string host_path(path);
  if (path.empty() || path.find('\0') != std::string_view::npos ||
      !stat_path(host_path, st, AT_SYMLINK_NOFOLLOW)) {
    found.error = error_file_not_found;
    return found;
  }
  // A trailing "/" belongs to no component: "docs/" is the entry docs.
  std::string rest = host_path;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  const std::size_t cut = rest.rfind('/');
  found.exists = true;
  found.path = host_path;
  if (cut == std::string::npos) {
    found.directory.assign(1, '.');
    found.name = rest;
  } else {
    found.name = rest.substr(cut + 1);
    rest.resize(cut == 0 ? 1 : cut);
    found.directory = rest;
  }
  return found;
}

InputCheck check_input(const HostName& file) {
  struct stat st {};
  if (!stat_path(file.path, st, 0))
    return errno == EACCES ? InputCheck::unreadable : InputCheck::missing;
  if (S_ISDIR(st.st_mode)) return InputCheck::folder;
  // Other kinds than files are refused when the run opens them.
  if (S_ISREG(st.st_mode) && !opens_for_reading(file.path)) return InputCheck::unreadable;
  if (file_calls.faccessat(AT_FDCWD, file.directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return InputCheck::no_new_file;
  return InputCheck::fine;
}

FileIdentity identity_of_path(const std::string& path) {
  struct stat st {};
  if (!stat_path(path, st, 0)) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace rewrap::platform
