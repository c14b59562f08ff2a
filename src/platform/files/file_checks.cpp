#include "platform/files/file_checks.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {

bool stat_path(const std::string& path, struct stat& st, int flags) {
  return file_calls.fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0;
}

int open_retrying(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = file_calls.openat(dir, name, flags | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
  // Not blocking on a FIFO nor taking a terminal; only regular files get here anyway.
  const int fd = open_retrying(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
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

EntryBeside look_beside(const std::string& folder, const std::string& name,
                        std::string_view other) {
  EntryBeside look;
  const int dir = open_retrying(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY);
  if (dir < 0) return look;
  const std::string other_name(other);
  struct stat file {};
  struct stat entry {};
  look.exists = file_calls.fstatat(dir, other_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  look.is_the_entry = look.exists &&
                      file_calls.fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                      same_file(entry, file);
  look.leads_to_the_file = look.exists && file_calls.fstatat(dir, name.c_str(), &file, 0) == 0 &&
                           file_calls.fstatat(dir, other_name.c_str(), &entry, 0) == 0 &&
                           same_file(entry, file);
  file_calls.close(dir);
  return look;
}

std::size_t read_start_of(const std::string& folder, const std::string& name,
                          std::span<std::uint8_t> into) {
  const int dir = open_retrying(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY);
  if (dir < 0) return 0;
  // As open_input: only what is a regular file before and after it is opened is read.
  struct stat st {};
  int fd = -1;
  if (file_calls.fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
    fd = open_retrying(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  file_calls.close(dir);
  if (fd < 0) return 0;
  std::size_t got = 0;
  if (file_calls.fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < into.size()) {
      const ssize_t n =
          file_calls.pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  file_calls.close(fd);
  return got;
}

}  // namespace rewrap::platform
