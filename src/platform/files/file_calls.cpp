#include "platform/files/file_calls.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace rewrap::platform {

namespace {
// The calls with optional arguments or overloads, at a fixed signature.
int open_at(int dir, const char* name, int flags, mode_t mode) {
  return ::openat(dir, name, flags, mode);
}
int fcntl_int(int fd, int command, int argument) {
  return ::fcntl(fd, command, argument);
}
int ioctl_pointer(int fd, unsigned long request, void* argument) {
  return ::ioctl(fd, request, argument);
}
constexpr FileCalls system_calls = {
    ::read,      ::write,     ::close,        ::renameat2,  ::renameat, ::linkat,      open_at,
    ::fstat,     ::fstatat,   ::unlinkat,     ::fchmod,     ::fchown,   ::fsync,       ::flock,
    ::faccessat, fcntl_int,   ::opendir,      ::readdir,    ::closedir, ::pread,       ::flistxattr,
    ::fgetxattr, ::fsetxattr, ::fremovexattr, ::readlinkat, ::statx,    ioctl_pointer, ::fpathconf};
}  // namespace

FileCalls file_calls = system_calls;

// A copy of the constant table, untouched by replaced entries: assigning it to file_calls restores
// them.
FileCalls system_file_calls() {
  return system_calls;
}

}  // namespace rewrap::platform
