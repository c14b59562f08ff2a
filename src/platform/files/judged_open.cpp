#include "platform/files/judged_open.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file_calls.hpp"
#include "platform/files/file_identity.hpp"

namespace rewrap::platform {

namespace {

int open_at(int dir, const char* name, int flags) {
  int fd;
  do {
    fd = file_calls.openat(dir, name, flags | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void close_keeping_errno(int fd) {
  if (fd < 0) return;
  const int err = errno;
  file_calls.close(fd);
  errno = err;
}

Judged verdict_of_errno() {
  return errno == ENOENT || errno == ENOTDIR ? Judged::missing : Judged::unreadable;
}

// The object held by `path_fd`, opened for reading through the process's view of its
// descriptors: a magic link that leads to that object and to no other.
int reopen_for_reading(int path_fd, Judged& verdict) {
  const std::string through = "/proc/self/fd/" + std::to_string(path_fd);
  const int fd = open_at(AT_FDCWD, through.c_str(), O_RDONLY | O_NOCTTY);
  if (fd >= 0) return fd;
  // The object held cannot have gone: without the view there is no safe way to it.
  verdict = errno == ENOENT ? Judged::no_proc : Judged::unreadable;
  return -1;
}

bool same_object(const struct stat& a, const struct stat& b) {
  return identity_of(a) == identity_of(b);
}

}  // namespace

bool link_may_be_followed(const struct stat& entry, const struct stat& file) {
  return !S_ISLNK(entry.st_mode) || entry.st_uid == geteuid() || entry.st_uid == file.st_uid;
}

namespace {

// The object the entry stands for, held without effect: the entry itself, or what the
// link leads to; -1, with the verdict, when there is none to open.
int hold_what_it_leads_to(int folder, const std::string& name, int entry_fd, Links links,
                          JudgedFile& judged) {
  if (file_calls.fstat(entry_fd, &judged.entry) != 0) {
    judged.verdict = Judged::unreadable;
    return -1;
  }
  if (!S_ISLNK(judged.entry.st_mode)) {
    judged.file = judged.entry;
    return entry_fd;
  }
  if (links == Links::refused) {
    judged.verdict = Judged::not_regular;
    return -1;
  }
  const int fd = open_at(folder, name.c_str(), O_PATH);
  if (fd < 0) {
    judged.verdict = verdict_of_errno();
    return -1;
  }
  // The entry must still be the link that was judged once its end is held.
  struct stat now {};
  if (file_calls.fstat(fd, &judged.file) != 0 ||
      file_calls.fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_object(now, judged.entry)) {
    file_calls.close(fd);
    judged.verdict = Judged::missing;
    errno = ENOENT;
    return -1;
  }
  return fd;
}

void judge_and_open(int file_fd, JudgedFile& judged) {
  if (!S_ISREG(judged.file.st_mode)) {
    judged.verdict = Judged::not_regular;
    return;
  }
  if (!link_may_be_followed(judged.entry, judged.file)) {
    judged.verdict = Judged::stranger_link;
    return;
  }
  judged.fd = reopen_for_reading(file_fd, judged.verdict);
  if (judged.fd < 0) return;
  struct stat opened {};
  if (file_calls.fstat(judged.fd, &opened) != 0 || !same_object(opened, judged.file)) {
    close_keeping_errno(judged.fd);
    judged.fd = -1;
    judged.verdict = Judged::missing;
    return;
  }
  judged.verdict = Judged::opened;
}

}  // namespace

JudgedFile open_judged(int folder, const std::string& name, Links links) {
  JudgedFile judged;
  const int entry_fd = open_at(folder, name.c_str(), O_PATH | O_NOFOLLOW);
  if (entry_fd < 0) {
    judged.verdict = verdict_of_errno();
    return judged;
  }
  const int file_fd = hold_what_it_leads_to(folder, name, entry_fd, links, judged);
  if (file_fd >= 0) judge_and_open(file_fd, judged);
  if (file_fd >= 0 && file_fd != entry_fd) close_keeping_errno(file_fd);
  close_keeping_errno(entry_fd);
  return judged;
}

}  // namespace rewrap::platform
