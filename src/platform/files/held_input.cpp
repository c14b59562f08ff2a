// The input the rewrite in place holds: its folder, the file looked at before the page,
// its entry, its lock and lease, and the room for the new file beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/file_calls.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/hidden_names.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/judged_open.hpp"
#include "platform/files/leases.hpp"
#include "platform/files/signals.hpp"

#include "in_place_work.hpp"

namespace rewrap::platform {

using namespace in_place_work;

namespace {

// The entry under the name must be what was opened: the file itself, or a link to it.
bool entry_leads_to(std::string_view name, const FileIdentity& opened, struct stat& entry) {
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
  if (file.looked_at.inode != 0 && work.input != file.looked_at) {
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

std::string shown_path(std::string_view name) {
  return shown_path_in(work.folder_path, name);
}

}  // namespace rewrap::platform
