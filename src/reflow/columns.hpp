#pragma once
// Unix text in UTF-8 for the line breaker: text is measured in the columns a terminal
// gives it, cut only between grapheme clusters (a letter with its combining marks, an
// emoji sequence), and read in pieces of whole clusters.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/short_string.hpp"
#include "reflow/line_breaker.hpp"

namespace rewrap::reflow {

// One grapheme cluster: its bytes and its columns. A byte that is not part of valid
// UTF-8 is a cluster of its own, one column wide.
struct Cluster {
  std::size_t bytes;
  std::size_t columns;
};

namespace detail {

// An ASCII character with another one or nothing behind it is a cluster of its own and
// one column wide: between two ASCII characters only CR LF would join.
inline bool is_lone_ascii(platform::Bytes text, std::size_t at) {
  const std::uint8_t c = text[at];
  if (c >= 0x80) return false;
  if (at + 1 == text.size()) return true;
  const std::uint8_t next = text[at + 1];
  return next < 0x80 && !(c == '\r' && next == '\n');
}

Cluster unicode_cluster_at(platform::Bytes text);

// How many bytes from `at` on are ASCII other than LF, 16 looked at together.
inline std::size_t plain_ascii_length(platform::Bytes text, std::size_t at) {
  std::size_t end = at;
#if defined(__SSE2__)
  const __m128i line_feeds = _mm_set1_epi8('\n');
  for (; text.size() - end >= 16; end += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end));
    const int stops = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feeds));
    if (stops != 0)
      return end - at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stops)));
  }
  // The rest as the last 16 bytes of the text, when it has that many.
  if (const std::size_t rest = text.size() - end; rest != 0 && text.size() >= 16) {
    const __m128i v =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + text.size() - 16));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(v) |
                                             _mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feeds)));
    const unsigned in_rest = stops >> (16 - rest);
    return end - at + (in_rest != 0 ? static_cast<std::size_t>(__builtin_ctz(in_rest)) : rest);
  }
#endif
  while (end < text.size() && text[end] < 0x80 && text[end] != '\n') ++end;
  return end - at;
}

// How many bytes from `at` on are each a cluster of one byte and one column: a run of
// ASCII without LF, but for its last byte when a character follows that may join it.
inline std::size_t lone_ascii_length(platform::Bytes text, std::size_t at) {
  const std::size_t run = plain_ascii_length(text, at);
  return run == 0 || at + run == text.size() ? run : run - 1;
}

}  // namespace detail

// The cluster at the front of `text` (not empty), which starts at a cluster border.
// Most text is ASCII: it is measured here, the rest by the Unicode tables.
inline Cluster cluster_at(platform::Bytes text) {
  if (detail::is_lone_ascii(text, 0)) return {1, 1};
  return detail::unicode_cluster_at(text);
}

// How much of a piece read is sure to end at a cluster border when more of its line
// follows, starting with `next_byte`: all of it when the next character is ASCII and
// starts a cluster, else all but its last cluster and any character cut off at its end;
// all of it when that would leave nothing.
std::size_t whole_clusters_length(platform::Bytes read, std::uint8_t next_byte);

// Columns of text, counted up to `limit` at most.
inline std::size_t columns_up_to(platform::Bytes text, std::size_t limit) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size() && columns < limit;) {
    if (const std::size_t n = std::min(detail::lone_ascii_length(text, at), limit - columns)) {
      at += n;
      columns += n;
      continue;
    }
    const Cluster cluster = cluster_at(text.subspan(at));
    columns += cluster.columns;
    at += cluster.bytes;
  }
  return columns;
}

inline std::size_t columns_of(platform::Bytes text) {
  return columns_up_to(text, SIZE_MAX);
}

// The most bytes a carry of fewer columns than the width may hold: four to a column, as
// in the longest character. A text of more bytes (combining marks without end) is not
// short, so that the carry stays within its buffer.
inline constexpr std::size_t short_text_bytes = 4 * piece_capacity;

class ColumnMeasure {
 public:
  // A short carry in front of a piece and one blank.
  using JoinBuffer = platform::ShortString<short_text_bytes + piece_capacity + 1>;
  // A piece of piece_capacity bytes can hold fewer columns than the width.
  static constexpr bool short_pieces_go_on = true;

  explicit ColumnMeasure(std::uint8_t width) : width_(width) {}

  bool is_short(platform::Bytes text) const {
    return text.size() <= short_text_bytes && columns_up_to(text, width_) < width_;
  }
  bool is_longer_than_width(platform::Bytes text) const {
    return columns_up_to(text, std::size_t{width_} + 1) > width_;
  }
  bool is_full_piece(platform::Bytes, bool line_goes_on) const { return line_goes_on; }
  // Whole clusters of at most piece_capacity columns.
  std::size_t piece_part(platform::Bytes joined) const {
    return fitting(joined, piece_capacity).bytes;
  }
  // The bytes up to the rightmost blank whose column is within the width; else the
  // whole clusters that fit, and a cluster wider than the width alone.
  std::size_t find_break(platform::Bytes piece) const {
    const Fit fit = fitting(piece, width_);
    if (fit.after_blank != 0) return fit.after_blank;
    if (fit.bytes != 0) return fit.bytes;
    return cluster_at(piece).bytes;
  }

 private:
  struct Fit {
    std::size_t bytes;        // of the whole clusters within the columns
    std::size_t after_blank;  // behind the last blank among them, 0 when none
  };

  static Fit fitting(platform::Bytes text, std::size_t columns) {
    Fit fit{0, 0};
    std::size_t used = 0;
    while (fit.bytes < text.size()) {
      if (const std::size_t n =
              std::min(detail::lone_ascii_length(text, fit.bytes), columns - used)) {
        if (const std::size_t blank = detail::last_blank(text.data() + fit.bytes, n))
          fit.after_blank = fit.bytes + blank;
        fit.bytes += n;
        used += n;
        continue;
      }
      const Cluster cluster = cluster_at(text.subspan(fit.bytes));
      if (used + cluster.columns > columns) break;
      used += cluster.columns;
      fit.bytes += cluster.bytes;
      if (cluster.bytes == 1 && text[fit.bytes - 1] == detail::blank) fit.after_blank = fit.bytes;
    }
    return fit;
  }

  const std::uint8_t width_;
};

// Pieces of whole clusters over a source of raw pieces: a raw piece that its line goes on
// after gives its last cluster to the next read, which then reads that much less.
// Raw::read(limit) reads at most `limit` bytes of the current line, as a Piece;
// Raw::next_byte() is the byte behind a piece that its line goes on after.
template <typename Raw>
class ClusterPieces {
 public:
  explicit ClusterPieces(Raw& raw) : raw_(raw) {}

  Piece read() {
    const Piece raw = raw_.read(piece_capacity - held_.length());
    if (raw.end == PieceEnd::input_ended && held_.empty()) return raw;
    platform::Bytes bytes = raw.bytes;
    if (!held_.empty()) {
      joined_.assign(held_);
      joined_.append(raw.bytes);
      bytes = joined_.bytes();
      held_.clear();
    }
    if (raw.end != PieceEnd::line_goes_on) return {bytes, PieceEnd::line_complete};
    const std::size_t whole = whole_clusters_length(bytes, raw_.next_byte());
    held_.assign(bytes.subspan(whole));
    return {bytes.first(whole), PieceEnd::line_goes_on};
  }

  platform::Bytes put_in_front(platform::Bytes front, platform::Bytes piece,
                               ColumnMeasure::JoinBuffer& spare) {
    return copy_in_front(front, piece, spare);
  }

 private:
  Raw& raw_;
  platform::ShortString<piece_capacity> held_;
  platform::ShortString<piece_capacity> joined_;
};

}  // namespace rewrap::reflow
