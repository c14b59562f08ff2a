// The new file written past the page cache: its whole blocks go from the buffer to the
// device with O_DIRECT, so that the kernel neither copies them nor keeps them.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/files/file_calls.hpp"
#include "platform/files/files.hpp"
#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

namespace {

constexpr std::size_t usual_align = 4096;

// The alignment direct writes to the file need, 0 where its file system takes none, or
// needs more than the buffer's page alignment gives.
std::size_t direct_alignment(int fd) {
  struct statx st {};
  if (file_calls.statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) != 0 ||
      (st.stx_mask & STATX_DIOALIGN) == 0)
    return usual_align;  // an older kernel: try, and fall back if it refuses
  if (st.stx_dio_offset_align == 0 || st.stx_dio_mem_align > buffer_alignment) return 0;
  return std::max<std::size_t>(st.stx_dio_offset_align, st.stx_dio_mem_align);
}

// Turns the host file's direct mode on or off; false when it cannot be.
bool set_direct(TextFile& f, bool on) {
  const int flags = file_calls.fcntl(f.fd, F_GETFL, 0);
  if (flags < 0 || file_calls.fcntl(f.fd, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0)
    return false;
  f.direct = on;
  return true;
}

// The whole blocks of the first n bytes written direct; how many were written, which
// falls short of them when the file system refused (EINVAL). `error` is set on failure.
std::size_t write_blocks(TextFile& f, std::size_t n, std::uint8_t& error) {
  const std::uint8_t* const p = f.buffer.get();
  const std::size_t whole = n / f.direct_align * f.direct_align;
  std::size_t done = 0;
  while (done < whole) {
    const ssize_t written = file_calls.write(f.fd, p + done, whole - done);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EINVAL) break;  // refused, or off a block after a short write
    if (written < 0) {
      error = dos_error(errno, Access::writing);
      break;
    }
    if (written == 0) {
      error = error_disk_write;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

}  // namespace

void write_past_cache(TextFile& f) {
  if (f.mode != FileMode::output) return;
  const std::size_t align = direct_alignment(f.fd);
  const std::size_t size = text_buffer_size != 0 ? text_buffer_size : direct_buffer_size;
  if (align == 0 || size % align != 0) return;
  std::uint8_t* const larger = static_cast<std::uint8_t*>(
      ::operator new[](size, std::align_val_t{buffer_alignment}, std::nothrow));
  if (larger == nullptr) return;  // the buffer it has does
  f.buffer.reset(larger);
  f.buffer_size = size;
  f.buffer_end = 0;
  f.direct_align = align;
}

std::uint8_t detail::flush_past_cache(TextFile& f, bool last) {
  const std::size_t held = f.buffer_end;
  f.buffer_end = 0;
  // Direct from the first full buffer on: a text that fits it goes through the cache.
  if (!f.direct && (last || !set_direct(f, true))) {
    if (!last) f.direct_align = 0;  // refused: buffered from here on
    return write_all(f.fd, f.buffer.get(), held);
  }
  std::uint8_t error = 0;
  const std::size_t done = write_blocks(f, held, error);
  if (error != 0) return error;
  const bool refused = done < held / f.direct_align * f.direct_align;
  const std::size_t rest = held - done;
  if (!last && !refused) {
    if (rest != 0) std::memmove(f.buffer.get(), f.buffer.get() + done, rest);
    f.buffer_end = rest;
    return 0;
  }
  // The last part, short of a block, and whatever was refused, through the cache.
  if (!set_direct(f, false)) return dos_error(errno, Access::writing);
  if (refused) f.direct_align = 0;
  return write_all(f.fd, f.buffer.get() + done, rest);
}

}  // namespace rewrap::platform
