#pragma once
// What the rewrite in place keeps of its work on the user's folder, shared by its three
// parts: the input it holds (held_input.cpp), the old backup (old_backup.cpp) and the
// change of names (in_place.cpp). Not a header of the library's: only those parts see it.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_identity.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform::in_place_work {

// The run's work on the user's folder: what has changed, so that the give-back can take
// it back in reverse order.
struct Work {
  int folder = -1;          // the input's folder, opened once
  std::string folder_path;  // as found, for the user to read
  std::string input_name;   // the host spelling of the input's entry
  std::string backup_name;
  std::string new_name;  // the new file's hidden name before it takes the input's
  std::string aside_name;
  FileIdentity entry;  // the input's entry itself (a link, when it is one)
  FileIdentity input;  // the file read
  struct stat original {};
  int reserve = -1;   // an unnamed new file, opened to show that the folder takes one
  int input_fd = -1;  // the input's, held by its text file until the run ends

  // The old backup: held open and locked from its check to its end.
  bool old_backup = false;
  FileIdentity old_backup_entry;
  int old_backup_hold = -1;
  bool backup_stands = false;  // the backup name is a second name of the input already

  int output_fd = -1;
  FileIdentity output;
  bool changing = false;       // from the first change of a name to the last
  bool new_named = false;      // the new file has its hidden name
  bool old_set_aside = false;  // the old backup is under its hidden name
  bool backup_linked = false;  // the backup name is a second name of the original
  bool input_moved = false;    // without hard links: the original is under the backup name
  bool new_in_place = false;   // the input's name holds the new text
  bool unchanged = false;      // the new text is the original's: nothing was changed
  bool unsynced = false;       // the names changed, but the folder could not be synced
};

extern Work work;

[[noreturn]] void fail(int err, Access access, std::string_view operation);
// An entry that is not the run's own holds a name the run needs: it is named.
[[noreturn]] void in_the_way(std::string_view operation, std::string_view name);
[[noreturn]] void fail_at(int err, Access access, std::string_view operation,
                          std::string_view name);

int open_at(int dir, const std::string& name, int flags, mode_t mode = 0);
int try_lock(int fd);  // 0, or errno
bool lock(int fd);     // false only when another holds it
void close_fd(int& fd);

bool stat_entry(std::string_view name, struct stat& st, int flags = AT_SYMLINK_NOFOLLOW);
bool entry_is(std::string_view name, const FileIdentity& identity);
bool unlink_entry(const std::string& name);
bool leftover_exists(const std::string& name);
bool sync_folder();  // false when the sync failed

// The work of the run before, with what it held, ends; nothing is given back by it.
void reset_work();

// The old backup's steps in the change of names (old_backup.cpp).
void set_old_backup_aside();
void drop_old_backup();

}  // namespace rewrap::platform::in_place_work
