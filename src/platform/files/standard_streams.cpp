#include "platform/files/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {
bool closed_streams[3];
}

void open_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed_streams[fd] = true;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

bool closed_at_start(int fd) {
  return fd >= 0 && fd <= 2 && closed_streams[fd];
}

void open_standard_input(TextFile& f) {
  attach_file(f, STDIN_FILENO, FileMode::input, "open_read");
}

void open_standard_output(TextFile& f) {
  constexpr std::string_view operation = "open_write";
  // The text would go to the null device in its place, and be lost without a word.
  if (closed_at_start(STDOUT_FILENO)) runtime_error(error_invalid_handle, operation);
  attach_file(f, STDOUT_FILENO, FileMode::output, operation);
}

}  // namespace rewrap::platform
