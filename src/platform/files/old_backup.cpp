// The old backup in the rewrite in place: what is under the backup's name, held from its
// check on, set aside under a hidden name while the names change, and gone once the new
// backup stands; an old backup that an earlier run set aside goes back first.
#include "platform/files/old_backup.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/hidden_names.hpp"
#include "platform/files/in_place.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/judged_open.hpp"
#include "platform/files/moves.hpp"
#include "platform/files/signals.hpp"

#include "in_place_work.hpp"

namespace rewrap::platform {

using namespace in_place_work;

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
  // Held from here, no run can start on it until it is replaced.
  const auto held_by_a_run = [&] {
    const JudgedFile hold = open_judged(work.folder, work.backup_name, Links::refused);
    work.old_backup_hold = hold.fd;
    return hold.fd >= 0 && (identity_of(hold.file) != identity_of(st) || !lock(hold.fd));
  };
  if (old_backup_check(st, held_by_a_run) != BackupCheck::fine) {
    close_fd(work.old_backup_hold);
    in_the_way(operation, backup_name);
  }
  // The old backup's hidden name must be free for it, before anything changes.
  struct stat aside {};
  if (stat_entry(work.aside_name, aside)) in_the_way(operation, work.aside_name);
  work.old_backup = true;
  work.old_backup_entry = identity_of(st);
  check_deferred_signal();
}

bool old_backup_replaced() {
  return work.old_backup && work.new_in_place;
}

namespace in_place_work {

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

void drop_old_backup() {
  if (work.old_set_aside) unlink_entry(work.aside_name);  // a later run removes what stays
  work.old_set_aside = false;
  close_fd(work.old_backup_hold);
}

}  // namespace in_place_work

}  // namespace rewrap::platform
