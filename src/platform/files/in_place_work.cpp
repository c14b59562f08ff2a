#include "in_place_work.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/judged_open.hpp"

namespace rewrap::platform::in_place_work {

Work work;

void fail(int err, Access access, std::string_view operation) {
  runtime_error(dos_error(err, access), operation);
}

void in_the_way(std::string_view operation, std::string_view name) {
  runtime_error_in_the_way(error_access_denied, operation, shown_path(name));
}

void fail_at(int err, Access access, std::string_view operation, std::string_view name) {
  if (err == EEXIST) in_the_way(operation, name);
  fail(err, access, operation);
}

int open_at(int dir, const std::string& name, int flags, mode_t mode) {
  int fd;
  do {
    fd = file_calls.openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int try_lock(int fd) {
  int result;
  do {
    result = file_calls.flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

bool lock(int fd) {
  const int err = try_lock(fd);
  // A file system without locks cannot keep two runs apart; the names still do.
  return err == 0 || (err != EWOULDBLOCK && err != EAGAIN);
}

void close_fd(int& fd) {
  if (fd >= 0) file_calls.close(fd);
  fd = -1;
}

bool stat_entry(std::string_view name, struct stat& st, int flags) {
  return file_calls.fstatat(work.folder, std::string(name).c_str(), &st, flags) == 0;
}

bool entry_is(std::string_view name, const FileIdentity& identity) {
  struct stat st {};
  return stat_entry(name, st) && identity_of(st) == identity;
}

bool unlink_entry(const std::string& name) {
  return file_calls.unlinkat(work.folder, name.c_str(), 0) == 0;
}

namespace {

// A hidden name of the run's own is certainly a leftover of a run that ended without
// finishing when it belongs to this user and no run holds it.
bool is_leftover(const std::string& name, const struct stat& st) {
  if (st.st_uid != geteuid()) return false;
  if (S_ISLNK(st.st_mode)) return true;  // only an old backup set aside can be a link
  int fd = open_judged(work.folder, name, Links::refused).fd;
  if (fd < 0) return false;
  const bool held_by_none = try_lock(fd) == 0;
  close_fd(fd);
  return held_by_none;
}

}  // namespace

bool leftover_exists(const std::string& name) {
  struct stat st {};
  return stat_entry(name, st) && is_leftover(name, st);
}

// The folder's entries on the disk: a name change survives a power cut only after this.
bool sync_folder() {
  const int fd = open_at(work.folder, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return true;  // a folder that cannot be read still holds the file
  const bool synced = file_calls.fsync(fd) == 0 || errno == EINVAL;
  file_calls.close(fd);
  return synced;
}

void reset_work() {
  failure_path.give_back = nullptr;
  close_fd(work.folder);
  close_fd(work.reserve);
  close_fd(work.old_backup_hold);
  work = Work{};
}

}  // namespace rewrap::platform::in_place_work
