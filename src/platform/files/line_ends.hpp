#pragma once
// How a text's lines end, as one policy in two forms with the same operations:
// - DosLines: a CR ends a line, with one LF behind it, and a Ctrl-Z ends the text; a
//   line feed elsewhere is an ordinary character. Lines are written with CR LF.
// - UnixLines: an LF ends a line, and a CR right before it belongs to the line end;
//   every other byte, a CR or a Ctrl-Z too, is an ordinary character. Lines are
//   written with LF.
// Each reads the current line in parts of at most `limit` (up to 255) characters: a
// view into the file's buffer, or into `spare` when they reach too near the buffer's
// end. The view holds until the buffer is refilled, which at_line_end and a
// skip_line_end at the line end right after it never do.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "platform/files/files.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

inline constexpr std::size_t longest_part = 255;

// The per-line operations of both forms are called for every line of a huge file: the
// common case, bytes in the buffer or room for them, is inline; refills, flushes and
// errors are not.
namespace detail {
reflow::Bytes read_chunk_view(TextFile& f, reflow::ShortString<255>& spare, std::size_t limit);
bool at_line_end(TextFile& f);
bool at_file_end(TextFile& f);
std::size_t skip_line_end(TextFile& f);
void write_line(TextFile& f);
void write_unix_line(TextFile& f, reflow::Bytes s);
reflow::Bytes read_unix_part(TextFile& f, reflow::ShortString<255>& spare, std::size_t limit);
bool at_unix_line_end(TextFile& f);
bool at_unix_file_end(TextFile& f);
std::size_t skip_unix_line_end(TextFile& f);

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
inline bool take_piece_in_buffer(TextFile& f, std::size_t most, reflow::Bytes& piece) {
  const std::size_t left = f.buffer_end - f.buffer_pos;
  const std::size_t limit = std::min(left, most);
  const std::size_t n = line_part_length(f, limit);
  if ((n >= limit && n != most) || left - n < 2) return false;
  piece = {f.buffer.get() + f.buffer_pos, n};
  f.buffer_pos += n;
  return true;
}
}  // namespace detail

// A piece of a line as read_part gives it, then what follows it: a line end, which is
// skipped, or a Ctrl-Z, ends the line; `text_ended` when nothing was left to read.
struct LinePiece {
  reflow::Bytes bytes;
  bool line_ended;
  bool text_ended;
};

struct DosLines {
  // The characters up to, not including, the next CR or Ctrl-Z.
  static reflow::Bytes read_part(TextFile& f, reflow::ShortString<255>& spare,
                                 std::size_t limit = longest_part) {
    limit = std::min(limit, spare.capacity());
    reflow::Bytes piece;
    if (f.mode == FileMode::input && f.buffer_pos < f.buffer_end &&
        detail::take_piece_in_buffer(f, limit, piece)) {
      spare.clear();
      return piece;
    }
    return detail::read_chunk_view(f, spare, limit);
  }

  // The next is 13 or 26, or the file has ended.
  static bool at_line_end(TextFile& f) {
    if (f.mode != FileMode::input || f.buffer_pos == f.buffer_end) return detail::at_line_end(f);
    const std::uint8_t c = f.buffer[f.buffer_pos];
    return c == 13 || c == 26;
  }

  // The next is 26, or the file has ended.
  static bool at_file_end(TextFile& f) {
    if (f.mode != FileMode::input || f.buffer_pos == f.buffer_end) return detail::at_file_end(f);
    return f.buffer[f.buffer_pos] == 26;
  }

  // Past the next CR and one LF behind it; stops before a Ctrl-Z. How many bytes were
  // skipped: 2 for CR LF, 1 for a CR alone, 0 before a Ctrl-Z or at the end.
  static std::size_t skip_line_end(TextFile& f) {
    if (f.mode == FileMode::input && f.buffer_end - f.buffer_pos >= 2 &&
        f.buffer[f.buffer_pos] == 13) {
      const std::size_t n = f.buffer[f.buffer_pos + 1] == 10 ? 2 : 1;
      f.buffer_pos += n;
      return n;
    }
    return detail::skip_line_end(f);
  }

  // A part of at most 255 characters and what ends it, in one call.
  static LinePiece read_line_piece(TextFile& f, reflow::ShortString<255>& spare) {
    reflow::Bytes piece;
    if (f.mode == FileMode::input && f.buffer_pos < f.ctrl_z_pos &&
        detail::take_piece_in_buffer(f, spare.capacity(), piece)) {
      spare.clear();
      const std::uint8_t next = f.buffer[f.buffer_pos];
      if (next == 13) f.buffer_pos += f.buffer[f.buffer_pos + 1] == 10 ? 2 : 1;
      return {piece, next == 13 || next == 26, false};
    }
    if (at_file_end(f)) return {{}, false, true};
    piece = read_part(f, spare);
    if (!at_line_end(f)) return {piece, false, false};
    skip_line_end(f);
    return {piece, true, false};
  }

  // Whether `view`, of bytes read already, stays where it is over the next
  // read_line_piece: the buffer holds a whole piece and its line end, so that no refill
  // comes.
  static bool holds_over_read(const TextFile& f, reflow::Bytes view) {
    const std::uint8_t* const start = f.buffer.get();
    return f.mode == FileMode::input && start != nullptr &&
           f.buffer_end - f.buffer_pos >= longest_part + 2 &&
           std::less_equal<>()(start, view.data()) &&
           std::less_equal<>()(view.data() + view.size(), start + f.buffer_pos);
  }

  // A line end alone: CR LF.
  static void write_line(TextFile& f) {
    if (f.mode != FileMode::output || f.buffer_size - f.buffer_end < 2)
      return detail::write_line(f);
    f.buffer[f.buffer_end] = 13;
    f.buffer[f.buffer_end + 1] = 10;
    f.buffer_end += 2;
  }

  // s, then CR LF, in one copy.
  static void write_line(TextFile& f, reflow::Bytes s) {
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
};

struct UnixLines {
  // The characters up to, not including, the next LF, or the CR right before it.
  static reflow::Bytes read_part(TextFile& f, reflow::ShortString<255>& spare,
                                 std::size_t limit = longest_part) {
    limit = std::min(limit, spare.capacity());
    if (f.mode == FileMode::input && f.buffer_pos < f.buffer_end) {
      const std::uint8_t* const p = f.buffer.get() + f.buffer_pos;
      const std::size_t left = f.buffer_end - f.buffer_pos;
      // The line end in view, or two bytes behind the view: at_line_end needs no refill.
      if (const void* lf = std::memchr(p, 10, std::min(left, limit + 1))) {
        std::size_t n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p);
        if (n != 0 && p[n - 1] == 13) --n;
        f.buffer_pos += n;
        spare.clear();
        return {p, n};
      }
      if (left >= limit + 2) {
        f.buffer_pos += limit;
        spare.clear();
        return {p, limit};
      }
    }
    return detail::read_unix_part(f, spare, limit);
  }

  // The next is LF or CR LF, or the file has ended.
  static bool at_line_end(TextFile& f) {
    if (f.mode != FileMode::input || f.buffer_end - f.buffer_pos < 2)
      return detail::at_unix_line_end(f);
    const std::uint8_t c = f.buffer[f.buffer_pos];
    return c == 10 || (c == 13 && f.buffer[f.buffer_pos + 1] == 10);
  }

  // The file has ended.
  static bool at_file_end(TextFile& f) {
    if (f.mode != FileMode::input || f.buffer_pos == f.buffer_end)
      return detail::at_unix_file_end(f);
    return false;
  }

  // How many bytes were skipped: 2 for CR LF, 1 for LF, 0 at the end of the file.
  static std::size_t skip_line_end(TextFile& f) {
    if (f.mode != FileMode::input || f.buffer_end - f.buffer_pos < 2)
      return detail::skip_unix_line_end(f);
    const std::uint8_t c = f.buffer[f.buffer_pos];
    const std::size_t n = c == 10 ? 1 : c == 13 && f.buffer[f.buffer_pos + 1] == 10 ? 2 : 0;
    f.buffer_pos += n;
    return n;
  }

  // s, then LF, in one copy.
  static void write_line(TextFile& f, reflow::Bytes s) {
    if (f.mode != FileMode::output || s.size() + 1 > f.buffer_size - f.buffer_end)
      return detail::write_unix_line(f, s);
    std::uint8_t* const end = f.buffer.get() + f.buffer_end;
    if (!s.empty()) std::memcpy(end, s.data(), s.size());
    end[s.size()] = 10;
    f.buffer_end += s.size() + 1;
  }
};

}  // namespace rewrap::platform
