#pragma once
// Text files over host files that the in-place work opens, read in pieces of DOS or
// Unix text lines and written a line at a time. Every operation is checked: a failure
// is a runtime error.

#include <sys/stat.h>
#include <sys/types.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/short_string.hpp"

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

// The characters up to, not including, the next CR (13) or Ctrl-Z (26), at most 255,
// without a copy: a view into f's buffer, or into `spare` when they reach too near the
// buffer's end. The view holds until the buffer is refilled, which
// at_line_end and a skip_line_end at the line end right after it never do.
inline Bytes read_chunk_view(TextFile& f, ShortString<255>& spare);
// `front` followed by `chunk`, the view the last read_chunk_view gave, as one view, like a
// push-back: `front` is copied into the used-up bytes in front of the chunk when there
// are enough of them, else both go to `spare`. It holds as long as the chunk's view.
inline Bytes put_in_front(TextFile& f, Bytes front, Bytes chunk, ShortString<510>& spare);
inline bool at_line_end(TextFile& f);  // next is 13 or 26, or the file has ended
inline bool at_file_end(TextFile& f);  // next is 26, or the file has ended
inline void skip_line_end(
    TextFile& f);  // past the next CR and one LF behind it; stops before Ctrl-Z

inline void write_line(TextFile& f);           // CR LF
inline void write_line(TextFile& f, Bytes s);  // s, then CR LF, in one copy

// Unix text: an LF ends a line and a CR right before it belongs to the line end; every
// other byte, a CR or a Ctrl-Z too, is an ordinary character.
// At most `limit` (up to 255) characters of the current line, as read_chunk_view.
Bytes read_unix_chunk_view(TextFile& f, ShortString<255>& spare, std::size_t limit);
bool at_unix_line_end(TextFile& f);  // next is LF or CR LF, or the file has ended
bool at_unix_file_end(TextFile& f);  // the file has ended
// How many bytes were skipped: 2 for CR LF, 1 for LF, 0 at the end of the file.
std::size_t skip_unix_line_end(TextFile& f);
// DOS text read in parts of at most `limit` (up to 255) characters, as read_chunk_view.
Bytes read_chunk_view(TextFile& f, ShortString<255>& spare, std::size_t limit);
// The byte behind a read that at_unix_line_end found no line end behind: it is in the
// buffer already.
inline std::uint8_t next_byte(const TextFile& f) {
  return f.buffer[f.buffer_pos];
}
inline void write_unix_line(TextFile& f, Bytes s);  // s, then LF

// Moves an entry to a name that must not exist, without ever replacing one; 0 or the
// error number.
std::uint8_t move_entry(int from_dir, const char* from, int to_dir, const char* to);

// A host file opened elsewhere becomes f's, for input or output, with a fresh buffer.
void attach_file(TextFile& f, int fd, FileMode mode, std::string_view operation);

// Standard input and output as text files, for the filter mode: the descriptors the
// program was started with, each with a fresh buffer; a closed standard output is
// runtime error 6 (a closed input is an empty one). Reads and writes go through the
// same checks as a file's; a write to a pipe whose reader has gone ends the program as
// a filter ends, by SIGPIPE, whether the signal was ignored or not.
// Puts /dev/null on any of standard input, output and error that is closed, so that
// nothing the program opens later takes their place. Done first of all.
void open_standard_streams();
// Whether that stream (0 to 2) was closed when the program started.
bool closed_at_start(int fd);

void open_standard_input(TextFile& f);
void open_standard_output(TextFile& f);

// The first bytes of an input just opened, up to `most` (at most its buffer's size): read
// until there are that many or the input has ended, and left unread, so that the reads
// that follow give them first. A pipe cannot be read twice: its start is looked at here.
Bytes read_first_block(TextFile& f, std::size_t most);

// The next `most` unread bytes, or as many as are left, without reading past them: the
// reads that follow give them first. The buffer grows for a look larger than itself.
Bytes look_ahead(TextFile& f, std::size_t most);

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

// 0-based: the first byte above 127 among the n at p, else n.
inline std::size_t first_high_byte(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; n - at >= 16; at += 16) {
    const auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))));
    if (bits != 0) return at + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  while (at < n && p[at] < 0x80) ++at;
  return at;
}

// The buffer size of files opened from now on; 0 gives the normal size.
extern std::size_t text_buffer_size;
inline constexpr std::size_t normal_buffer_size = 256 * 1024;

// An output just attached is written past the page cache where its file system takes
// direct writes: whole aligned blocks of a larger buffer (direct writes wait for the
// device, and small ones lose more wall time than they save), the last part through
// the cache. A text that fits the buffer goes through the cache at its end, in one
// write. Where the file system refuses, the writes stay buffered, without a word.
void write_past_cache(TextFile& f);
inline constexpr std::size_t direct_buffer_size = 1024 * 1024;

// The per-line operations are called for every line of a huge file: the common case, bytes
// in the buffer or room for them, is inline; refills, flushes and errors are not.
namespace detail {
Bytes read_chunk_view(TextFile& f, ShortString<255>& spare);
bool at_line_end(TextFile& f);
bool at_file_end(TextFile& f);
void skip_line_end(TextFile& f);
void write_text(TextFile& f, Bytes s);
void write_line(TextFile& f);
void write_unix_line(TextFile& f, Bytes s);
// Writes n bytes to the host file whatever it takes; 0 or the error number.
std::uint8_t write_all(int fd, const std::uint8_t* p, std::size_t n);
// Writes out the bytes held by an output past the page cache: the whole blocks direct,
// the rest, when `last`, through the cache; 0 or the error number.
std::uint8_t flush_past_cache(TextFile& f, bool last);

// How many of the next n bytes in the buffer come before the first CR or Ctrl-Z; n when
// neither does.
inline std::size_t line_part_length(const TextFile& f, std::size_t n) {
  const std::uint8_t* const p = f.buffer.get() + f.buffer_pos;
  n = std::min(n, f.ctrl_z_pos - f.buffer_pos);
  const void* found = std::memchr(p, 13, n);
  return found != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - p)
                          : n;
}

// The common case of a read: the piece ends inside the buffer, two bytes before its end
// or more, so that a CR and an LF behind it are looked at without a refill. Then the
// piece is taken as a view and true returned.
inline bool take_piece_in_buffer(TextFile& f, std::size_t most, Bytes& piece) {
  const std::size_t left = f.buffer_end - f.buffer_pos;
  const std::size_t limit = std::min(left, most);
  const std::size_t n = line_part_length(f, limit);
  if ((n >= limit && n != most) || left - n < 2) return false;
  piece = {f.buffer.get() + f.buffer_pos, n};
  f.buffer_pos += n;
  return true;
}
}  // namespace detail

inline Bytes read_chunk_view(TextFile& f, ShortString<255>& spare) {
  Bytes piece;
  if (f.mode == FileMode::input && f.buffer_pos < f.buffer_end &&
      detail::take_piece_in_buffer(f, spare.capacity(), piece)) {
    spare.clear();
    return piece;
  }
  return detail::read_chunk_view(f, spare);
}

inline Bytes put_in_front(TextFile& f, Bytes front, Bytes chunk, ShortString<510>& spare) {
  const std::uint8_t* const start = f.buffer.get();
  const bool in_buffer = f.mode == FileMode::input && start != nullptr &&
                         std::less_equal<>()(start, chunk.data()) &&
                         std::less_equal<>()(chunk.data() + chunk.size(), start + f.buffer_pos);
  if (in_buffer && static_cast<std::size_t>(chunk.data() - start) >= front.size()) {
    std::uint8_t* const joined = f.buffer.get() + (chunk.data() - start) - front.size();
    if (!front.empty()) std::memcpy(joined, front.data(), front.size());
    return {joined, front.size() + chunk.size()};
  }
  spare.assign(front);
  spare.append(chunk);
  return spare.bytes();
}

inline bool at_line_end(TextFile& f) {
  if (f.mode != FileMode::input || f.buffer_pos == f.buffer_end) return detail::at_line_end(f);
  const std::uint8_t c = f.buffer[f.buffer_pos];
  return c == 13 || c == 26;
}

inline bool at_file_end(TextFile& f) {
  if (f.mode != FileMode::input || f.buffer_pos == f.buffer_end) return detail::at_file_end(f);
  return f.buffer[f.buffer_pos] == 26;
}

inline void skip_line_end(TextFile& f) {
  if (f.mode == FileMode::input && f.buffer_end - f.buffer_pos >= 2 &&
      f.buffer[f.buffer_pos] == 13) {
    f.buffer_pos += f.buffer[f.buffer_pos + 1] == 10 ? 2 : 1;
    return;
  }
  detail::skip_line_end(f);
}

// A piece of a line as read_chunk_view gives it, then what follows it: a line end, which
// is skipped, or a Ctrl-Z, ends the line; `text_ended` when nothing was left to read.
struct LinePiece {
  Bytes bytes;
  bool line_ended;
  bool text_ended;
};

inline LinePiece read_line_piece(TextFile& f, ShortString<255>& spare) {
  Bytes piece;
  if (f.mode == FileMode::input && f.buffer_pos < f.ctrl_z_pos &&
      detail::take_piece_in_buffer(f, spare.capacity(), piece)) {
    spare.clear();
    const std::uint8_t next = f.buffer[f.buffer_pos];
    if (next == 13) f.buffer_pos += f.buffer[f.buffer_pos + 1] == 10 ? 2 : 1;
    return {piece, next == 13 || next == 26, false};
  }
  if (at_file_end(f)) return {{}, false, true};
  piece = read_chunk_view(f, spare);
  if (!at_line_end(f)) return {piece, false, false};
  skip_line_end(f);
  return {piece, true, false};
}

// DOS text: the whole lines from the next byte on that are each shorter than `width`, end
// with CR LF and come before any Ctrl-Z, as far as the buffer holds them and `most` bytes
// with their line ends allow. A view of them as they stand; the input goes past them,
// and `each_line` runs once for every line, in order.
template <typename EachLine>
inline Bytes take_short_lines(TextFile& f, std::size_t width, std::size_t most,
                              EachLine&& each_line) {
  if (f.mode != FileMode::input || f.buffer_pos >= f.ctrl_z_pos) return {};
  const std::uint8_t* const start = f.buffer.get() + f.buffer_pos;
  const std::uint8_t* const end = start + std::min(f.ctrl_z_pos - f.buffer_pos, most);
  const std::uint8_t* p = start;
  for (;;) {
    const std::size_t left = static_cast<std::size_t>(end - p);
    const void* found = std::memchr(p, 13, std::min(left, width));
    if (found == nullptr) break;
    const std::uint8_t* const cr = static_cast<const std::uint8_t*>(found);
    if (end - cr < 2 || cr[1] != 10) break;
    p = cr + 2;
    each_line();
  }
  const std::size_t n = static_cast<std::size_t>(p - start);
  f.buffer_pos += n;
  return {start, n};
}

// How many bytes output takes before the buffer goes to the host file.
inline std::size_t room_before_flush(const TextFile& f) {
  return f.mode == FileMode::output ? f.buffer_size - f.buffer_end : 0;
}

inline void write_text(TextFile& f, Bytes s) {
  if (f.mode != FileMode::output || s.size() > f.buffer_size - f.buffer_end)
    return detail::write_text(f, s);
  if (!s.empty()) std::memcpy(f.buffer.get() + f.buffer_end, s.data(), s.size());
  f.buffer_end += s.size();
}

inline void write_line(TextFile& f) {
  if (f.mode != FileMode::output || f.buffer_size - f.buffer_end < 2) return detail::write_line(f);
  f.buffer[f.buffer_end] = 13;
  f.buffer[f.buffer_end + 1] = 10;
  f.buffer_end += 2;
}

inline void write_line(TextFile& f, Bytes s) {
  if (f.mode != FileMode::output || s.size() + 2 > f.buffer_size - f.buffer_end) {
    detail::write_text(f, s);
    return detail::write_line(f);
  }
  std::uint8_t* end = f.buffer.get() + f.buffer_end;
  if (!s.empty()) std::memcpy(end, s.data(), s.size());
  end[s.size()] = 13;
  end[s.size() + 1] = 10;
  f.buffer_end += s.size() + 2;
}

inline void write_unix_line(TextFile& f, Bytes s) {
  if (f.mode != FileMode::output || s.size() + 1 > f.buffer_size - f.buffer_end)
    return detail::write_unix_line(f, s);
  std::uint8_t* const end = f.buffer.get() + f.buffer_end;
  if (!s.empty()) std::memcpy(end, s.data(), s.size());
  end[s.size()] = 10;
  f.buffer_end += s.size() + 1;
}

}  // namespace rewrap::platform
