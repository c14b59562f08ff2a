#include "platform/in_place.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/signals.hpp"
#include "platform/system.hpp"

namespace rewrap::platform {

namespace {

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

Identity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino};
}

enum class Stage : std::uint8_t { nothing_changed, backup_made, output_created };

// The run's work on the user's files; what give_back_unfinished undoes.
struct Work {
  int folder = -1;          // the input's folder, opened once
  std::string folder_path;  // as found, for the user to read
  std::string input_name;   // the host spelling of the input's entry
  std::string backup_name;
  Identity entry;  // the input's entry itself (a link, when it is one)
  Identity input;  // the file read
  struct stat original {};
  int reserve = -1;  // an unnamed new file: a descriptor and an inode kept for the output
  Identity output;
  Stage stage = Stage::nothing_changed;
};

Work work;

[[noreturn]] void fail(int err, Access access, std::string_view operation) {
  runtime_error(dos_error(err, access), operation);
}

int open_at(int dir, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = file_calls.openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool lock(int fd) {
  int result;
  do {
    result = file_calls.flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // A file system without locks cannot keep two runs apart; the names still do.
  return result == 0 || (errno != EWOULDBLOCK && errno != EAGAIN);
}

bool stat_entry(std::string_view name, struct stat& st, int flags = AT_SYMLINK_NOFOLLOW) {
  return file_calls.fstatat(work.folder, std::string(name).c_str(), &st, flags) == 0;
}

// Opening must not wait on a FIFO nor take a terminal; what was opened is checked next.
int open_for_reading(const std::string& name, std::string_view operation) {
  const int fd = open_at(work.folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail(errno, Access::reading, operation);
  return fd;
}

// The entry under the name must be what was opened: the file itself, or a link to it.
bool entry_leads_to(std::string_view name, const Identity& opened, Identity& entry) {
  struct stat st {};
  if (!stat_entry(name, st)) return false;
  entry = identity_of(st);
  if (S_ISLNK(st.st_mode)) return stat_entry(name, st, 0) && identity_of(st) == opened;
  return entry == opened;
}

void check_regular(int fd, struct stat& st, std::string_view operation) {
  if (file_calls.fstat(fd, &st) != 0) {
    const int err = errno;
    file_calls.close(fd);
    fail(err, Access::reading, operation);
  }
  if (!S_ISREG(st.st_mode)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, operation);
  }
}

void clear_non_blocking(int fd) {
  const int flags = file_calls.fcntl(fd, F_GETFL, 0);
  if (flags >= 0) file_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// An unnamed file in the folder shows, before anything changes, that a new file can be
// created there; kept open, it holds a descriptor and an inode for the output.
void reserve_new_file() {
  constexpr std::string_view operation = "open_input";
  work.reserve = open_at(work.folder, ".", O_TMPFILE | O_WRONLY, 0600);
  if (work.reserve >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    fail(errno, Access::writing, operation);
  if (file_calls.faccessat(work.folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    fail(errno, Access::writing, operation);
}

void release_reserve() {
  if (work.reserve >= 0) file_calls.close(work.reserve);
  work.reserve = -1;
}

// The folder as a handle for the names in it; -1 when it cannot be opened.
int try_open_folder(const std::string& folder) {
  int fd;
  do {
    fd = file_calls.openat(AT_FDCWD, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int open_folder(const std::string& folder) {
  const int fd = try_open_folder(folder);
  if (fd < 0) fail(errno, Access::reading, "open_input");
  return fd;
}

// Whether the entry under the input's name is still the new file of this run.
bool output_in_place() {
  struct stat st {};
  return stat_entry(work.input_name, st) && identity_of(st) == work.output;
}

void sync_folder() {
  const int fd = open_at(work.folder, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // a folder that cannot be read still holds the file
  file_calls.fsync(fd);
  file_calls.close(fd);
}

}  // namespace

void open_input(TextFile& input, const std::string& folder, const std::string& name) {
  constexpr std::string_view operation = "open_input";
  defer_terminating_signals();
  if (work.folder >= 0) file_calls.close(work.folder);
  release_reserve();
  work = Work{};
  work.folder = open_folder(folder);
  work.folder_path = folder;
  work.input_name = name;
  // Only a regular file is opened: opening a device or a FIFO can itself do something.
  struct stat st {};
  if (!stat_entry(name, st, 0)) fail(errno, Access::reading, operation);
  if (!S_ISREG(st.st_mode)) runtime_error(error_access_denied, operation);
  const int fd = open_for_reading(name, operation);
  check_regular(fd, work.original, operation);
  work.input = identity_of(work.original);
  if (!entry_leads_to(name, work.input, work.entry)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, operation);  // the name changed while it was opened
  }
  if (!lock(fd)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, "lock_file");
  }
  clear_non_blocking(fd);
  reserve_new_file();
  attach_file(input, fd, FileMode::input, operation);
  check_deferred_signal();
}

bool entry_exists(std::string_view name) {
  struct stat st {};
  return stat_entry(name, st);
}

bool is_the_input(std::string_view name) {
  struct stat st {};
  return stat_entry(name, st, 0) && identity_of(st) == work.input;
}

void erase_old_backup(std::string_view name) {
  constexpr std::string_view operation = "erase_file";
  const std::string entry(name);
  struct stat st {};
  if (!stat_entry(name, st)) fail(errno, Access::writing, operation);
  // As on DOS: a directory or a read-only file is never erased, whoever asks.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)
    runtime_error(error_access_denied, operation);
  // A backup that a run still in progress reads is that run's only original.
  int held = -1;
  if (S_ISREG(st.st_mode)) {
    held = open_at(work.folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (held >= 0 && !lock(held)) {
      file_calls.close(held);
      runtime_error(error_access_denied, operation);
    }
  }
  const int result = file_calls.unlinkat(work.folder, entry.c_str(), 0);
  const int err = errno;
  if (held >= 0) file_calls.close(held);
  if (result != 0) fail(err, Access::writing, operation);
  check_deferred_signal();
}

void move_input_to_backup(std::string_view backup_name) {
  constexpr std::string_view operation = "rename_file";
  work.backup_name = std::string(backup_name);
  if (const std::uint8_t number =
          move_entry(work.folder, work.input_name.c_str(), work.folder, work.backup_name.c_str()))
    runtime_error(number, operation);
  work.stage = Stage::backup_made;
  // What moved must be the entry that was opened; another one goes back where it was.
  struct stat st {};
  if (!stat_entry(work.backup_name, st) || identity_of(st) != work.entry) {
    move_entry(work.folder, work.backup_name.c_str(), work.folder, work.input_name.c_str());
    work.stage = Stage::nothing_changed;
    runtime_error(error_access_denied, operation);
  }
  check_deferred_signal();
}

void create_output(TextFile& output) {
  constexpr std::string_view operation = "create_output";
  release_reserve();
  const int fd = open_at(work.folder, work.input_name,
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) fail(errno, Access::writing, operation);
  struct stat st {};
  if (file_calls.fstat(fd, &st) != 0) {
    const int err = errno;
    file_calls.close(fd);
    fail(err, Access::writing, operation);
  }
  work.output = identity_of(st);
  work.stage = Stage::output_created;
  attach_file(output, fd, FileMode::output, operation);
  lock(fd);  // another run that opened it first would have found it empty
  // Only the owner may give a file away; for anyone else the file stays theirs.
  if (st.st_uid != work.original.st_uid || st.st_gid != work.original.st_gid)
    file_calls.fchown(fd, work.original.st_uid, work.original.st_gid);
  // The original's bits, but never set-id: its new owner may not have chosen them.
  if (file_calls.fchmod(fd, work.original.st_mode & 01777) != 0)
    fail(errno, Access::writing, "inherit_permissions");
  check_deferred_signal();
}

void finish_output(TextFile& output) {
  constexpr std::string_view operation = "close_file";
  flush_file(output);
  // A file system that cannot sync (EINVAL) has nothing to be lost by it.
  if (file_calls.fsync(output.fd) != 0 && errno != EINVAL) fail(errno, Access::writing, operation);
  close_file(output);
  sync_folder();
  check_deferred_signal();
  work.stage = Stage::nothing_changed;
  stop_deferring_signals();
}

void give_back_unfinished() {
  const Stage stage = work.stage;
  work.stage = Stage::nothing_changed;
  if (stage == Stage::output_created && output_in_place())
    file_calls.unlinkat(work.folder, work.input_name.c_str(), 0);
  if (stage != Stage::nothing_changed)
    move_entry(work.folder, work.backup_name.c_str(), work.folder, work.input_name.c_str());
}

std::string shown_path(std::string_view name) {
  return shown_path_in(work.folder_path, name);
}

std::string shown_path_in(const std::string& folder, std::string_view name) {
  std::string path = folder;
  if (path == ".") return std::string(name);
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  if (path.empty() || path.back() != '/') path += '/';
  return path + std::string(name);
}

EntryBeside look_beside(const std::string& folder, const std::string& name,
                        std::string_view other) {
  EntryBeside look;
  const int dir = try_open_folder(folder);
  if (dir < 0) return look;
  const std::string other_name(other);
  struct stat file {};
  struct stat entry {};
  look.exists = file_calls.fstatat(dir, other_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  look.is_the_file = look.exists && file_calls.fstatat(dir, name.c_str(), &file, 0) == 0 &&
                     file_calls.fstatat(dir, other_name.c_str(), &entry, 0) == 0 &&
                     identity_of(entry) == identity_of(file);
  file_calls.close(dir);
  return look;
}

std::size_t read_start_of(const std::string& folder, const std::string& name,
                          std::span<std::uint8_t> into) {
  const int dir = try_open_folder(folder);
  if (dir < 0) return 0;
  // As open_input: only what is a regular file before and after it is opened is read.
  struct stat st {};
  int fd = -1;
  if (file_calls.fstatat(dir, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
    fd = open_at(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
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
