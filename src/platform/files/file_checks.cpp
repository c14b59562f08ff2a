#include "platform/files/file_checks.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/files.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/judged_open.hpp"
#include "platform/files/leases.hpp"

namespace rewrap::platform {

namespace {

bool stat_path(const std::string& path, struct stat& st, int flags) {
  return file_calls.fstatat(AT_FDCWD, path.c_str(), &st, flags) == 0;
}

// No free descriptor says nothing of the file: it is the runtime error where it happens.
void fail_without_descriptor(int err) {
  if (err == EMFILE || err == ENFILE) runtime_error(error_too_many_open_files, "open_input");
}

// A run holds its input, and the original it reads, locked until it ends. A shared lock
// only looks, and is given up at once: it never keeps another look out.
bool held_by_a_run(int fd) {
  int result;
  do {
    result = file_calls.flock(fd, LOCK_SH | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) file_calls.flock(fd, LOCK_UN);
  return result != 0 && (errno == EWOULDBLOCK || errno == EAGAIN);
}

enum class Opened : std::uint8_t { fine, unreadable, held };

// An old backup: a link there is replaced itself, and what it leads to is no run's
// original.
Opened open_and_look(int folder, const std::string& name) {
  const JudgedFile judged = open_judged(folder, name, Links::refused);
  if (judged.fd < 0) {
    fail_without_descriptor(errno);
    return Opened::unreadable;
  }
  const bool held = held_by_a_run(judged.fd);
  file_calls.close(judged.fd);  // and with it the lock taken to look
  return held ? Opened::held : Opened::fine;
}

// --- The walk to a folder, one component at a time ---

constexpr int most_links = 40;  // as the kernel allows on one path

int open_step(int dir, const char* name) {
  int fd;
  do {
    fd = file_calls.openat(dir, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void close_keeping_errno(int fd) {
  const int err = errno;
  file_calls.close(fd);
  errno = err;
}

int walk_from(int dir, std::string_view path, int& links_left, bool* stranger_link);

// A link is followed only for the one who made it or for the owner of what it leads to:
// otherwise a run by root would be led into a folder the link's owner chose.
int follow_link(int dir, const std::string& name, const struct stat& link, int& links_left,
                bool* stranger_link) {
  struct stat target {};
  if (--links_left < 0) {
    errno = ELOOP;
    return -1;
  }
  if (file_calls.fstatat(dir, name.c_str(), &target, 0) != 0) return -1;
  if (link.st_uid != geteuid() && link.st_uid != target.st_uid) {
    if (stranger_link != nullptr) *stranger_link = true;
    errno = EACCES;
    return -1;
  }
  std::string to(PATH_MAX, '\0');
  const ssize_t length = file_calls.readlinkat(dir, name.c_str(), to.data(), to.size());
  if (length < 0) return -1;
  to.resize(static_cast<std::size_t>(length));
  const int from = file_calls.fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (from < 0) return -1;
  const int reached = walk_from(from, to, links_left, stranger_link);
  // The link may have been swapped since its owner was checked: only the folder that
  // was judged is taken.
  struct stat now {};
  if (reached >= 0 &&
      (file_calls.fstat(reached, &now) != 0 || identity_of(now) != identity_of(target))) {
    file_calls.close(reached);
    if (stranger_link != nullptr) *stranger_link = true;
    errno = EACCES;
    return -1;
  }
  return reached;
}

// From the folder `dir` (taken over) along `path`; the folder reached, or -1.
int walk_from(int dir, std::string_view path, int& links_left, bool* stranger_link) {
  if (!path.empty() && path.front() == '/') {
    file_calls.close(dir);
    dir = open_step(AT_FDCWD, "/");
    if (dir < 0) return -1;
  }
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part(path.substr(at, end - at));
    at = end + 1;
    if (part.empty() || part == ".") continue;
    struct stat st {};
    const bool is_link = part != ".." &&
                         file_calls.fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(st.st_mode);
    const int next = is_link ? follow_link(dir, part, st, links_left, stranger_link)
                             : open_step(dir, part.c_str());
    close_keeping_errno(dir);
    if (next < 0) return -1;
    dir = next;
  }
  return dir;
}

}  // namespace

int open_folder_by_rule(const std::string& path, bool* stranger_link) {
  const int start = open_step(AT_FDCWD, ".");
  if (start < 0) return -1;
  int links_left = most_links;
  return walk_from(start, path, links_left, stranger_link);
}

HostName find_host_path(std::string_view path) {
  HostName found;
  struct stat st {};
  // c_str() ends at the first NUL, so a path containing one would look up a shorter name; it is
  // refused instead.
  const std::string host_path(path);
  if (path.empty() || path.find('\0') != std::string_view::npos ||
      !stat_path(host_path, st, AT_SYMLINK_NOFOLLOW)) {
    found.error = error_file_not_found;
    return found;
  }
  // A trailing "/" belongs to no component: "docs/" is the entry docs.
  std::string rest = host_path;
  while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
  // "docs/a.txt" gives "docs" and "a.txt", a bare "a.txt" gives ".", and "/a" keeps "/" as its
  // folder.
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

namespace {

InputCheck check_judged(HostName& file, const JudgedFile& judged);

// The file looked at again: while its name still leads to the file held, only whether a
// writer came meanwhile; otherwise what the name holds now is judged (the run, which
// reads the file held, then finds the name changed).
InputCheck check_held(HostName& file) {
  struct stat now {};
  struct stat held {};
  if (file_calls.fstatat(file.folder, file.name.c_str(), &now, 0) != 0 ||
      file_calls.fstat(file.held, &held) != 0 || identity_of(now) != identity_of(held)) {
    file.held = -1;
    return check_judged(file, open_judged(file.folder, file.name, Links::followed));
  }
  if (lease_broken(file.held) && take_read_lease(file.held) == Lease::writer)
    return InputCheck::writer;
  return InputCheck::fine;
}

InputCheck check_judged(HostName& file, const JudgedFile& judged) {
  switch (judged.verdict) {
    case Judged::opened:
      break;
    case Judged::missing:
      return InputCheck::missing;
    case Judged::not_regular:
      return S_ISDIR(judged.file.st_mode) ? InputCheck::folder : InputCheck::not_regular;
    case Judged::stranger_link:
      return InputCheck::fine;  // refused when the run opens the file
    case Judged::unreadable:
      fail_without_descriptor(errno);
      return InputCheck::unreadable;
    case Judged::no_proc:
      return InputCheck::no_proc;
  }
  const int fd = judged.fd;
  InputCheck check = InputCheck::fine;
  if (held_by_a_run(fd)) {
    check = InputCheck::held;
  } else if (take_read_lease(fd) == Lease::writer) {
    check = InputCheck::writer;
  } else if (file_calls.faccessat(file.folder, ".", W_OK | X_OK, AT_EACCESS) != 0) {
    check = InputCheck::no_new_file;
  }
  if (check != InputCheck::fine) {
    forget_lease(fd);
    file_calls.close(fd);
    return check;
  }
  file.held = fd;
  file.looked_at = identity_of(judged.file);
  return InputCheck::fine;
}

}  // namespace

InputCheck check_input(HostName& file) {
  bool stranger_link = false;
  if (file.folder < 0) file.folder = open_folder_by_rule(file.directory, &stranger_link);
  if (file.folder < 0) fail_without_descriptor(errno);
  // A stranger's link on the way is refused when the run opens the file.
  if (file.folder < 0 && stranger_link) return InputCheck::fine;
  if (file.folder < 0) return errno == EACCES ? InputCheck::unreadable : InputCheck::missing;
  if (file.name.empty()) return InputCheck::folder;  // the root folder is its own name
  if (file.held >= 0) return check_held(file);
  return check_judged(file, open_judged(file.folder, file.name, Links::followed));
}

BackupCheck check_old_backup(const HostName& input, const std::string& name) {
  const int dir = try_open_folder(input);
  if (dir < 0) return BackupCheck::fine;  // the run finds what stops it, if anything
  struct stat st {};
  const auto held = [&] { return open_and_look(dir, name) == Opened::held; };
  const BackupCheck check = file_calls.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                                ? BackupCheck::fine
                                : old_backup_check(st, held);
  file_calls.close(dir);
  return check;
}

FileIdentity identity_of_path(const std::string& path) {
  struct stat st {};
  if (!stat_path(path, st, 0)) return {};
  return identity_of(st);
}

FileIdentity identity_of_folder(const HostName& file) {
  struct stat st {};
  if (file.folder < 0 || file_calls.fstat(file.folder, &st) != 0)
    return identity_of_path(file.directory);
  return identity_of(st);
}

int try_open_folder(const HostName& file) {
  const int fd = file.folder >= 0 ? file_calls.fcntl(file.folder, F_DUPFD_CLOEXEC, 0)
                                  : open_folder_by_rule(file.directory);
  if (fd < 0) fail_without_descriptor(errno);
  return fd;
}

EntryBeside look_beside(const HostName& input, std::string_view other) {
  EntryBeside look;
  const std::string& name = input.name;
  const int dir = try_open_folder(input);
  if (dir < 0) return look;
  const std::string other_name(other);
  struct stat file {};
  struct stat entry {};
  look.exists = file_calls.fstatat(dir, other_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
  look.is_the_entry = look.exists &&
                      file_calls.fstatat(dir, name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 &&
                      identity_of(entry) == identity_of(file);
  look.another_users = look.exists && file_calls.fstatat(dir, name.c_str(), &file, 0) == 0 &&
                       another_users_entry(dir, entry, file.st_uid);
  look.leads_to_the_file = look.exists && file_calls.fstatat(dir, name.c_str(), &file, 0) == 0 &&
                           file_calls.fstatat(dir, other_name.c_str(), &entry, 0) == 0 &&
                           identity_of(entry) == identity_of(file);
  file_calls.close(dir);
  return look;
}

bool another_users_entry(int folder, const struct stat& entry, uid_t file_owner) {
  struct stat st {};
  if (file_calls.fstat(folder, &st) != 0 || (st.st_mode & S_ISVTX) == 0) return false;
  const uid_t runs_for = geteuid() == 0 ? file_owner : geteuid();
  return entry.st_uid != st.st_uid && entry.st_uid != runs_for;
}

std::size_t read_start_of(const HostName& file, std::span<std::uint8_t> into) {
  if (file.held >= 0) return read_start_of(file.held, into);
  const int dir = try_open_folder(file);
  if (dir < 0) return 0;
  const JudgedFile judged = open_judged(dir, file.name, Links::followed);
  file_calls.close(dir);
  if (judged.fd < 0) return 0;
  const std::size_t got = read_start_of(judged.fd, into);
  file_calls.close(judged.fd);
  return got;
}

LeftByARun left_by_a_stopped_run(const HostName& input, std::string_view new_text,
                                 std::string_view backup, std::string_view aside) {
  LeftByARun left;
  const int dir = try_open_folder(input);
  if (dir < 0) return left;
  struct stat st {};
  const auto regular = [&](std::string_view name, bool own) {
    return file_calls.fstatat(dir, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(st.st_mode) && (!own || st.st_uid == geteuid());
  };
  if (file_calls.fstatat(dir, input.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    left.backup = regular(backup, false);
    left.new_text = regular(new_text, true);
    left.aside = regular(aside, true);
  }
  file_calls.close(dir);
  return left;
}

std::string folder_path_now(const HostName& file, int folder) {
  struct stat held {};
  struct stat named {};
  if (file_calls.fstat(folder, &held) != 0 ||
      (file_calls.fstatat(AT_FDCWD, file.directory.c_str(), &named, 0) == 0 &&
       identity_of(named) == identity_of(held)))
    return file.directory;
  char where[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  const ssize_t n = file_calls.readlinkat(AT_FDCWD, link.c_str(), where, sizeof where - 1);
  return n > 0 ? std::string(where, static_cast<std::size_t>(n)) : file.directory;
}

}  // namespace rewrap::platform
