// The new text compared with the original as it is written, so that a text that would
// change nothing is known without a pass of its own.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/files/file_calls.hpp"
#include "platform/files/files.hpp"

namespace rewrap::platform {

// The bytes held that were not compared yet, against the file compared with: its pages
// were read a moment ago, so this is a copy from the cache, and it stops at the first
// byte that differs.
void detail::compare_held(TextFile& f) {
  if (!f.same_so_far) return;
  static std::uint8_t original[64 * 1024];
  const std::uint8_t* p = f.buffer.get() + f.compared_held;
  std::size_t n = f.buffer_end - f.compared_held;
  while (n != 0 && f.same_so_far) {
    const ssize_t got = file_calls.pread(f.same_as, original, std::min(n, sizeof original),
                                         static_cast<off_t>(f.compared));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      f.same_so_far = false;  // the original is shorter, or cannot be read: not the same
      return;
    }
    const auto size = static_cast<std::size_t>(got);
    f.same_so_far = std::memcmp(p, original, size) == 0;
    f.compared += size;
    p += size;
    n -= size;
  }
}

void compare_output_with(TextFile& f, int fd) {
  f.same_as = fd;
  f.same_so_far = fd >= 0;
  f.compared = 0;
  f.compared_held = 0;
}

bool output_is_original(const TextFile& f, std::uint64_t size) {
  return f.same_so_far && f.compared == size;
}

}  // namespace rewrap::platform
