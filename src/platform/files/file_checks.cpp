#include "platform/files/file_checks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {

bool stat_path(const std::string& path, struct stat& st, int flags) {
  return file_calls.fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0;
}

// Not blocking on a FIFO nor taking a terminal; only regular files get here anyway.
int open_for_look(const std::string& path) {
  int fd;
  do {
    fd = file_calls.openat(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A run holds its input, and the original it reads, locked until it ends. A shared lock
// only looks: it never keeps another look out.
bool held_by_a_run(int fd) {
  int result;
  do {
    result = file_calls.flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result != 0 && (errno == EWOULDBLOCK || errno == EAGAIN);
}

enum class Opened : std::uint8_t { fine, unreadable, held };

Opened open_and_look(const std::string& path) {
  const int fd = open_for_look(path);
  if (fd < 0) return Opened::unreadable;
  const bool held = held_by_a_run(fd);
  file_calls.close(fd);  // and with it the lock taken to look
  return held ? Opened::held : Opened::fine;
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
  if (!S_ISREG(st.st_mode)) return InputCheck::not_regular;
  const Opened opened = open_and_look(file.path);
  if (opened == Opened::unreadable) return InputCheck::unreadable;
  if (opened == Opened::held) return InputCheck::held;
  if (file_calls.faccessat(AT_FDCWD, file.directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return InputCheck::no_new_file;
  return InputCheck::fine;
}

BackupCheck check_old_backup(const std::string& folder, const std::string& name) {
  const std::string path = folder + "/" + name;
  struct stat st {};
  if (!stat_path(path, st, AT_SYMLINK_NOFOLLOW)) return BackupCheck::fine;
  if (S_ISDIR(st.st_mode)) return BackupCheck::folder;
  if ((st.st_mode & S_IWUSR) == 0) return BackupCheck::read_only;
  // A link there is replaced itself; what it leads to is no run's original.
  if (S_ISREG(st.st_mode) && open_and_look(path) == Opened::held) return BackupCheck::held;
  return BackupCheck::fine;
}

FileIdentity identity_of_path(const std::string& path) {
  struct stat st {};
  if (!stat_path(path, st, 0)) return {};
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace rewrap::platform
