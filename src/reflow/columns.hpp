#pragma once
// Text measured in columns for the line breaker: UTF-8 is measured in the columns a
// terminal gives it, cut only between grapheme clusters (a letter with its combining
// marks, an emoji sequence), and read in pieces of whole clusters; Unix text has its
// tabs at every 8 columns.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "reflow/characters.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/short_string.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

// The cluster at the front of `text` (not empty), which starts at a cluster border.
inline Cluster cluster_at(Bytes text) {
  if (text.size() == 1 || (text[0] < 0x80 && text[1] < 0x80 && text[0] != '\r')) return {1, 1};
  return detail::ClusterWalk(text, 0).next();
}

// How much of a piece read is sure to end at a cluster border when more of its line
// follows, starting with `next_byte`: all of it when the next character is ASCII and
// starts a cluster, else all but its last cluster and any character cut off at its end;
// all of it when that would leave nothing.
std::size_t whole_clusters_length(Bytes read, std::uint8_t next_byte);

// How text is shown: in UTF-8 a grapheme cluster is the unit, in text of bytes a byte;
// with tab stops a tab reaches the next multiple of 8 columns, else it is one column.
// Runs of one-column units are counted in one go, and only as far as the columns asked
// for; the clusters of other text are walked one after another.
template <bool utf8, bool with_tab_stops>
struct Cells {
  static constexpr bool tab_stops = with_tab_stops;

  // The unit at the front of `text` (not empty) and the column it ends at when it
  // starts at `column`.
  static Cluster at(Bytes text, std::size_t column) {
    if (tab_stops && text[0] == detail::tab) return {1, detail::next_tab_stop(column) - column};
    if constexpr (utf8) return cluster_at(text);
    return {1, 1};
  }

  // Columns of text that starts a line, counted up to `limit` at most.
  static std::size_t columns_up_to(Bytes text, std::size_t limit) {
    if constexpr (utf8) return utf8_columns_up_to(text, limit);
    std::size_t columns = 0;
    for (std::size_t next = 0; next < text.size() && columns < limit;) {
      if (const std::size_t n = detail::one_column_length(text, next, limit - columns)) {
        next += n;
        columns += n;
        continue;
      }
      columns += at(text.subspan(next), columns).columns;
      ++next;
    }
    return columns;
  }

  // The columns of the text's characters added up, until they pass `limit`: a cluster's
  // columns are its characters', so that this is the text's columns without the
  // grapheme rules.
  static std::size_t character_columns_up_to(Bytes text, std::size_t limit) {
    const std::uint8_t* const p = text.data();
    std::size_t columns = 0;
    for (std::size_t at = 0; at < text.size() && columns <= limit;) {
      const std::uint8_t c = p[at];
      if (c == detail::tab) {
        columns += tab_stops ? detail::next_tab_stop(columns) - columns : 1;
        ++at;
      } else if (c >= 0x80) {
        const detail::Decoded found = detail::decode_at(p + at, text.size() - at);
        columns += detail::columns_in(found.character);
        at += found.bytes;
      } else if (at + 1 == text.size() || p[at + 1] >= 0x80 || c == '\n') {
        ++columns;  // a blank between wide characters, say
        ++at;
      } else {
        const std::size_t n = detail::plain_ascii_length(text, at, text.size() - at);
        columns += n;
        at += n;
      }
    }
    return columns;
  }

  struct Fit {
    std::size_t bytes;        // of the whole units within the columns
    std::size_t after_blank;  // behind the last blank among them, 0 when none
    std::size_t columns;      // of the units within the columns
    // The last border between two clusters that start with a wide character, the first
    // of them within the columns; 0 when none.
    std::size_t wide_border;
  };

  static Fit fitting(Bytes text, std::size_t columns) {
    if constexpr (utf8) return utf8_fitting(text, columns);
    Fit fit{0, 0, 0, 0};
    std::size_t& used = fit.columns;
    while (fit.bytes < text.size() && used < columns) {
      if (const std::size_t n = detail::one_column_length(text, fit.bytes, columns - used)) {
        if (const std::size_t blank = detail::last_blank(text.data() + fit.bytes, n))
          fit.after_blank = fit.bytes + blank;
        fit.bytes += n;
        used += n;
        continue;
      }
      const std::size_t wide = at(text.subspan(fit.bytes), used).columns;
      if (used + wide > columns) break;
      used += wide;
      ++fit.bytes;
    }
    return fit;
  }

 private:
  // Whether the walk goes on at a cluster that starts with this byte: not where a run of
  // plain or of wide characters may begin.
  static bool walks_on(std::uint8_t first) {
    return first >= 0x80 && first < 0xe0 && !detail::is_plain_lead(first);
  }

  // The plain characters are counted in runs; the clusters of other text are walked one
  // after another.
  static std::size_t utf8_columns_up_to(Bytes text, std::size_t limit) {
    std::size_t columns = 0;
    for (std::size_t next = 0; next < text.size() && columns < limit;) {
      const std::uint8_t first = text[next];
      if (detail::starts_plain_run(text, next)) {
        const detail::PlainRun run = detail::plain_run(text, next, limit - columns);
        if (run.bytes != 0) {
          next += run.bytes;
          columns += run.columns;
          continue;
        }
      }
      if (first == detail::tab) {
        columns += tab_stops ? detail::next_tab_stop(columns) - columns : 1;
        ++next;
        continue;
      }
      if (first >= 0xe0 || first == detail::blank) {
        const detail::WideRun run = detail::wide_run(text, next, limit - columns);
        if (run.bytes != 0) {
          next += run.bytes;
          columns += run.columns;
          continue;
        }
      }
      detail::ClusterWalk walk(text, next);
      do {
        columns += walk.next().columns;
      } while (!walk.done() && columns < limit && walks_on(text[walk.at()]));
      next = walk.at();
    }
    return columns;
  }

  static Fit utf8_fitting(Bytes text, std::size_t columns) {
    Fit fit{0, 0, 0, 0};
    std::size_t& used = fit.columns;
    bool after_wide = false;
    while (fit.bytes < text.size()) {
      const std::uint8_t first = text[fit.bytes];
      // A cluster that begins with an ASCII character takes a column at least; one of no
      // columns still fits when the columns are used up.
      if (used == columns && first < 0x80) break;
      if (detail::starts_plain_run(text, fit.bytes)) {
        const detail::PlainRun run = detail::plain_run(text, fit.bytes, columns - used);
        if (run.bytes != 0) {
          if (run.after_blank != 0) fit.after_blank = fit.bytes + run.after_blank;
          fit.bytes += run.bytes;
          used += run.columns;
          after_wide = false;
          continue;
        }
      }
      if (first == detail::tab) {
        const std::size_t wide = tab_stops ? detail::next_tab_stop(used) - used : 1;
        if (used + wide > columns) break;
        used += wide;
        ++fit.bytes;
        after_wide = false;
        continue;
      }
      if (first >= 0xe0 || first == detail::blank) {
        const detail::WideRun run = detail::wide_run(text, fit.bytes, columns - used);
        if (run.bytes != 0) {
          if (run.wide_border != 0) {
            fit.wide_border = run.wide_border;
          } else if (after_wide && run.starts_wide) {
            fit.wide_border = fit.bytes;
          }
          if (run.after_blank != 0) fit.after_blank = run.after_blank;
          fit.bytes += run.bytes;
          used += run.columns;
          after_wide = run.ends_wide;
          continue;
        }
      }
      // Clusters one after another while no run begins, as in CJK text.
      detail::ClusterWalk walk(text, fit.bytes);
      do {
        const std::size_t start = walk.at();
        const bool is_wide = walk.next_starts_wide();
        const std::size_t wide = walk.next().columns;
        if (is_wide && after_wide) fit.wide_border = start;
        if (used + wide > columns) return fit;
        after_wide = is_wide;
        used += wide;
        fit.bytes = walk.at();
        if (fit.bytes == start + 1 && text[start] == detail::blank) fit.after_blank = fit.bytes;
      } while (!walk.done() && walks_on(text[fit.bytes]));
    }
    return fit;
  }
};

// Columns of UTF-8 text, counted up to `limit` at most; with tab stops as Unix text has.
template <bool tab_stops = false>
std::size_t columns_up_to(Bytes text, std::size_t limit) {
  return Cells<true, tab_stops>::columns_up_to(text, limit);
}

template <bool tab_stops = false>
std::size_t columns_of(Bytes text) {
  return columns_up_to<tab_stops>(text, SIZE_MAX);
}

// The most bytes a carry of fewer columns than the width may hold: four to a column, as
// in the longest character. A text of more bytes (combining marks without end) is not
// short, so that the carry stays within its buffer.
inline constexpr std::size_t short_text_bytes = 4 * piece_capacity;

// Text measured in the columns a terminal gives it: DOS text in UTF-8, and Unix text,
// which has rules of its own (unix_breaker.hpp) and tabs at every 8 columns. In Unix
// text a line as wide as the width fits, and a blank just behind it is a place to cut.
template <Characters characters, LineEnds line_ends>
class ColumnMeasure {
  static constexpr bool utf8 = characters == Characters::utf8;
  using Text = Cells<utf8, line_ends == LineEnds::unix>;

 public:
  // A short carry in front of a piece and one blank.
  using JoinBuffer = ShortString<short_text_bytes + piece_capacity + 1>;
  // A piece of piece_capacity bytes of UTF-8 can hold fewer columns than the width; of
  // bytes, never.
  static constexpr bool short_pieces_go_on = utf8;
  static constexpr bool keeps_paragraphs = line_ends == LineEnds::unix;

  explicit ColumnMeasure(std::uint8_t width) : width_(width), fits_below_(width + fits_at_width) {}

  std::uint8_t width() const { return width_; }

  bool is_short(Bytes text) const {
    if (text.size() < fits_below_ && columns_within_bytes(text)) return true;
    return text.size() <= short_text_bytes && Text::columns_up_to(text, fits_below_) < fits_below_;
  }
  // Fewer columns than the width: a joining blank fits behind the text.
  bool has_room_for_blank(Bytes text) const {
    if (text.size() < width_ && columns_within_bytes(text)) return true;
    return text.size() <= short_text_bytes && Text::columns_up_to(text, width_) < width_;
  }
  bool is_longer_than_width(Bytes text) const {
    if (text.size() <= width_ && columns_within_bytes(text)) return false;
    return Text::columns_up_to(text, std::size_t{width_} + 1) > width_;
  }
  bool is_full_piece(Bytes, bool line_goes_on) const { return line_goes_on; }
  // Whole clusters of at most piece_capacity columns; in Unix text one more, so that the
  // blank behind a width of 255 is seen. A piece with text behind it is never short, as
  // a piece of 255 bytes is not: when a tab or a wide cluster would pass that many
  // columns before the width is passed, it is taken too.
  std::size_t piece_part(Bytes joined) const {
    constexpr std::size_t most = piece_capacity + fits_at_width;
    if (joined.size() <= most && columns_within_bytes(joined)) return joined.size();
    // Text of wide characters, as CJK, is of fewer columns than bytes: a piece that fits
    // whole is told by its characters' columns alone. It is worth a look where its start
    // is mostly continuation bytes, as such characters make it.
    if (utf8 && joined.size() >= 32 && detail::continuation_bytes(joined.first(32)) >= 16 &&
        Text::character_columns_up_to(joined, most) <= most)
      return joined.size();
    const typename Text::Fit fit = Text::fitting(joined, most);
    if (fit.bytes == joined.size() || fit.columns >= fits_below_) return fit.bytes;
    return fit.bytes + Text::at(joined.subspan(fit.bytes), fit.columns).bytes;
  }
  // piece_part without a walk where the bytes tell it: past a piece's most columns of
  // ASCII without a tab, a byte is a column and a cluster. `plain` is how many of the
  // first bytes are known to be such ASCII (plain ASCII), and grows with what is looked at.
  std::size_t quick_piece_part(Bytes joined, std::size_t& plain) const {
    constexpr std::size_t most = piece_capacity + fits_at_width;
    if (joined.size() > most && know_plain(joined, most + 1, plain)) return most;
    return piece_part(joined);
  }
  // The bytes up to the rightmost blank whose column is within the width; else the
  // whole clusters that fit, and a cluster wider than the width alone.
  std::size_t find_break(Bytes piece) const {
    const typename Text::Fit fit = fitting(piece);
    if (fit.after_blank != 0) return fit.after_blank;
    return hard_break(fit, piece);
  }
  // Whether the piece is short and where it is cut, from one walk over the width.
  PieceLook look(Bytes piece) const {
    if (piece.size() < fits_below_ && columns_within_bytes(piece)) return {true, SIZE_MAX, 0, 0};
    const typename Text::Fit fit = fitting(piece);
    if (piece.size() <= short_text_bytes && fit.bytes == piece.size() && fit.columns < fits_below_)
      return {true, fit.columns, 0, 0};
    return look_for_cut(piece, fit);
  }
  // look without a walk where the bytes tell it: in plain ASCII up to a byte behind the
  // width's first column past it, a byte is a column and a cluster. `plain` as for
  // quick_piece_part.
  PieceLook quick_look(Bytes piece, std::size_t& plain) const {
    if (piece.size() < fits_below_ ||
        !know_plain(piece, std::min<std::size_t>(piece.size(), width_ + std::size_t{2}), plain))
      return look(piece);
    typename Text::Fit fit{width_, detail::last_blank(piece.data(), width_), width_, 0};
    if (fits_at_width && piece[width_] == detail::blank) fit.after_blank = width_ + std::size_t{1};
    return look_for_cut(piece, fit);
  }
  // Where a piece is cut, short or not: one that fits is cut when more text follows it.
  PieceLook look_for_cut(Bytes piece) const { return look_for_cut(piece, fitting(piece)); }
  std::size_t break_of(const PieceLook& look, Bytes) const { return look.break_at; }
  // The whole clusters that fit, blanks or not.
  std::size_t find_hard_break(Bytes piece) const {
    return hard_break(Text::fitting(piece, width_), piece);
  }
  std::size_t columns_of(Bytes text) const { return Text::columns_up_to(text, SIZE_MAX); }

  // For CJK text: two wide characters are joined without a blank, but two of Hangul,
  // and a line does not start with closing punctuation. Text of bytes has no wide
  // characters.
  static bool wide_at_front(Bytes text) {
    return utf8 && !text.empty() && detail::columns_of_character_at(text, 0) == 2;
  }
  static bool wide_at_back(Bytes text) {
    return utf8 && !text.empty() &&
           detail::columns_of_character_at(text, detail::last_character_start(text)) == 2;
  }
  // Whether a rest joins the text of the next line behind a blank: not between two wide
  // characters unless both are Hangul, and not behind a hyphen (U+2010) that ends the
  // rest, as manual pages print it where they cut a word.
  static bool joins_with_blank(Bytes rest, Bytes text) {
    if (!utf8 || rest.empty() || text.empty() || rest.back() < 0x80) return true;
    const std::size_t last = detail::last_character_start(rest);
    const std::uint32_t back = detail::code_point_at(rest, last);
    if (back == hyphen) return false;
    if (!wide_at_back(rest) || !wide_at_front(text)) return true;
    return detail::is_hangul(back) && detail::is_hangul(detail::code_point_at(text, 0));
  }
  // Whether the text behind `at` starts with closing punctuation: wide, or ASCII behind
  // a wide character.
  static bool closes_at_cut(Bytes text, std::size_t at) {
    if (!utf8 || at == 0 || at >= text.size()) return false;
    const std::uint32_t next = detail::code_point_at(text, at);
    if (detail::is_wide_closing(next)) return true;
    return detail::is_ascii_closing(next) && wide_at_back(text.first(at));
  }
  // Where a text may be cut between its words: behind a blank or a tab, or beside a wide
  // character of Chinese or Japanese text (not Hangul, whose words have blanks between
  // them), and only where `may_start` takes what follows as the start of a line. Of
  // these, `within` is the last whose line before it (without its blanks at the end) is
  // within `columns`, one in front of closing punctuation only when no other is, and
  // `past` the first further on, looked for only when none is within; no cut falls in
  // the first `from` bytes. 0 for none.
  struct WordCuts {
    std::size_t within;
    std::size_t past;
  };
  template <typename MayStart>
  WordCuts word_cuts(Bytes text, std::size_t from, std::size_t columns, MayStart may_start) const {
    WordCuts cuts{0, 0};
    std::size_t closing = 0;
    std::size_t column = 0;
    std::size_t text_columns = 0;  // up to the end of the last cluster that is no blank
    bool after_blank = false;
    bool after_wide = false;
    for (std::size_t at = 0; at < text.size();) {
      const Cluster cluster = Text::at(text.subspan(at), column);
      const bool is_blank = cluster.bytes == 1 && detail::is_blank_or_tab(text[at]);
      const bool wide = utf8 && !is_blank && detail::cuts_beside_character_at(text, at);
      if (at > from && !is_blank && (after_blank || after_wide || wide) &&
          may_start(text.subspan(at))) {
        if (text_columns > columns) {
          cuts.past = at;
          break;
        }
        if (!after_blank && closes_at_cut(text, at)) {
          closing = at;
        } else {
          cuts.within = at;
        }
      }
      if (!is_blank) text_columns = column + cluster.columns;
      if (text_columns > columns && (cuts.within != 0 || closing != 0)) break;
      column += cluster.columns;
      at += cluster.bytes;
      after_blank = is_blank;
      after_wide = wide;
    }
    if (cuts.within == 0) cuts.within = closing;
    return cuts;
  }
  // The column where a text ends that starts at `column`.
  std::size_t column_behind(Bytes text, std::size_t column) const {
    for (std::size_t at = 0; at < text.size();) {
      const Cluster cluster = Text::at(text.subspan(at), column);
      column += cluster.columns;
      at += cluster.bytes;
    }
    return column;
  }

  // Where the last cluster of a text (not empty) starts.
  static std::size_t last_cluster_start(Bytes text) {
    if constexpr (!utf8) {
      return text.size() - 1;
    } else {
      detail::ClusterWalk walk(text, 0);
      std::size_t start = 0;
      while (!walk.done()) {
        start = walk.at();
        walk.next();
      }
      return start;
    }
  }

 private:
  static constexpr bool fits_at_width = line_ends == LineEnds::unix;
  static constexpr std::uint32_t hyphen = 0x2010;

  // The units within the width; in Unix text a lone blank right behind them is a cut,
  // and so is a border between two wide clusters, unless one of them is Hangul (then the
  // words are looked at, where it is not the last).
  typename Text::Fit fitting(Bytes piece) const {
    typename Text::Fit fit = Text::fitting(piece, width_);
    if constexpr (fits_at_width) {
      if (fit.bytes < piece.size() && piece[fit.bytes] == detail::blank &&
          Text::at(piece.subspan(fit.bytes), fit.columns).bytes == 1)
        fit.after_blank = fit.bytes + 1;
      else if (fit.wide_border > fit.after_blank && !hangul_beside(piece, fit.wide_border))
        fit.after_blank = fit.wide_border;
    }
    return fit;
  }

  // Whether the wide character at `at` or the one before it is Hangul.
  static bool hangul_beside(Bytes text, std::size_t at) {
    return detail::is_hangul_at(text, at) ||
           detail::is_hangul_at(text, detail::last_character_start(text.first(at)));
  }

  static PieceLook look_for_cut(Bytes piece, const typename Text::Fit& fit) {
    const std::size_t hard = hard_break(fit, piece);
    return {false, SIZE_MAX, fit.after_blank != 0 ? fit.after_blank : hard, hard};
  }

  // Whether the first n bytes are plain ASCII, looking only past the `plain` known.
  static bool know_plain(Bytes text, std::size_t n, std::size_t& plain) {
    if (plain < n) plain += detail::plain_ascii_length(text, plain, n - plain);
    return plain >= n;
  }

  // No character takes more columns than it has bytes; only a tab may reach further.
  static bool columns_within_bytes(Bytes text) {
    return !Text::tab_stops || text.empty() ||
           std::memchr(text.data(), detail::tab, text.size()) == nullptr;
  }

  static std::size_t hard_break(const typename Text::Fit& fit, Bytes piece) {
    if (fit.bytes != 0) return fit.bytes;
    return Text::at(piece, 0).bytes;
  }

  const std::uint8_t width_;
  const std::size_t fits_below_;  // a text of fewer columns fits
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
    Bytes bytes = raw.bytes;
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

  // Whole lines, in which no cluster is cut, as the raw source takes them; none while a
  // line goes on.
  template <typename Seen>
  ShortLines take_short_lines(std::size_t width, std::size_t most, Seen& seen) requires
      requires(Raw& raw, std::size_t n) {
    raw.take_short_lines(n, n, seen);
  }
  {
    if (!held_.empty()) return {{}, 0};
    return raw_.take_short_lines(width, most, seen);
  }

  // Into the raw source's bytes where it can, unless the piece is this one's own.
  template <std::size_t N>
  Bytes put_in_front(Bytes front, Bytes piece, ShortString<N>& spare) {
    if constexpr (requires { raw_.put_in_front(front, piece, spare); }) {
      return raw_.put_in_front(front, piece, spare);
    } else {
      return copy_in_front(front, piece, spare);
    }
  }

 private:
  Raw& raw_;
  ShortString<piece_capacity> held_;
  ShortString<piece_capacity> joined_;
};

}  // namespace rewrap::reflow
