#pragma once
// The text file: a host file that the in-place work opens, or a standard stream, with
// its buffer, and the views into that buffer that readers take without a copy. How its
// lines end is line_ends.hpp's. Every operation is checked: a failure is a runtime error.

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "reflow/short_string.hpp"

namespace rewrap::platform {

enum class FileMode : std::uint8_t { closed, input, output };

// Text buffers start on a page: the kernel copies a block into a buffer at the first
// bytes of a page several times slower than into one on a page border.
inline constexpr std::size_t buffer_alignment = 4096;
// Input is read this far behind the buffer's start, still on a cache-line border, so that
// bytes kept in front of a block (Unix text keeps one) leave the read where it is.
inline constexpr std::size_t read_margin = 64;

struct BufferRelease {
  void operator()(std::uint8_t* p) const {
    ::operator delete[](p, std::align_val_t{buffer_alignment});
  }
};

struct TextFile {
  FileMode mode = FileMode::closed;
  int fd = -1;
  std::unique_ptr<std::uint8_t[], BufferRelease> buffer;
  std::size_t buffer_size = 0;
  std::size_t buffer_pos = 0;  // input: the next byte
  std::size_t buffer_end = 0;  // input: end of the bytes read; output: end of the bytes held
  std::size_t ctrl_z_pos = 0;  // input: the first Ctrl-Z in the buffer, else buffer_end
  // input: the first byte above 127 before ctrl_z_pos, else buffer_end
  std::size_t high_byte_pos = 0;
  std::uint64_t bytes_read = 0;  // input: from the host file into the buffer, so far
  std::size_t block_size = 0;    // input: what one read asks for
  // input: a look ahead into a file, read where it lies
  std::unique_ptr<std::uint8_t[]> ahead;
  std::size_t ahead_size = 0;
  bool input_ended = false;  // the host file has no more bytes
  // Output past the page cache: the alignment its direct writes need, 0 for none; and
  // whether the host file is in direct mode now.
  std::size_t direct_align = 0;
  bool direct = false;
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();
};

void close_file(TextFile& f);
void flush_file(TextFile& f);  // what is held goes to the host file

// A host file opened elsewhere becomes f's, for input or output, with a fresh buffer.
void attach_file(TextFile& f, int fd, FileMode mode, std::string_view operation);

// The buffer size of files opened from now on; 0 gives the normal size.
extern std::size_t text_buffer_size;
inline constexpr std::size_t normal_buffer_size = 256 * 1024;

// The first bytes of an input just opened, up to `most` (at most its buffer's size): read
// until there are that many or the input has ended, and left unread, so that the reads
// that follow give them first. A pipe cannot be read twice: its start is looked at here.
reflow::Bytes read_first_block(TextFile& f, std::size_t most);
// The first bytes of the open input, as many as `into` holds or the file has, read where
// they lie without moving the reading on: how many were read.
std::size_t read_start_of(const TextFile& f, std::span<std::uint8_t> into);
// The same of any open regular file.
std::size_t read_start_of(int fd, std::span<std::uint8_t> into);

// The next `most` unread bytes, or as many as are left, without reading past them: the
// reads that follow give them first. The buffer grows for a look larger than itself.
reflow::Bytes look_ahead(TextFile& f, std::size_t most);

// DOS text: how many bytes from the next one on are known to be ASCII, as far as the
// buffer tells (up to a byte above 127, or to the buffer's end); SIZE_MAX when the text
// ends before any byte above 127.
inline std::size_t bytes_known_ascii(const TextFile& f) {
  if (f.high_byte_pos < f.buffer_end)
    return f.high_byte_pos - std::min(f.high_byte_pos, f.buffer_pos);
  if (f.input_ended || f.ctrl_z_pos < f.buffer_end) return SIZE_MAX;
  return f.buffer_end - f.buffer_pos;
}

// Where the next byte lies in the input, counted from the first byte read.
inline std::uint64_t input_position(const TextFile& f) {
  return f.bytes_read - (f.buffer_end - f.buffer_pos);
}

// The byte behind a read that found no line end behind it: it is in the buffer already.
inline std::uint8_t next_byte(const TextFile& f) {
  return f.buffer[f.buffer_pos];
}

// An output just attached is written past the page cache where its file system takes
// direct writes: whole aligned blocks of a larger buffer (direct writes wait for the
// device, and small ones lose more wall time than they save), the last part through
// the cache. A text that fits the buffer goes through the cache at its end, in one
// write. Where the file system refuses, the writes stay buffered, without a word.
void write_past_cache(TextFile& f);
inline constexpr std::size_t direct_buffer_size = 1024 * 1024;

// `front` followed by `chunk`, a view that the last read gave, as one view, like a
// push-back: `front` is copied into the used-up bytes in front of the chunk when there
// are enough of them (a front that is there already stays), else both go to `spare`,
// which the caller sizes for the two. It holds as long as the chunk's view.
template <std::size_t N>
inline reflow::Bytes put_in_front(TextFile& f, reflow::Bytes front, reflow::Bytes chunk,
                                  reflow::ShortString<N>& spare) {
  const std::uint8_t* const start = f.buffer.get();
  const bool in_buffer = f.mode == FileMode::input && start != nullptr &&
                         std::less_equal<>()(start, chunk.data()) &&
                         std::less_equal<>()(chunk.data() + chunk.size(), start + f.buffer_pos);
  if (in_buffer && static_cast<std::size_t>(chunk.data() - start) >= front.size()) {
    std::uint8_t* const joined = f.buffer.get() + (chunk.data() - start) - front.size();
    if (!front.empty() && front.data() != joined) std::memmove(joined, front.data(), front.size());
    return {joined, front.size() + chunk.size()};
  }
  spare.assign(front);
  spare.append(chunk);
  return spare.bytes();
}

// Scans the input's bytes in the buffer from the next one on, before any Ctrl-Z and at
// most `most` of them, one unit at a time: `unit_end(p, end)` gives the end of the unit
// that starts at p, or nullptr where the scan stops. The input goes past the units
// scanned; the result is a view of them as they stand.
template <typename UnitEnd>
inline reflow::Bytes scan_buffer_until(TextFile& f, std::size_t most, UnitEnd&& unit_end) {
  if (f.mode != FileMode::input || f.buffer_pos >= f.ctrl_z_pos) return {};
  const std::uint8_t* const start = f.buffer.get() + f.buffer_pos;
  const std::uint8_t* const end = start + std::min(f.ctrl_z_pos - f.buffer_pos, most);
  const std::uint8_t* p = start;
  while (const std::uint8_t* const next = unit_end(p, end)) p = next;
  const std::size_t n = static_cast<std::size_t>(p - start);
  f.buffer_pos += n;
  return {start, n};
}

namespace detail {
void write_text(TextFile& f, reflow::Bytes s);
// Writes n bytes to the host file whatever it takes; 0 or the error number.
std::uint8_t write_all(int fd, const std::uint8_t* p, std::size_t n);
// Writes out the bytes held by an output past the page cache: the whole blocks direct,
// the rest, when `last`, through the cache; 0 or the error number.
std::uint8_t flush_past_cache(TextFile& f, bool last);
}  // namespace detail

// How many bytes output takes before the buffer goes to the host file.
inline std::size_t room_before_flush(const TextFile& f) {
  return f.mode == FileMode::output ? f.buffer_size - f.buffer_end : 0;
}

// The bytes as they stand, no line end.
inline void write_text(TextFile& f, reflow::Bytes s) {
  if (f.mode != FileMode::output || s.size() > f.buffer_size - f.buffer_end)
    return detail::write_text(f, s);
  if (!s.empty()) std::memcpy(f.buffer.get() + f.buffer_end, s.data(), s.size());
  f.buffer_end += s.size();
}

}  // namespace rewrap::platform
