#include "platform/files/in_place.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/attributes.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/hidden_names.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/judged_open.hpp"
#include "platform/files/leases.hpp"
#include "platform/files/moves.hpp"
#include "platform/files/signals.hpp"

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

// The run's work on the user's folder: what has changed, so that give_back_unfinished
// can take it back in reverse order.
struct Work {
  int folder = -1;          // the input's folder, opened once
  std::string folder_path;  // as found, for the user to read
  std::string input_name;   // the host spelling of the input's entry
  std::string backup_name;
  std::string new_name;  // the new file's hidden name before it takes the input's
  std::string aside_name;
  Identity entry;  // the input's entry itself (a link, when it is one)
  Identity input;  // the file read
  struct stat original {};
  int reserve = -1;   // an unnamed new file, opened to show that the folder takes one
  int input_fd = -1;  // the input's, held by its text file until the run ends

  // The old backup: held open and locked from its check to its end.
  bool old_backup = false;
  Identity old_backup_entry;
  int old_backup_hold = -1;
  bool backup_stands = false;  // the backup name is a second name of the input already

  int output_fd = -1;
  Identity output;
  bool changing = false;       // from the first change of a name to the last
  bool new_named = false;      // the new file has its hidden name
  bool old_set_aside = false;  // the old backup is under its hidden name
  bool backup_linked = false;  // the backup name is a second name of the original
  bool input_moved = false;    // without hard links: the original is under the backup name
  bool new_in_place = false;   // the input's name holds the new text
  bool unchanged = false;      // the new text is the original's: nothing was changed
  bool unsynced = false;       // the names changed, but the folder could not be synced
};

Work work;

// A file that changed while it was read ends its run as a file refused before the page.
constexpr std::uint8_t changed_status = 1;

[[noreturn]] void fail(int err, Access access, std::string_view operation) {
  runtime_error(dos_error(err, access), operation);
}

// An entry that is not the run's own holds a name the run needs: it is named.
[[noreturn]] void in_the_way(std::string_view operation, std::string_view name) {
  runtime_error_in_the_way(error_access_denied, operation, shown_path(name));
}

[[noreturn]] void fail_at(int err, Access access, std::string_view operation,
                          std::string_view name) {
  if (err == EEXIST) in_the_way(operation, name);
  fail(err, access, operation);
}

int open_at(int dir, const std::string& name, int flags, mode_t mode = 0) {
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

bool stat_entry(std::string_view name, struct stat& st, int flags = AT_SYMLINK_NOFOLLOW) {
  return file_calls.fstatat(work.folder, std::string(name).c_str(), &st, flags) == 0;
}

bool entry_is(std::string_view name, const Identity& identity) {
  struct stat st {};
  return stat_entry(name, st) && identity_of(st) == identity;
}

bool unlink_entry(const std::string& name) {
  return file_calls.unlinkat(work.folder, name.c_str(), 0) == 0;
}

// The entry under the name must be what was opened: the file itself, or a link to it.
bool entry_leads_to(std::string_view name, const Identity& opened, struct stat& entry) {
  if (!stat_entry(name, entry)) return false;
  struct stat st {};
  if (S_ISLNK(entry.st_mode)) return stat_entry(name, st, 0) && identity_of(st) == opened;
  return identity_of(entry) == opened;
}

// The input: the file held since the look before the page, or, where none was, opened
// now as judged; a read lease on it from then on where it can have one.
int hold_input(const HostName& file) {
  constexpr std::string_view operation = "open_input";
  int fd = file.held;
  if (fd < 0) {
    const JudgedFile judged = open_judged(work.folder, file.name, Links::followed);
    if (judged.verdict == Judged::missing || judged.verdict == Judged::unreadable)
      fail(errno, Access::reading, operation);
    if (judged.fd < 0) runtime_error(error_access_denied, operation);
    fd = judged.fd;
  }
  if (file_calls.fstat(fd, &work.original) != 0) fail(errno, Access::reading, operation);
  if (take_read_lease(fd) == Lease::writer) runtime_error(error_access_denied, operation);
  return fd;
}

// An unnamed file in the folder shows, before anything changes, that a new file can be
// created there; kept open, it is the new file. A file system without unnamed files
// gets a hidden name instead, once the new text begins.
void reserve_new_file() {
  constexpr std::string_view operation = "open_input";
  work.reserve = open_at(work.folder, ".", O_TMPFILE | O_WRONLY, 0600);
  if (work.reserve >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
    fail(errno, Access::writing, operation);
  if (file_calls.faccessat(work.folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
    fail(errno, Access::writing, operation);
}

// The folder's entries on the disk: a name change survives a power cut only after this.
// False when the sync failed.
bool sync_folder() {
  const int fd = open_at(work.folder, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return true;  // a folder that cannot be read still holds the file
  const bool synced = file_calls.fsync(fd) == 0 || errno == EINVAL;
  file_calls.close(fd);
  return synced;
}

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

bool leftover_exists(const std::string& name) {
  struct stat st {};
  return stat_entry(name, st) && is_leftover(name, st);
}

void reset_work() {
  failure_path.give_back = nullptr;
  close_fd(work.folder);
  close_fd(work.reserve);
  close_fd(work.old_backup_hold);
  work = Work{};
}

// --- The steps that change names, each taken back by give_back_unfinished ---

// A run that cannot finish gives the folder back; then nothing more is to be done. The
// result is where the original is when it could not go back under its own name, else
// empty.
std::string give_back_unfinished() {
  if (!work.changing) return {};
  work.changing = false;
  std::string kept_in;
  if (work.new_named && entry_is(work.new_name, work.output)) unlink_entry(work.new_name);
  if (work.input_moved &&
      move_entry(work.folder, work.backup_name.c_str(), work.folder, work.input_name.c_str()) != 0)
    kept_in = shown_path(work.backup_name);
  if (work.backup_linked && entry_is(work.backup_name, work.entry)) unlink_entry(work.backup_name);
  if (work.old_set_aside && kept_in.empty())
    move_entry(work.folder, work.aside_name.c_str(), work.folder, work.backup_name.c_str());
  work.new_named = work.input_moved = work.backup_linked = work.old_set_aside = false;
  sync_folder();
  return kept_in;
}

// From the first change of a name on, a failure or a deferred signal gives it back.
void start_changing() {
  work.changing = true;
  failure_path.give_back = give_back_unfinished;
}

// The old backup moves to its hidden name, never replacing one; it goes back should
// the run not finish, and goes once the new backup stands.
void set_old_backup_aside() {
  constexpr std::string_view operation = "erase_file";
  if (!work.old_backup) return;
  if (const std::uint8_t number =
          move_entry(work.folder, work.backup_name.c_str(), work.folder, work.aside_name.c_str())) {
    struct stat st {};
    if (stat_entry(work.aside_name, st)) in_the_way(operation, work.aside_name);
    runtime_error(number, operation);
  }
  work.old_set_aside = true;
  if (!entry_is(work.aside_name, work.old_backup_entry))
    runtime_error(error_access_denied, operation);  // another entry took the name meanwhile
  check_deferred_signal();
}

// The original's entry gets the backup's name as a second name. Without hard links the
// entry itself moves there, and the input's name stays free until the new file takes it.
void make_backup() {
  constexpr std::string_view operation = "rename_file";
  if (work.backup_stands) return;
  if (file_calls.linkat(work.folder, work.input_name.c_str(), work.folder, work.backup_name.c_str(),
                        0) == 0) {
    work.backup_linked = true;
  } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) {
    if (const std::uint8_t number =
            move_entry(work.folder, work.input_name.c_str(), work.folder, work.backup_name.c_str()))
      runtime_error(number, operation);
    work.input_moved = true;
  } else {
    fail(errno, Access::writing, operation);
  }
  // What got the name must be the entry that was opened.
  if (!entry_is(work.backup_name, work.entry)) runtime_error(error_access_denied, operation);
  check_deferred_signal();
}

// An unnamed new file gets its hidden name: through the process's view of its
// descriptors, or, where that is not mounted, by the descriptor itself.
void name_new_file() {
  constexpr std::string_view operation = "create_output";
  if (work.new_named) return;
  const std::string path = "/proc/self/fd/" + std::to_string(work.output_fd);
  int result = file_calls.linkat(AT_FDCWD, path.c_str(), work.folder, work.new_name.c_str(),
                                 AT_SYMLINK_FOLLOW);
  if (result != 0 && errno == ENOENT)
    result =
        file_calls.linkat(work.output_fd, "", work.folder, work.new_name.c_str(), AT_EMPTY_PATH);
  if (result != 0) fail_at(errno, Access::writing, operation, work.new_name);
  work.new_named = true;
  check_deferred_signal();
}

// The new file takes the input's name in one step: before it the name holds the
// original, after it the new text.
void put_new_file_in_place() {
  constexpr std::string_view operation = "rename_file";
  if (work.input_moved) {
    if (const std::uint8_t number =
            move_entry(work.folder, work.new_name.c_str(), work.folder, work.input_name.c_str()))
      runtime_error(number, operation);
  } else if (file_calls.renameat(work.folder, work.new_name.c_str(), work.folder,
                                 work.input_name.c_str()) != 0) {
    fail(errno, Access::writing, operation);
  }
  work.new_in_place = true;
  work.changing = false;
  failure_path.give_back = nullptr;
  change_is_done();
}

// The original becomes the backup as it was read: on the disk, so that a power cut
// cannot leave an empty backup beside the new text (cheap when it is there already),
// and unchanged, so that what another program wrote meanwhile is not left in the backup
// alone, for the next run to replace.
void keep_original_as_read() {
  constexpr std::string_view operation = "close_file";
  if (file_calls.fsync(work.input_fd) != 0 && errno != EINVAL)
    fail(errno, Access::reading, operation);
  struct stat now {};
  if (file_calls.fstat(work.input_fd, &now) != 0) fail(errno, Access::reading, operation);
  if (lease_broken(work.input_fd))
    run_stopped(changed_status,
                shown_path(work.input_name) + " changed while it was read; nothing was changed");
  const struct stat& read = work.original;
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (now.st_size != read.st_size || !same_time(now.st_mtim, read.st_mtim) ||
      !same_time(now.st_ctim, read.st_ctim))
    run_stopped(changed_status,
                shown_path(work.input_name) + " changed while it was read; nothing was changed");
}

void drop_old_backup() {
  if (work.old_set_aside) unlink_entry(work.aside_name);  // a later run removes what stays
  work.old_set_aside = false;
  close_fd(work.old_backup_hold);
}

// The new text is the original byte for byte: the new file goes, and the input, its
// backup and any old backup stay exactly as they are.
void leave_as_it_is(TextFile& output) {
  if (work.new_named && entry_is(work.new_name, work.output)) unlink_entry(work.new_name);
  work.changing = false;
  failure_path.give_back = nullptr;
  work.unchanged = true;
  drop_old_backup();
  work.output_fd = -1;
  close_file(output);
}

}  // namespace

void open_input(TextFile& input, const HostName& file) {
  constexpr std::string_view operation = "open_input";
  const std::string& name = file.name;
  defer_terminating_signals();
  reset_work();
  work.folder = try_open_folder(file);
  if (work.folder < 0) fail(errno, Access::reading, operation);
  work.folder_path = folder_path_now(file, work.folder);
  work.input_name = name;
  work.new_name = new_text_name(name);
  const int fd = hold_input(file);
  work.input = identity_of(work.original);
  // What the title page confirmed is what is changed: the file looked at before it.
  if (file.inode != 0 && (static_cast<std::uint64_t>(work.input.device) != file.device ||
                          static_cast<std::uint64_t>(work.input.inode) != file.inode)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, operation);
  }
  struct stat entry {};
  if (!entry_leads_to(name, work.input, entry) || !link_may_be_followed(entry, work.original)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, operation);  // the name changed, or a stranger's link
  }
  work.entry = identity_of(entry);
  if (!lock(fd)) {
    file_calls.close(fd);
    runtime_error(error_access_denied, "lock_file");
  }
  reserve_new_file();
  attach_file(input, fd, FileMode::input, operation);
  work.input_fd = fd;
  // No run holds the input, so none is writing its new text: what is there is left over.
  if (leftover_exists(work.new_name)) unlink_entry(work.new_name);
  struct stat other {};
  if (stat_entry(work.new_name, other)) in_the_way(operation, work.new_name);
  check_deferred_signal();
}

EntryBeside look_beside_input(std::string_view other) {
  EntryBeside look;
  struct stat st {};
  look.exists = stat_entry(other, st);
  look.is_the_entry = look.exists && identity_of(st) == work.entry;
  look.another_users = look.exists && another_users_entry(work.folder, st, work.original.st_uid);
  look.leads_to_the_file = look.exists && stat_entry(other, st, 0) && identity_of(st) == work.input;
  return look;
}

void choose_backup(std::string_view backup_name) {
  constexpr std::string_view operation = "erase_file";
  work.backup_name = std::string(backup_name);
  work.aside_name = set_aside_name(backup_name);
  struct stat st {};
  const bool exists = stat_entry(backup_name, st);
  // An old backup an earlier run set aside: it goes once its successor stands.
  if (leftover_exists(work.aside_name)) {
    if (exists) {
      unlink_entry(work.aside_name);
    } else if (move_entry(work.folder, work.aside_name.c_str(), work.folder,
                          work.backup_name.c_str()) == 0) {
      return choose_backup(backup_name);
    }
  }
  if (!exists) return;
  // A second name of the input itself is a backup already (a hard link, or a run that
  // ended between making the backup and putting the new file in place).
  if (identity_of(st) == work.entry) {
    work.backup_stands = true;
    return;
  }
  // As on DOS: a directory or a read-only file is never replaced, whoever asks.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) in_the_way(operation, backup_name);
  // A backup that a run still in progress reads is that run's only original; held
  // from here, no run can start on it until it is replaced.
  if (S_ISREG(st.st_mode)) {
    const JudgedFile hold = open_judged(work.folder, work.backup_name, Links::refused);
    work.old_backup_hold = hold.fd;
    if (hold.fd >= 0 && (identity_of(hold.file) != identity_of(st) || !lock(hold.fd))) {
      close_fd(work.old_backup_hold);
      in_the_way(operation, backup_name);
    }
  }
  // The old backup's hidden name must be free for it, before anything changes.
  struct stat aside {};
  if (stat_entry(work.aside_name, aside)) in_the_way(operation, work.aside_name);
  work.old_backup = true;
  work.old_backup_entry = identity_of(st);
  check_deferred_signal();
}

void create_output(TextFile& output) {
  constexpr std::string_view operation = "create_output";
  int fd = work.reserve;
  work.reserve = -1;
  if (fd < 0) {
    fd = open_at(work.folder, work.new_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY,
                 0600);
    if (fd < 0) fail_at(errno, Access::writing, operation, work.new_name);
    work.new_named = true;
    start_changing();
  }
  struct stat st {};
  if (file_calls.fstat(fd, &st) != 0) {
    const int err = errno;
    file_calls.close(fd);
    fail(err, Access::writing, operation);
  }
  work.output = identity_of(st);
  work.output_fd = fd;
  attach_file(output, fd, FileMode::output, operation);
  write_past_cache(output);
  compare_output_with(output, work.input_fd);
  lock(fd);  // a hidden name held by a run is no leftover
  inherit_attributes(fd, work.input_fd, work.original);
  check_deferred_signal();
}

void finish_output(TextFile& output) {
  constexpr std::string_view operation = "close_file";
  flush_file(output);
  check_deferred_signal();
  keep_original_as_read();
  forget_lease(work.input_fd);  // what was read is compared: a writer may come now
  if (output_is_original(output, static_cast<std::uint64_t>(work.original.st_size)))
    return leave_as_it_is(output);
  // A file system that cannot sync (EINVAL) has nothing to be lost by it.
  if (file_calls.fsync(output.fd) != 0 && errno != EINVAL) fail(errno, Access::writing, operation);
  check_deferred_signal();
  start_changing();
  set_old_backup_aside();
  make_backup();
  name_new_file();
  put_new_file_in_place();
  drop_old_backup();
  work.unsynced = !sync_folder();
  work.output_fd = -1;
  close_file(output);
}

bool input_unchanged() {
  return work.unchanged;
}
bool folder_unsynced() {
  return work.unsynced;
}

bool old_backup_replaced() {
  return work.old_backup && work.new_in_place;
}

std::string shown_path(std::string_view name) {
  return shown_path_in(work.folder_path, name);
}

}  // namespace rewrap::platform
