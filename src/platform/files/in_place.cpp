// The change of names in the rewrite in place: the new file written beside the input,
// then the backup made, the new file put in place and the folder synced, each step
// registered so that a failure or a signal before the last gives the folder back.
#include "platform/files/in_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "messages/messages.hpp"
#include "platform/files/attributes.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/leases.hpp"
#include "platform/files/moves.hpp"
#include "platform/files/signals.hpp"

#include "in_place_work.hpp"

namespace rewrap::platform {

using namespace in_place_work;

namespace {

// A file that changed while it was read ends its run as a file refused before the page.
constexpr std::uint8_t changed_status = 1;

[[noreturn]] void stop_as_changed() {
  run_stopped(changed_status, shown_path(work.input_name) + messages::MSG_CHANGED_WHILE_READ.str());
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
  if (lease_broken(work.input_fd)) stop_as_changed();
  const struct stat& read = work.original;
  const auto same_time = [](const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  };
  if (now.st_size != read.st_size || !same_time(now.st_mtim, read.st_mtim) ||
      !same_time(now.st_ctim, read.st_ctim))
    stop_as_changed();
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

}  // namespace rewrap::platform
