#pragma once
// Text measured in columns for the line breaker: UTF-8 is measured in the columns a
// terminal gives it, cut only between grapheme clusters (a letter with its combining
// marks, an emoji sequence), and read in pieces of whole clusters; Unix text has its
// tabs at every 8 columns.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/files/short_string.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

// One grapheme cluster: its bytes and its columns. A byte that is not part of valid
// UTF-8 is a cluster of its own, one column wide.
struct Cluster {
  std::size_t bytes;
  std::size_t columns;
};

namespace detail {

inline constexpr std::uint8_t tab = 9;
// Unix text shows a tab up to the next multiple of this many columns.
inline constexpr std::size_t tab_stop = 8;

inline std::size_t next_tab_stop(std::size_t column) {
  return (column / tab_stop + 1) * tab_stop;
}

// The grapheme rules as an automaton over the characters' classes: a cluster begins in
// its first character's start state, and each next character either joins it and moves
// the state on, or begins the next cluster. The moves are utf8proc's own, taken from it
// once for every state and class.
inline constexpr std::size_t rule_classes = 64;
inline constexpr std::size_t rule_states = 128;
inline constexpr std::uint8_t breaks = 0x80;  // the next character begins a cluster
struct GraphemeRules {
  std::array<std::uint8_t, rule_classes> start;
  std::array<std::array<std::uint8_t, rule_classes>, rule_states> after;
};

// What a character is to the measure, in one byte: its columns (bits 0-1) and its
// class for the grapheme rules (the rest). The characters of the first two planes are
// looked up in a table, the rarer ones computed.
inline constexpr std::size_t table_characters = 0x20000;
// A byte that is no part of valid UTF-8: one column, and a cluster of its own.
inline constexpr std::size_t broken_class = rule_classes - 1;
inline constexpr std::uint8_t broken_byte = 1 | broken_class << 2;

// Taken from utf8proc at build time (columns_generator): constant tables.
extern const std::array<std::uint8_t, table_characters> character_table;
extern const GraphemeRules grapheme_rules;
// utf8proc's bound classes of characters, each the measure's class + 1 (0: none met in
// the table's planes).
inline constexpr std::size_t bound_keys = 32;
extern const std::array<std::uint8_t, bound_keys> class_of_key;
std::uint8_t rare_character(std::uint32_t code);

inline std::size_t columns_in(std::uint8_t character) {
  return character & 3u;
}
inline std::size_t class_of(std::uint8_t character) {
  return character >> 2;
}

inline bool is_continuation(std::uint8_t c) {
  return (c & 0xc0) == 0x80;
}

struct Decoded {
  std::uint8_t bytes;
  std::uint8_t character;
};

// The character at `p` with `left` bytes behind it, valid UTF-8 as utf8proc takes it:
// no overlong form, no surrogate, nothing above U+10FFFF.
inline Decoded decode_at(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t c = p[0];
  if (c < 0x80) return {1, character_table[c]};
  if (c < 0xc2) return {1, broken_byte};
  if (c < 0xe0) {
    if (left < 2 || !is_continuation(p[1])) return {1, broken_byte};
    return {2, character_table[(std::uint32_t{c} & 0x1f) << 6 | (p[1] & 0x3fu)]};
  }
  if (c < 0xf0) {
    if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return {1, broken_byte};
    const std::uint32_t code =
        (std::uint32_t{c} & 0x0f) << 12 | (std::uint32_t{p[1]} & 0x3f) << 6 | (p[2] & 0x3fu);
    if (code < 0x800 || (code >= 0xd800 && code < 0xe000)) return {1, broken_byte};
    return {3, character_table[code]};
  }
  if (c < 0xf5 && left >= 4 && is_continuation(p[1]) && is_continuation(p[2]) &&
      is_continuation(p[3])) {
    const std::uint32_t code = (std::uint32_t{c} & 0x07) << 18 |
                               (std::uint32_t{p[1]} & 0x3f) << 12 |
                               (std::uint32_t{p[2]} & 0x3f) << 6 | (p[3] & 0x3fu);
    if (code < 0x10000 || code >= 0x110000) return {1, broken_byte};
    return {4, code < table_characters ? character_table[code] : rare_character(code)};
  }
  return {1, broken_byte};
}

// The clusters of a text one after another, from a cluster border on; the character
// behind a cluster, which ends it, is decoded once.
class ClusterWalk {
 public:
  ClusterWalk(platform::Bytes text, std::size_t at) : text_(text), at_(at) {
    if (at_ < text_.size()) ahead_ = decode(at_);
  }

  std::size_t at() const { return at_; }
  bool done() const { return at_ == text_.size(); }

  // The next cluster (there is one), each character's own columns added up.
  Cluster next() {
    std::size_t bytes = ahead_.bytes;
    std::size_t columns = columns_in(ahead_.character);
    std::uint8_t state = grapheme_rules.start[class_of(ahead_.character)];
    while (at_ + bytes < text_.size()) {
      const Decoded following = decode(at_ + bytes);
      const std::uint8_t move = grapheme_rules.after[state][class_of(following.character)];
      if ((move & breaks) != 0) {
        at_ += bytes;
        ahead_ = following;
        return {bytes, columns};
      }
      state = move;
      bytes += following.bytes;
      columns += columns_in(following.character);
    }
    at_ += bytes;
    return {bytes, columns};
  }

 private:
  Decoded decode(std::size_t at) const { return decode_at(text_.data() + at, text_.size() - at); }

  platform::Bytes text_;
  std::size_t at_;
  Decoded ahead_{};
};

// How many of the first `most` bytes from `at` on are ASCII other than LF and tab, 16
// looked at together.
inline std::size_t plain_ascii_length(platform::Bytes text, std::size_t at, std::size_t most) {
  const std::size_t end_at = at + std::min(most, text.size() - at);
  std::size_t end = at;
#if defined(__SSE2__)
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i tabs = _mm_set1_epi8(static_cast<char>(tab));
  const auto stops_in = [&](const __m128i v) {
    return static_cast<unsigned>(_mm_movemask_epi8(v) |
                                 _mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feeds)) |
                                 _mm_movemask_epi8(_mm_cmpeq_epi8(v, tabs)));
  };
  for (; end_at - end >= 16; end += 16) {
    const unsigned stops =
        stops_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end)));
    if (stops != 0) return end - at + static_cast<std::size_t>(__builtin_ctz(stops));
  }
  // The rest as the last 16 bytes of the text, when it has that many.
  if (const std::size_t rest = end_at - end; rest != 0 && end_at >= 16) {
    const unsigned stops =
        stops_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + end_at - 16)));
    const unsigned in_rest = (stops & 0xffffu) >> (16 - rest);
    return end - at + (in_rest != 0 ? static_cast<std::size_t>(__builtin_ctz(in_rest)) : rest);
  }
#endif
  while (end < end_at && text[end] < 0x80 && text[end] != '\n' && text[end] != tab) ++end;
  return end - at;
}

// How many bytes from `at` on, `most` at most, are each a cluster of one byte and one
// column: a run of ASCII without LF and tab, but for its last byte when a character
// follows that may join it. Text of bytes: every byte up to the next tab.
template <bool utf8>
[[gnu::always_inline]] inline std::size_t one_column_length(platform::Bytes text, std::size_t at,
                                                            std::size_t most) {
  const std::size_t left = text.size() - at;
  if constexpr (!utf8) {
    const void* found = std::memchr(text.data() + at, tab, std::min(left, most));
    return found != nullptr
               ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text.data()) -
                     at
               : std::min(left, most);
  } else {
    // One byte more is looked at: whether the last one counted is alone.
    const std::size_t run = plain_ascii_length(text, at, most == SIZE_MAX ? most : most + 1);
    if (run == 0 || run == left) return std::min(run, most);
    // Between two ASCII characters only CR LF joins; a character of more bytes behind
    // the run may join its last byte.
    if (text[at + run] < 0x80) {
      const bool cr_lf = text[at + run] == '\n' && text[at + run - 1] == '\r';
      return std::min(cr_lf ? run - 1 : run, most);
    }
    const Decoded next = decode_at(text.data() + at + run, left - run);
    const std::uint8_t after_ascii = grapheme_rules.start[class_of(character_table['a'])];
    const bool alone = (grapheme_rules.after[after_ascii][class_of(next.character)] & breaks) != 0;
    return std::min(alone ? run : run - 1, most);
  }
}

// Whether two ASCII characters begin at `at`: a run for the one-column count, which the
// cluster walk leaves to it.
inline bool starts_ascii_run(platform::Bytes text, std::size_t at) {
  return text[at] < 0x80 && at + 1 < text.size() && text[at + 1] < 0x80;
}

}  // namespace detail

// The cluster at the front of `text` (not empty), which starts at a cluster border.
inline Cluster cluster_at(platform::Bytes text) {
  if (text.size() == 1 || (text[0] < 0x80 && text[1] < 0x80 && text[0] != '\r')) return {1, 1};
  return detail::ClusterWalk(text, 0).next();
}

// How much of a piece read is sure to end at a cluster border when more of its line
// follows, starting with `next_byte`: all of it when the next character is ASCII and
// starts a cluster, else all but its last cluster and any character cut off at its end;
// all of it when that would leave nothing.
std::size_t whole_clusters_length(platform::Bytes read, std::uint8_t next_byte);

// How text is shown: in UTF-8 a grapheme cluster is the unit, in text of bytes a byte;
// with tab stops a tab reaches the next multiple of 8 columns, else it is one column.
// Runs of one-column units are counted in one go, and only as far as the columns asked
// for; the clusters of other text are walked one after another.
template <bool utf8, bool with_tab_stops>
struct Cells {
  static constexpr bool tab_stops = with_tab_stops;

  // The unit at the front of `text` (not empty) and the column it ends at when it
  // starts at `column`.
  static Cluster at(platform::Bytes text, std::size_t column) {
    if (tab_stops && text[0] == detail::tab) return {1, detail::next_tab_stop(column) - column};
    if constexpr (utf8) return cluster_at(text);
    return {1, 1};
  }

  // The columns of the next cluster of a walk, at `column`; a tab is a cluster of its own.
  static std::size_t unit_columns(platform::Bytes text, detail::ClusterWalk& walk,
                                  std::size_t column) {
    const std::uint8_t first = text[walk.at()];
    const std::size_t columns = walk.next().columns;
    if (tab_stops && first == detail::tab) return detail::next_tab_stop(column) - column;
    return columns;
  }

  // Columns of text that starts a line, counted up to `limit` at most.
  static std::size_t columns_up_to(platform::Bytes text, std::size_t limit) {
    std::size_t columns = 0;
    for (std::size_t next = 0; next < text.size() && columns < limit;) {
      if (const std::size_t n = detail::one_column_length<utf8>(text, next, limit - columns)) {
        next += n;
        columns += n;
        continue;
      }
      if (!utf8 || text[next] == detail::tab) {
        columns += at(text.subspan(next), columns).columns;
        ++next;
        continue;
      }
      if constexpr (utf8) {
        detail::ClusterWalk walk(text, next);
        do {
          columns += unit_columns(text, walk, columns);
        } while (!walk.done() && columns < limit && !detail::starts_ascii_run(text, walk.at()));
        next = walk.at();
      }
    }
    return columns;
  }

  struct Fit {
    std::size_t bytes;        // of the whole units within the columns
    std::size_t after_blank;  // behind the last blank among them, 0 when none
    std::size_t columns;      // of the units within the columns
  };

  static Fit fitting(platform::Bytes text, std::size_t columns) {
    Fit fit{0, 0, 0};
    std::size_t& used = fit.columns;
    while (fit.bytes < text.size()) {
      // A unit that begins with an ASCII character, or a byte, takes a column at least.
      if (used == columns && (!utf8 || text[fit.bytes] < 0x80)) break;
      if (const std::size_t n = detail::one_column_length<utf8>(text, fit.bytes, columns - used)) {
        if (const std::size_t blank = detail::last_blank(text.data() + fit.bytes, n))
          fit.after_blank = fit.bytes + blank;
        fit.bytes += n;
        used += n;
        continue;
      }
      if (!utf8 || text[fit.bytes] == detail::tab) {
        const std::size_t wide = at(text.subspan(fit.bytes), used).columns;
        if (used + wide > columns) break;
        used += wide;
        ++fit.bytes;
        continue;
      }
      if constexpr (utf8) {
        // A cluster of no columns still fits when the columns are used up.
        detail::ClusterWalk walk(text, fit.bytes);
        do {
          const std::size_t start = walk.at();
          const std::size_t wide = unit_columns(text, walk, used);
          if (used + wide > columns) return fit;
          used += wide;
          fit.bytes = walk.at();
          if (fit.bytes == start + 1 && text[start] == detail::blank) fit.after_blank = fit.bytes;
        } while (fit.bytes < text.size() && !detail::starts_ascii_run(text, fit.bytes));
      }
    }
    return fit;
  }
};

// Columns of UTF-8 text, counted up to `limit` at most; with tab stops as Unix text has.
template <bool tab_stops = false>
std::size_t columns_up_to(platform::Bytes text, std::size_t limit) {
  return Cells<true, tab_stops>::columns_up_to(text, limit);
}

template <bool tab_stops = false>
std::size_t columns_of(platform::Bytes text) {
  return columns_up_to<tab_stops>(text, SIZE_MAX);
}

// The most bytes a carry of fewer columns than the width may hold: four to a column, as
// in the longest character. A text of more bytes (combining marks without end) is not
// short, so that the carry stays within its buffer.
inline constexpr std::size_t short_text_bytes = 4 * piece_capacity;

// Text measured in the columns a terminal gives it: DOS text in UTF-8, and Unix text,
// which also keeps its paragraphs (line_breaker.hpp) and has tabs at every 8 columns.
template <Characters characters, LineEnds line_ends>
class ColumnMeasure {
  static constexpr bool utf8 = characters == Characters::utf8;
  using Text = Cells<utf8, line_ends == LineEnds::unix>;

 public:
  // A short carry in front of a piece and one blank.
  using JoinBuffer = platform::ShortString<short_text_bytes + piece_capacity + 1>;
  // A piece of piece_capacity bytes of UTF-8 can hold fewer columns than the width; of
  // bytes, never.
  static constexpr bool short_pieces_go_on = utf8;
  static constexpr bool keeps_paragraphs = line_ends == LineEnds::unix;

  explicit ColumnMeasure(std::uint8_t width) : width_(width) {}

  std::uint8_t width() const { return width_; }

  bool is_short(platform::Bytes text) const {
    if (text.size() < width_ && columns_within_bytes(text)) return true;
    return text.size() <= short_text_bytes && Text::columns_up_to(text, width_) < width_;
  }
  bool is_longer_than_width(platform::Bytes text) const {
    if (text.size() <= width_ && columns_within_bytes(text)) return false;
    return Text::columns_up_to(text, std::size_t{width_} + 1) > width_;
  }
  // The room of a carry, from the look at it when it is a rest looked at (`rest`).
  CarryRoom room_of(platform::Bytes text, const PieceLook* rest) const {
    if (rest == nullptr || rest->columns == SIZE_MAX) return room_of(text);
    if (!rest->is_short) return CarryRoom::too_long;
    return rest->columns + 1 < width_ ? CarryRoom::blank : CarryRoom::no_blank;
  }
  CarryRoom room_of(platform::Bytes text) const {
    if (text.size() > short_text_bytes) return CarryRoom::too_long;
    if (text.size() + 1 < width_ && columns_within_bytes(text)) return CarryRoom::blank;
    const std::size_t columns = Text::columns_up_to(text, width_);
    if (columns >= width_) return CarryRoom::too_long;
    return columns + 1 < width_ ? CarryRoom::blank : CarryRoom::no_blank;
  }
  bool is_full_piece(platform::Bytes, bool line_goes_on) const { return line_goes_on; }
  // Whole clusters of at most piece_capacity columns. A piece with text behind it is never
  // short, as a piece of 255 bytes is not: when a tab or a wide cluster would pass
  // piece_capacity before the width is reached, it is taken too.
  std::size_t piece_part(platform::Bytes joined) const {
    if (joined.size() <= piece_capacity && columns_within_bytes(joined)) return joined.size();
    const typename Text::Fit fit = Text::fitting(joined, piece_capacity);
    if (fit.bytes == joined.size() || fit.columns >= width_) return fit.bytes;
    return fit.bytes + Text::at(joined.subspan(fit.bytes), fit.columns).bytes;
  }
  // The bytes up to the rightmost blank whose column is within the width; else the
  // whole clusters that fit, and a cluster wider than the width alone.
  std::size_t find_break(platform::Bytes piece) const {
    const typename Text::Fit fit = Text::fitting(piece, width_);
    if (fit.after_blank != 0) return fit.after_blank;
    return hard_break(fit, piece);
  }
  // Whether the piece is short and where it is cut, from one walk over the width.
  PieceLook look(platform::Bytes piece) const {
    if (piece.size() < width_ && columns_within_bytes(piece)) return {true, SIZE_MAX, 0, 0};
    const typename Text::Fit fit = Text::fitting(piece, width_);
    if (piece.size() <= short_text_bytes && fit.bytes == piece.size() && fit.columns < width_)
      return {true, fit.columns, 0, 0};
    const std::size_t hard = hard_break(fit, piece);
    return {false, SIZE_MAX, fit.after_blank != 0 ? fit.after_blank : hard, hard};
  }
  std::size_t break_of(const PieceLook& look, platform::Bytes) const { return look.break_at; }
  // The whole clusters that fit, blanks or not.
  std::size_t find_hard_break(platform::Bytes piece) const {
    return hard_break(Text::fitting(piece, width_), piece);
  }

 private:
  // No character takes more columns than it has bytes; only a tab may reach further.
  static bool columns_within_bytes(platform::Bytes text) {
    return !Text::tab_stops || text.empty() ||
           std::memchr(text.data(), detail::tab, text.size()) == nullptr;
  }

  static std::size_t hard_break(const typename Text::Fit& fit, platform::Bytes piece) {
    if (fit.bytes != 0) return fit.bytes;
    return Text::at(piece, 0).bytes;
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

  template <std::size_t N>
  platform::Bytes put_in_front(platform::Bytes front, platform::Bytes piece,
                               platform::ShortString<N>& spare) {
    return copy_in_front(front, piece, spare);
  }

  // Between two lines nothing is held: a run of short lines is the raw lines' own.
  template <typename AfterRead>
  ShortLines take_short_lines(std::size_t width, std::size_t most, AfterRead& after_read) requires
      requires(Raw& r) {
    r.take_short_lines(width, most, after_read);
  }
  {
    if (!held_.empty()) return {};
    return raw_.take_short_lines(width, most, after_read);
  }

 private:
  Raw& raw_;
  platform::ShortString<piece_capacity> held_;
  platform::ShortString<piece_capacity> joined_;
};

}  // namespace rewrap::reflow
