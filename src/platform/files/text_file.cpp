// The buffered text file, read and written a block at a time, and the two forms of its
// line ends.
#include "platform/files/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/line_ends.hpp"
#include "platform/files/signals.hpp"
#include "reflow/ascii.hpp"

namespace rewrap::platform {

using reflow::Bytes;
using reflow::first_high_byte;
using reflow::ShortString;

std::size_t text_buffer_size;

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t ctrl_z = 26;

void give_buffer(TextFile& f, int fd, std::string_view operation) {
  f.buffer_size = text_buffer_size != 0 ? text_buffer_size : normal_buffer_size;
  f.block_size = f.buffer_size;
  // Input takes the margin in front of a block; output starts at the buffer's start.
  const bool fits = f.buffer_size <= SIZE_MAX - read_margin - buffer_alignment;
  f.buffer.reset(
      fits ? static_cast<std::uint8_t*>(::operator new[](
                 read_margin + f.buffer_size, std::align_val_t{buffer_alignment}, std::nothrow))
           : nullptr);
  if (!f.buffer) {
    file_calls.close(fd);
    runtime_error(error_heap_overflow, operation);
  }
  f.buffer_pos = 0;
  f.buffer_end = 0;
  f.ctrl_z_pos = 0;
  f.high_byte_pos = 0;
  f.bytes_read = 0;
  f.input_ended = false;
  f.direct_align = 0;
  f.direct = false;
}

void forget_host_file(TextFile& f) {
  f.fd = -1;
  f.mode = FileMode::closed;
  f.buffer.reset();
  f.buffer_size = 0;
  f.buffer_pos = 0;
  f.buffer_end = 0;
  f.ctrl_z_pos = 0;
  f.high_byte_pos = 0;
  f.bytes_read = 0;
  f.ahead.reset();
  f.ahead_size = 0;
  f.input_ended = false;
  f.direct_align = 0;
  f.direct = false;
}

// --- Input ---

void need_input(const TextFile& f, std::string_view operation) {
  if (f.mode != FileMode::input) runtime_error(error_not_open_for_input, operation);
}

void find_high_byte(TextFile& f);

// Reads the next block behind the first `kept` bytes of the buffer (at most
// read_margin); false when the host file has no more. The block goes to the same place
// whatever is kept, and the kept bytes right in front of it.
bool read_block(TextFile& f, std::size_t kept, std::string_view operation) {
  check_deferred_signal();
  std::uint8_t* const block = f.buffer.get() + read_margin;
  if (kept != 0) std::memmove(block - kept, f.buffer.get(), kept);
  ssize_t n;
  do {
    n = file_calls.read(f.fd, block, std::min(f.buffer_size, f.block_size));
  } while (n < 0 && errno == EINTR);
  if (n < 0) runtime_error(dos_error(errno, Access::reading), operation);
  f.buffer_pos = read_margin - kept;
  f.buffer_end = read_margin + static_cast<std::size_t>(n);
  f.bytes_read += static_cast<std::size_t>(n);
  f.input_ended = n == 0;
  // DOS text ends at the first Ctrl-Z, which no read goes past: one search per block
  // leaves the per-line search one byte to look for.
  const std::uint8_t* const start = f.buffer.get() + f.buffer_pos;
  const void* ctrl_z_found = std::memchr(start, ctrl_z, f.buffer_end - f.buffer_pos);
  f.ctrl_z_pos = ctrl_z_found != nullptr
                     ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z_found) -
                                                f.buffer.get())
                     : f.buffer_end;
  find_high_byte(f);
  return n != 0;
}

// Reads the next block once the buffer is used up; false when the host file has no more.
bool refill(TextFile& f, std::string_view operation) {
  if (f.input_ended) {
    check_deferred_signal();
    return false;
  }
  return read_block(f, 0, operation);
}

inline bool have_input(TextFile& f, std::string_view operation) {
  return f.buffer_pos < f.buffer_end || refill(f, operation);
}

// --- Output ---

void need_output(const TextFile& f, std::string_view operation) {
  if (f.mode != FileMode::output) runtime_error(error_not_open_for_output, operation);
}

// The reader of the output has gone: nothing more can be delivered, and the program ends
// as any filter in a pipeline does, by SIGPIPE, quietly. The signal reached the program
// with the write unless it was ignored or blocked; here it ends the program in any case.
[[noreturn]] void end_at_closed_pipe() {
  std::signal(SIGPIPE, SIG_DFL);
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  std::raise(SIGPIPE);
  ::sigprocmask(SIG_UNBLOCK, &pipe_signal, nullptr);
  std::_Exit(128 + SIGPIPE);
}

// Writes out the bytes held; 0 or the error number. The bytes are gone either way,
// except an output past the page cache keeps a part short of a block until `last`.
std::uint8_t flush_buffer(TextFile& f, bool last = true) {
  check_deferred_signal();
  if (f.direct_align != 0) return detail::flush_past_cache(f, last);
  const std::size_t held = f.buffer_end;
  f.buffer_end = 0;
  return detail::write_all(f.fd, f.buffer.get(), held);
}

void put_across_flushes(TextFile& f, const std::uint8_t* p, std::size_t n,
                        std::string_view operation) {
  while (n != 0) {
    if (f.buffer_end == f.buffer_size) {
      if (const std::uint8_t number = flush_buffer(f, false)) runtime_error(number, operation);
    }
    const std::size_t part = std::min(n, f.buffer_size - f.buffer_end);
    std::memcpy(f.buffer.get() + f.buffer_end, p, part);
    f.buffer_end += part;
    p += part;
    n -= part;
  }
}

inline void put(TextFile& f, const std::uint8_t* p, std::size_t n, std::string_view operation) {
  need_output(f, operation);
  if (n > f.buffer_size - f.buffer_end) return put_across_flushes(f, p, n, operation);
  if (n != 0) std::memcpy(f.buffer.get() + f.buffer_end, p, n);  // an empty view may be null
  f.buffer_end += n;
}

}  // namespace

void attach_file(TextFile& f, int fd, FileMode mode, std::string_view operation) {
  give_buffer(f, fd, operation);
  f.fd = fd;
  f.mode = mode;
}

namespace {

// The first byte above 127 before the text's end in the buffer, else buffer_end.
void find_high_byte(TextFile& f) {
  const std::uint8_t* const start = f.buffer.get() + f.buffer_pos;
  f.high_byte_pos = f.buffer_pos + first_high_byte(start, f.ctrl_z_pos - f.buffer_pos);
  if (f.high_byte_pos == f.ctrl_z_pos) f.high_byte_pos = f.buffer_end;
}

// Reads behind the bytes in the buffer until `most` are unread there (the buffer has
// room for them behind its unread ones) or the input has ended. A pipe gives what its
// writer has written so far: the next reads go behind it.
void fill_to(TextFile& f, std::size_t most, std::string_view operation) {
  while (f.buffer_end - f.buffer_pos < most && !f.input_ended) {
    std::uint8_t* const end = f.buffer.get() + f.buffer_end;
    ssize_t n;
    do {
      n = file_calls.read(f.fd, end, most - (f.buffer_end - f.buffer_pos));
    } while (n < 0 && errno == EINTR);
    if (n < 0) runtime_error(dos_error(errno, Access::reading), operation);
    if (n == 0) {
      f.input_ended = true;
      break;
    }
    const bool ctrl_z_seen = f.ctrl_z_pos != f.buffer_end;
    f.buffer_end += static_cast<std::size_t>(n);
    f.bytes_read += static_cast<std::size_t>(n);
    if (ctrl_z_seen) continue;
    const void* ctrl_z_found = std::memchr(end, ctrl_z, static_cast<std::size_t>(n));
    f.ctrl_z_pos = ctrl_z_found != nullptr
                       ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ctrl_z_found) -
                                                  f.buffer.get())
                       : f.buffer_end;
  }
  find_high_byte(f);
}

}  // namespace

Bytes read_first_block(TextFile& f, std::size_t most) {
  constexpr std::string_view operation = "read_chunk";
  need_input(f, operation);
  most = std::min(most, f.buffer_size);
  if (!read_block(f, 0, operation)) return {};
  fill_to(f, most, operation);
  return {f.buffer.get() + f.buffer_pos, std::min(most, f.buffer_end - f.buffer_pos)};
}

Bytes look_ahead(TextFile& f, std::size_t most) {
  constexpr std::string_view operation = "read_chunk";
  need_input(f, operation);
  const std::size_t unread = f.buffer_end - f.buffer_pos;
  std::uint8_t* const from = f.buffer.get() + f.buffer_pos;
  if (unread >= most || f.input_ended) return {from, std::min(most, unread)};
  if (f.fd != STDIN_FILENO) {
    // A file opened here is read again where it lies, the buffer left as it is.
    if (f.ahead_size < most) {
      f.ahead.reset(new (std::nothrow) std::uint8_t[most]);
      if (!f.ahead) runtime_error(error_heap_overflow, operation);
      f.ahead_size = most;
    }
    if (unread != 0) std::memcpy(f.ahead.get(), from, unread);
    std::size_t got = unread;
    while (got < most) {
      const ssize_t n = file_calls.pread(f.fd, f.ahead.get() + got, most - got,
                                         static_cast<off_t>(f.bytes_read + (got - unread)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) runtime_error(dos_error(errno, Access::reading), operation);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return {f.ahead.get(), got};
  }
  // Standard input may be a pipe: its unread bytes go to the front of a buffer large
  // enough for the look, and the look is read behind them, to be read on from there.
  if (f.buffer_size < most) {
    std::unique_ptr<std::uint8_t[], BufferRelease> larger(static_cast<std::uint8_t*>(
        ::operator new[](read_margin + most, std::align_val_t{buffer_alignment}, std::nothrow)));
    if (!larger) runtime_error(error_heap_overflow, operation);
    if (unread != 0) std::memcpy(larger.get() + read_margin, from, unread);
    f.buffer = std::move(larger);
    f.buffer_size = most;
  } else if (unread != 0) {
    std::memmove(f.buffer.get() + read_margin, from, unread);
  }
  const std::size_t ctrl_z_at = f.ctrl_z_pos - f.buffer_pos;
  f.buffer_pos = read_margin;
  f.buffer_end = read_margin + unread;
  f.ctrl_z_pos = std::min(read_margin + ctrl_z_at, f.buffer_end);
  fill_to(f, most, operation);
  return {f.buffer.get() + f.buffer_pos, std::min(most, f.buffer_end - f.buffer_pos)};
}

std::size_t read_start_of(int fd, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t n =
        file_calls.pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

std::size_t read_start_of(const TextFile& f, std::span<std::uint8_t> into) {
  return read_start_of(f.fd, into);
}

TextFile::~TextFile() {
  if (fd >= 0) file_calls.close(fd);
}

void flush_file(TextFile& f) {
  constexpr std::string_view operation = "close_file";
  need_output(f, operation);
  if (const std::uint8_t number = flush_buffer(f)) runtime_error(number, operation);
}

void close_file(TextFile& f) {
  constexpr std::string_view operation = "close_file";
  if (f.mode == FileMode::closed) runtime_error(error_file_not_open, operation);
  const Access access = f.mode == FileMode::output ? Access::writing : Access::reading;
  std::uint8_t number = f.mode == FileMode::output ? flush_buffer(f) : 0;
  // Linux has closed the descriptor even when close reports EINTR.
  if (file_calls.close(f.fd) != 0 && errno != EINTR && number == 0)
    number = dos_error(errno, access);
  forget_host_file(f);
  if (number != 0) runtime_error(number, operation);
}

// --- DOS text: a CR ends a line, with one LF behind it; a Ctrl-Z ends the text ---

Bytes detail::read_chunk_view(TextFile& f, ShortString<255>& spare, std::size_t limit) {
  constexpr std::string_view operation = "read_chunk";
  need_input(f, operation);
  spare.clear();
  limit = std::min(limit, spare.capacity());
  if (!have_input(f, operation)) return spare.bytes();
  if (Bytes piece; detail::take_piece_in_buffer(f, limit, piece)) return piece;
  for (;;) {
    const std::size_t part = std::min(f.buffer_end - f.buffer_pos, limit - spare.length());
    const std::size_t m = detail::line_part_length(f, part);
    spare.append(Bytes{f.buffer.get() + f.buffer_pos, m});
    f.buffer_pos += m;
    if (m < part || spare.length() == limit) break;  // at a CR or Ctrl-Z, or full
    if (!have_input(f, operation)) break;
  }
  return spare.bytes();
}

namespace detail {

std::uint8_t write_all(int fd, const std::uint8_t* p, std::size_t n) {
  while (n != 0) {
    const ssize_t written = file_calls.write(fd, p, n);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EPIPE) end_at_closed_pipe();
    if (written < 0) return dos_error(errno, Access::writing);
    if (written == 0) return error_disk_write;  // no progress: nothing more will fit
    p += written;
    n -= static_cast<std::size_t>(written);
  }
  return 0;
}

bool at_line_end(TextFile& f) {
  constexpr std::string_view operation = "at_line_end";
  need_input(f, operation);
  if (!have_input(f, operation)) return true;
  const std::uint8_t c = f.buffer[f.buffer_pos];
  return c == carriage_return || c == ctrl_z;
}

bool at_file_end(TextFile& f) {
  constexpr std::string_view operation = "at_file_end";
  need_input(f, operation);
  return !have_input(f, operation) || f.buffer[f.buffer_pos] == ctrl_z;
}

std::size_t skip_line_end(TextFile& f) {
  constexpr std::string_view operation = "skip_line_end";
  need_input(f, operation);
  while (have_input(f, operation)) {
    const std::size_t left = f.buffer_end - f.buffer_pos;
    const std::size_t n = detail::line_part_length(f, left);
    f.buffer_pos += n;
    if (n == left) continue;
    if (f.buffer[f.buffer_pos] == ctrl_z) return 0;
    ++f.buffer_pos;  // the CR
    if (!have_input(f, operation) || f.buffer[f.buffer_pos] != line_feed) return 1;
    ++f.buffer_pos;
    return 2;
  }
  return 0;
}

void write_text(TextFile& f, Bytes s) {
  put(f, s.data(), s.size(), "write_text");
}

void write_line(TextFile& f) {
  static constexpr std::uint8_t line_end[] = {carriage_return, line_feed};
  put(f, line_end, sizeof line_end, "write_line");
}

}  // namespace detail

// --- Unix text: an LF ends a line, a CR right before it belongs to the line end ---

namespace {

// The next two bytes in the buffer, where the file has them: a last byte is kept at the
// front of the buffer and the next block read behind it. False when fewer are left.
bool have_two(TextFile& f, std::string_view operation) {
  while (f.buffer_end - f.buffer_pos < 2) {
    if (f.buffer_pos == f.buffer_end) {
      if (!refill(f, operation)) return false;
      continue;
    }
    if (f.input_ended) return false;
    f.buffer[0] = f.buffer[f.buffer_pos];
    read_block(f, 1, operation);
  }
  return true;
}

bool at_unix_line_end_here(const TextFile& f) {
  const std::uint8_t c = f.buffer[f.buffer_pos];
  return c == line_feed || (c == carriage_return && f.buffer[f.buffer_pos + 1] == line_feed);
}

}  // namespace

Bytes detail::read_unix_part(TextFile& f, ShortString<255>& spare, std::size_t limit) {
  constexpr std::string_view operation = "read_chunk";
  need_input(f, operation);
  spare.clear();
  limit = std::min(limit, spare.capacity());
  if (!have_input(f, operation)) return spare.bytes();
  const std::uint8_t* p = f.buffer.get() + f.buffer_pos;
  const std::size_t left = f.buffer_end - f.buffer_pos;
  // The line end in view, or two bytes behind the view: at_line_end needs no refill.
  if (const void* lf = std::memchr(p, line_feed, std::min(left, limit + 1))) {
    std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p);
    if (n != 0 && p[n - 1] == carriage_return) --n;
    f.buffer_pos += n;
    return {p, n};
  }
  if (left >= limit + 2) {
    f.buffer_pos += limit;
    return {p, limit};
  }
  while (spare.length() < limit && have_input(f, operation)) {
    if (have_two(f, operation) ? at_unix_line_end_here(f) : f.buffer[f.buffer_pos] == line_feed)
      break;
    spare.append(f.buffer[f.buffer_pos++]);
  }
  return spare.bytes();
}

bool detail::at_unix_line_end(TextFile& f) {
  constexpr std::string_view operation = "at_line_end";
  need_input(f, operation);
  if (!have_input(f, operation)) return true;
  if (f.buffer[f.buffer_pos] == line_feed) return true;
  return f.buffer[f.buffer_pos] == carriage_return && have_two(f, operation) &&
         f.buffer[f.buffer_pos + 1] == line_feed;
}

bool detail::at_unix_file_end(TextFile& f) {
  constexpr std::string_view operation = "at_file_end";
  need_input(f, operation);
  return !have_input(f, operation);
}

std::size_t detail::skip_unix_line_end(TextFile& f) {
  if (!at_unix_line_end(f) || f.buffer_pos == f.buffer_end) return 0;
  const std::size_t n = f.buffer[f.buffer_pos] == carriage_return ? 2 : 1;
  f.buffer_pos += n;
  return n;
}

void detail::write_unix_line(TextFile& f, Bytes s) {
  constexpr std::string_view operation = "write_line";
  if (!s.empty()) put(f, s.data(), s.size(), operation);  // an empty line has no bytes
  put(f, &line_feed, 1, operation);
}

}  // namespace rewrap::platform
