#pragma once
// The system calls under the files layer, in one place so that a test can make any of
// them fail, return early or be interrupted.

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace rewrap::platform {

struct FileCalls {
  ssize_t (*read)(int fd, void* data, std::size_t size);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*close)(int fd);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*fchmod)(int fd, mode_t mode);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fsync)(int fd);
  int (*flock)(int fd, int operation);
  int (*faccessat)(int dir, const char* name, int mode, int flags);
  int (*fcntl)(int fd, int command, int argument);
  DIR* (*opendir)(const char* name);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  ssize_t (*pread)(int fd, void* data, std::size_t size, off_t offset);
  ssize_t (*flistxattr)(int fd, char* names, std::size_t size);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, std::size_t size);
  int (*fsetxattr)(int fd, const char* name, const void* value, std::size_t size, int flags);
  int (*fremovexattr)(int fd, const char* name);
  ssize_t (*readlinkat)(int dir, const char* name, char* buffer, std::size_t size);
  int (*statx)(int dir, const char* name, int flags, unsigned mask, struct statx* st);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  long (*fpathconf)(int fd, int name);
};
extern FileCalls file_calls;
FileCalls system_file_calls();

}  // namespace rewrap::platform
