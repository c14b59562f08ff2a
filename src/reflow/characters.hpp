#pragma once
// The characters of UTF-8 as the measure in columns sees them: each one's columns and
// grapheme class from constant tables built with the program, the clusters they make,
// the runs of characters that join nothing counted 16 bytes at a time, and what CJK
// text's layout asks of a character.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reflow/line_breaker.hpp"
#include "reflow/short_string.hpp"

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
// Bit (lead & 31) for each lead byte of two-byte characters all of one column that join
// no ASCII character but LF, nor one another.
extern const std::uint32_t plain_leads;
// C2-CB, which the generator makes sure are plain.
inline constexpr std::uint32_t latin_leads = 0xffc;
// Bit (class) for each class of wide characters that join no character of these classes,
// in either order: most of CJK, kana, Hangul's syllables and emoji alone.
extern const std::uint64_t lone_wide_classes;
// Bit (class) for each class of Hangul's syllables and jamo.
extern const std::uint64_t hangul_classes;
// Bit (code >> 6) for each block of 64 characters of three bytes that are all lone wide.
extern const std::array<std::uint64_t, 16> lone_wide_blocks;
std::uint8_t rare_character(std::uint32_t code);

inline std::size_t columns_in(std::uint8_t character) {
  return character & 3u;
}
inline std::size_t class_of(std::uint8_t character) {
  return character >> 2;
}

// A wide character that joins none of its kind: a cluster of its own in a run of them.
inline bool is_lone_wide(std::uint8_t character) {
  return columns_in(character) == 2 && (lone_wide_classes >> class_of(character) & 1u) != 0;
}

inline bool is_hangul(std::uint8_t character) {
  return (hangul_classes >> class_of(character) & 1u) != 0;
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
  ClusterWalk(Bytes text, std::size_t at) : text_(text), at_(at) {
    if (at_ < text_.size()) ahead_ = decode(at_);
  }

  std::size_t at() const { return at_; }
  bool done() const { return at_ == text_.size(); }
  // Whether the next cluster (there is one) starts with a wide character.
  bool next_starts_wide() const { return columns_in(ahead_.character) == 2; }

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

  Bytes text_;
  std::size_t at_;
  Decoded ahead_{};
};

inline bool breaks_between(std::uint8_t first, std::uint8_t next) {
  return (grapheme_rules.after[grapheme_rules.start[class_of(first)]][class_of(next)] & breaks) !=
         0;
}

// A run of clusters of one character and one column each: ASCII but LF and tab, and
// two-byte characters of the plain leads.
struct PlainRun {
  std::size_t bytes;
  std::size_t columns;
  std::size_t after_blank;  // from the run's start, behind its last blank; 0 when none
};

inline bool is_plain_lead(std::uint8_t c) {
  return c >= 0xc0 && c < 0xe0 && (plain_leads >> (c & 0x1fu) & 1u) != 0;
}

inline bool is_plain_ascii(std::uint8_t c) {
  return c < 0x80 && c != '\n' && c != tab;
}

// Whether a run of plain characters starts at `at`, a cluster border: worth counting in
// one go when its first two characters are.
inline bool starts_plain_run(Bytes text, std::size_t at) {
  const std::uint8_t c = text[at];
  if (c >= 0x80) return is_plain_lead(c);
  return c != '\n' && c != tab && at + 1 != text.size() &&
         (text[at + 1] < 0x80 || is_plain_lead(text[at + 1]));
}

inline constexpr std::array<std::uint8_t, 256> bits_in_byte = [] {
  std::array<std::uint8_t, 256> bits{};
  for (std::size_t i = 1; i < bits.size(); ++i)
    bits[i] = static_cast<std::uint8_t>(bits[i / 2] + (i & 1));
  return bits;
}();

inline std::size_t bits_in(unsigned sixteen) {
  return std::size_t{bits_in_byte[sixteen & 0xffu]} + bits_in_byte[sixteen >> 8 & 0xffu];
}

// The plain characters of a block of bytes from a character's start on, up to the first
// that is not (or one cut off at the end), counted while the room in columns lasts.
struct PlainBlock {
  unsigned starts;  // a bit for each character's first byte
  std::size_t bytes;
  bool goes_on;  // the run may go on behind the block
};

#if defined(__SSE2__)
// Only the Latin letters' leads (C2-CB) are taken 16 bytes at a time; the other plain
// leads one character at a time.
struct BlockBytes {
  unsigned good;  // ASCII but LF and tab, a follower or a Latin lead
  unsigned follows;
  unsigned leads;
};

// Moved down to 80, the tab and LF (9, 10) are the lowest signed bytes.
inline __m128i tabs_or_line_feeds(__m128i v) {
  return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(0x80 - tab)), _mm_set1_epi8(-126));
}

inline unsigned mask_of(__m128i m) {
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}

inline BlockBytes block_bytes(__m128i v) {
  const __m128i follow_bytes = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));  // 80-BF
  // Moved down to 80, the leads C2-CB are the 10 lowest signed bytes.
  const __m128i latin_bytes =
      _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(-66)), _mm_set1_epi8(-118));
  const __m128i ascii_bytes =
      _mm_andnot_si128(tabs_or_line_feeds(v), _mm_cmpgt_epi8(v, _mm_set1_epi8(-1)));
  return {mask_of(_mm_or_si128(ascii_bytes, _mm_or_si128(follow_bytes, latin_bytes))),
          mask_of(follow_bytes), mask_of(latin_bytes)};
}

// Whether all 16 bytes are plain characters, none cut off at the end.
inline bool all_plain(const BlockBytes& in) {
  return in.good == 0xffffu && (in.follows ^ in.leads << 1) == 0;
}

// Where the ASCII other than tab and LF from `at` on ends, `end` at the most; the text
// (of `size` bytes) has 16 at least.
inline std::size_t ascii_run_end(const std::uint8_t* p, std::size_t at, std::size_t end,
                                 std::size_t size) {
  const auto stops_in = [](__m128i v) { return mask_of(_mm_or_si128(v, tabs_or_line_feeds(v))); };
  for (; end - at >= 16; at += 16) {
    const unsigned stops = stops_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)));
    if (stops != 0) return at + static_cast<std::size_t>(__builtin_ctz(stops));
  }
  if (at == end) return at;
  // The rest within 16 bytes that start at `at`, or the text's last 16.
  const std::size_t from = std::min(at, size - 16);
  const unsigned stops =
      stops_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from))) >> (at - from);
  return stops != 0 ? std::min(end, at + static_cast<std::size_t>(__builtin_ctz(stops))) : end;
}

// The first `size` of the bytes (16 but at the text's end); a lead cut off at the end of
// 16 goes to the next block.
inline PlainBlock plain_block(const BlockBytes& in, std::size_t size, std::size_t room) {
  const unsigned all = (1u << size) - 1;
  // Each lead with its one follower.
  const unsigned stops =
      (~in.good & all) | (in.follows & ~(in.leads << 1)) | (in.leads & ~(in.follows >> 1));
  std::size_t bytes = stops != 0 ? static_cast<std::size_t>(__builtin_ctz(stops)) : size;
  bool goes_on = size == 16 && (bytes == 16 || (stops == 0x8000u && (in.leads & 0x8000u) != 0));
  unsigned starts = ~in.follows & ((1u << bytes) - 1);
  if (room < bytes && (in.follows == 0 || bits_in(starts) > room)) {
    // The first start past the room ends the run.
    unsigned past = starts;
    if (in.follows == 0) {
      past = 1u << room;
    } else {
      for (std::size_t k = 0; k < room; ++k) past &= past - 1;
    }
    bytes = static_cast<std::size_t>(__builtin_ctz(past));
    starts &= (1u << bytes) - 1;
    goes_on = false;
  }
  return {starts, bytes, goes_on};
}
#endif

// How many bytes of the text are continuation bytes (80-BF), 16 counted together.
inline std::size_t continuation_bytes(Bytes text) {
  std::size_t at = 0;
  std::size_t count = 0;
#if defined(__SSE2__)
  for (; text.size() - at >= 16; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    count += bits_in(mask_of(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))));
  }
#endif
  for (; at < text.size(); ++at) count += is_continuation(text[at]) ? 1 : 0;
  return count;
}

// How many of the first `most` bytes from `at` on are ASCII other than LF and tab, 16
// looked at together.
inline std::size_t plain_ascii_length(Bytes text, std::size_t at, std::size_t most) {
  const std::size_t end = at + std::min(most, text.size() - at);
#if defined(__SSE2__)
  if (text.size() >= 16) return ascii_run_end(text.data(), at, end, text.size()) - at;
#endif
  std::size_t n = at;
  while (n < end && is_plain_ascii(text[n])) ++n;
  return n - at;
}

// The run from `at` to `end`, its last character starting at `last`: but for that
// character when the one behind it joins it.
inline PlainRun ended_run(Bytes text, std::size_t at, std::size_t end, std::size_t columns,
                          std::size_t last) {
  const std::uint8_t* const p = text.data();
  PlainRun run{end - at, columns, 0};
  if (end == at) return run;
  // Two plain characters never join.
  if (end < text.size() && !is_plain_ascii(p[end])) {
    const Decoded before = decode_at(p + last, end - last);
    if (!breaks_between(before.character, decode_at(p + end, text.size() - end).character)) {
      run.bytes = last - at;
      --run.columns;
    }
  }
  if (run.bytes >= 16) {
    run.after_blank = last_blank(p + at, run.bytes);
  } else {
    // A short run, as between wide characters: looked at byte by byte.
    for (std::size_t n = run.bytes; n != 0 && run.after_blank == 0; --n)
      if (p[at + n - 1] == blank) run.after_blank = n;
  }
  return run;
}

// A run with other plain characters than ASCII, from `end` on, with `columns` from `at`
// to there.
inline PlainRun mixed_run(Bytes text, std::size_t at, std::size_t end, std::size_t columns,
                          std::size_t most) {
  const std::uint8_t* const p = text.data();
  std::size_t last = end == at ? at : end - 1;  // where the run's last character starts
#if defined(__SSE2__)
  // Other plain leads are counted one character at a time.
  bool one_by_one = text.size() < 16;
  while (!one_by_one && end < text.size() && columns < most) {
    const std::size_t ascii_start = end;
    const std::size_t ascii_end = end + std::min(text.size() - end, most - columns);
    end = ascii_run_end(p, end, ascii_end, text.size());
    if (end != ascii_start) {
      columns += end - ascii_start;
      last = end - 1;
    }
    if (end == text.size() || columns == most || p[end] < 0x80) break;
    const std::size_t room = most - columns;
    if (text.size() - end >= 16 && room >= 16) {
      const BlockBytes in = block_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end)));
      if (all_plain(in)) {
        last = end + 31 - static_cast<std::size_t>(__builtin_clz(~in.follows & 0xffffu));
        columns += 16 - bits_in(in.follows);
        end += 16;
        continue;
      }
    }
    // At the text's end its last 16 bytes, the ones before `end` shifted out.
    const std::size_t size = std::min<std::size_t>(text.size() - end, 16);
    const std::size_t before = 16 - size;
    const BlockBytes in =
        block_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end - before)));
    const PlainBlock block =
        plain_block({in.good >> before, in.follows >> before, in.leads >> before}, size, room);
    if (block.bytes != 0) {
      last = end + 31 - static_cast<std::size_t>(__builtin_clz(block.starts));
      columns += bits_in(block.starts);
      end += block.bytes;
    }
    if (!block.goes_on) {
      one_by_one = end < text.size() && is_plain_lead(p[end]);
      break;
    }
  }
#else
  const bool one_by_one = true;
#endif
  while (one_by_one && end < text.size() && columns < most) {
    const std::uint8_t c = p[end];
    std::size_t n = 0;
    if (is_plain_ascii(c)) {
      n = 1;
    } else if (is_plain_lead(c) && end + 1 < text.size() && is_continuation(p[end + 1])) {
      n = 2;
    }
    if (n == 0) break;
    last = end;
    end += n;
    ++columns;
  }
  return ended_run(text, at, end, columns, last);
}

// The plain characters from `at`, a cluster border, up to `most` columns, but for the
// last one when the character behind it joins it. ASCII alone, as in most text, is
// looked at for tabs and LFs only, a column a byte.
[[gnu::always_inline]] inline PlainRun plain_run(Bytes text, std::size_t at, std::size_t most) {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    const std::size_t ascii_end = at + std::min(text.size() - at, most);
    const std::size_t end = ascii_run_end(text.data(), at, ascii_end, text.size());
    if (end == ascii_end || text[end] < 0x80)
      return ended_run(text, at, end, end - at, end == at ? at : end - 1);
    return mixed_run(text, at, end, end - at, most);
  }
#endif
  return mixed_run(text, at, at, 0, most);
}

// A run of wide characters that join nothing, each a cluster of two columns, and the
// single blanks between them.
struct WideRun {
  std::size_t bytes;
  std::size_t columns;
  std::size_t after_blank;  // behind its last blank, 0 when none
  std::size_t wide_border;  // its last border between two wide characters, 0 when none
  bool starts_wide;         // with a wide character, not a blank
  bool ends_wide;
};

// The length of the lone wide character at p, valid UTF-8 of three or four bytes; 0 when
// there is none.
inline std::size_t lone_wide_at(const std::uint8_t* p, std::size_t left) {
  const std::uint8_t c = p[0];
  if (c < 0xe0) return 0;
  if (c < 0xf0) {
    if (left < 3 || !is_continuation(p[1]) || !is_continuation(p[2])) return 0;
    // Most are known by their first two bytes: a block of 64 all lone wide, which no
    // overlong form nor surrogate is part of.
    const std::uint32_t block = (std::uint32_t{c} & 0x0f) << 6 | (p[1] & 0x3fu);
    if ((lone_wide_blocks[block >> 6] >> (block & 63) & 1u) != 0) return 3;
    const std::uint32_t code = block << 6 | (p[2] & 0x3fu);
    if (code < 0x800 || (code >= 0xd800 && code < 0xe000)) return 0;
    return is_lone_wide(character_table[code]) ? 3 : 0;
  }
  const Decoded found = decode_at(p, left);
  return found.bytes == 4 && is_lone_wide(found.character) ? 4 : 0;
}

// The lone wide characters from `at`, a cluster border, with a single blank between two
// of them, while `room` columns last; but for the last one when the character behind it
// joins it. A blank joins no lone wide character: each is a cluster of its own.
inline WideRun wide_run(Bytes text, std::size_t at, std::size_t room) {
  const std::uint8_t* const p = text.data();
  const std::size_t size = text.size();
  WideRun run{0, 0, 0, 0, false, false};
  std::size_t end = at;
  std::size_t last = at;  // where the last wide character starts
  std::size_t border_before_last = 0;
  while (end < size && run.columns < room) {
    if (p[end] == blank) {
      if (end + 1 == size || lone_wide_at(p + end + 1, size - end - 1) == 0) break;
      ++end;
      ++run.columns;
      run.after_blank = end;
      run.ends_wide = false;
      continue;
    }
    if (run.columns + 2 > room) break;
    const std::size_t n = lone_wide_at(p + end, size - end);
    if (n == 0) break;
    if (end == at) run.starts_wide = true;
    border_before_last = run.wide_border;
    if (run.ends_wide) run.wide_border = end;
    last = end;
    end += n;
    run.columns += 2;
    run.ends_wide = true;
  }
  // An ASCII character joins nothing in front of it.
  if (run.ends_wide && end < size && p[end] >= 0x80 && lone_wide_at(p + end, size - end) == 0 &&
      !breaks_between(decode_at(p + last, size - last).character,
                      decode_at(p + end, size - end).character)) {
    end = last;
    run.columns -= 2;
    run.wide_border = border_before_last;
    run.ends_wide = end != at && p[end - 1] != blank;
    if (end == at) run.starts_wide = false;
  }
  run.bytes = end - at;
  return run;
}

// How many bytes from `at` on, `most` at most, are each one column in text of bytes:
// every byte up to the next tab.
inline std::size_t one_column_length(Bytes text, std::size_t at, std::size_t most) {
  const std::size_t left = std::min(text.size() - at, most);
  const void* found = std::memchr(text.data() + at, tab, left);
  return found != nullptr
             ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text.data()) - at
             : left;
}

// Where the last character of a text (not empty) starts: a byte that is no part of valid
// UTF-8 is one of its own.
inline std::size_t last_character_start(Bytes text) {
  std::size_t start = text.size() - 1;
  while (start != 0 && text.size() - start < 4 && is_continuation(text[start])) --start;
  const Decoded found = decode_at(text.data() + start, text.size() - start);
  return start + found.bytes == text.size() ? start : text.size() - 1;
}

inline std::size_t columns_of_character_at(Bytes text, std::size_t at) {
  return columns_in(decode_at(text.data() + at, text.size() - at).character);
}

// The code point at `at`, or a byte that is no part of valid UTF-8 as itself.
inline std::uint32_t code_point_at(Bytes text, std::size_t at) {
  const Decoded found = decode_at(text.data() + at, text.size() - at);
  if (found.bytes == 1) return text[at];
  static constexpr std::uint8_t lead_bits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  std::uint32_t code = text[at] & lead_bits[found.bytes];
  for (std::size_t i = 1; i < found.bytes; ++i) code = code << 6 | (text[at + i] & 0x3fu);
  return code;
}

// Hangul: Korean puts blanks between its words, so that its syllables are cut and
// joined as letters are.
inline bool is_hangul(std::uint32_t code) {
  return (code >= 0x1100 && code <= 0x11ff) || (code >= 0x3130 && code <= 0x318f) ||
         (code >= 0xa960 && code <= 0xa97f) || (code >= 0xac00 && code <= 0xd7ff);
}

// Whether the valid character at `at` is Hangul, told by its bytes: most wide characters
// are not, by their first.
inline bool is_hangul_at(Bytes text, std::size_t at) {
  const std::uint8_t lead = text[at];
  if (lead >= 0xea && lead <= 0xed) {
    const std::uint8_t next = text[at + 1];
    if (lead == 0xea) return next >= 0xb0 || (next == 0xa5 && text[at + 2] >= 0xa0);  // U+A960 on
    return lead != 0xed || next < 0xa0;  // up to U+D7FF
  }
  if (lead == 0xe1) return text[at + 1] >= 0x84 && text[at + 1] <= 0x87;  // U+1100-U+11FF
  if (lead != 0xe3) return false;
  const std::uint8_t next = text[at + 1];  // U+3130-U+318F
  return (next == 0x84 && text[at + 2] >= 0xb0) || next == 0x85 ||
         (next == 0x86 && text[at + 2] <= 0x8f);
}

// A wide character that a line may be cut beside, as in Chinese and Japanese text: any
// but Hangul.
inline bool cuts_beside_character_at(Bytes text, std::size_t at) {
  // A wide character is valid UTF-8; the leads of Hangul begin three bytes.
  return columns_of_character_at(text, at) == 2 && !is_hangul_at(text, at);
}

// 。、）」』】，．！？：；〉》］ and the ideographic full stop's kin.
inline bool is_wide_closing(std::uint32_t code) {
  switch (code) {
    case 0x3001:
    case 0x3002:
    case 0x3009:
    case 0x300b:
    case 0x300d:
    case 0x300f:
    case 0x3011:
    case 0xff01:
    case 0xff09:
    case 0xff0c:
    case 0xff0e:
    case 0xff1a:
    case 0xff1b:
    case 0xff1f:
    case 0xff3d:
      return true;
    default:
      return false;
  }
}

inline bool is_ascii_closing(std::uint32_t code) {
  switch (code) {
    case '.':
    case ',':
    case ')':
    case ']':
    case '}':
    case '!':
    case '?':
    case ':':
    case ';':
      return true;
    default:
      return false;
  }
}

}  // namespace detail

}  // namespace rewrap::reflow
