#pragma once
// The reflow's algorithm: the pieces of the input lines in, lines of at most `width`
// characters out. Where the pieces come from and where the lines go is the caller's:
// the two files in the program, a string in the tests. The breaker is a template over
// both, so that the program's per-line calls are inlined, and over how text is measured:
// in bytes for DOS text, in display columns for UTF-8 and Unix text (columns.hpp). Unix
// text has rules of its own, which keep its paragraphs (unix_breaker.hpp).

#include <string.h>  // memrchr

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "reflow/pieces.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

namespace detail {

inline constexpr std::uint8_t blank = 32;

inline bool is_blank_or_tab(std::uint8_t c) {
  return c == blank || c == 9;
}

inline std::size_t leading_blanks(Bytes text) {
  std::size_t n = 0;
  while (n < text.size() && is_blank_or_tab(text[n])) ++n;
  return n;
}

inline Bytes without_trailing_blanks(Bytes text) {
  std::size_t n = text.size();
  while (n != 0 && is_blank_or_tab(text[n - 1])) --n;
  return text.first(n);
}

inline bool ends_with_sentence_end(Bytes text) {
  if (text.empty()) return false;
  const std::uint8_t c = text.back();
  return c == '!' || c == '.' || c == ':' || c == ';' || c == '?';
}

// The exclamation mark ends a sentence but earns no empty line.
inline bool ends_with_blank_line_char(Bytes text) {
  if (text.empty()) return false;
  const std::uint8_t c = text.back();
  return c == '.' || c == ':' || c == ';' || c == '?';
}

// 1-based: the position of the last blank among the n bytes at text, 0 when there is
// none. Words are short: the last 16 bytes are looked at together first.
inline std::size_t last_blank(const std::uint8_t* text, std::size_t n) {
#if defined(__SSE2__)
  const __m128i blanks = _mm_set1_epi8(static_cast<char>(blank));
  for (; n >= 16; n -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + n - 16));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blanks)));
    if (hits != 0) return n + 16 - static_cast<std::size_t>(__builtin_clz(hits));
  }
#endif
  const void* found = ::memrchr(text, blank, n);
  if (found == nullptr) return 0;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - text) + 1;
}

// The empty lines of blank_after_sentence (/B), around runs of short lines and next to
// short lines that end a sentence; without it, short lines are written as they are.
class BlankLineRules {
 public:
  explicit BlankLineRules(bool on) : on_(on) {}

  bool on() const { return on_; }
  bool in_run() const { return short_run_; }
  bool run_opened() const { return run_opened_; }
  // A run in another measure goes on where the one before it stopped.
  void take_up(bool short_run, bool run_opened) {
    short_run_ = short_run;
    run_opened_ = run_opened;
  }

  // After a read: a piece longer than the width ends a run of short lines, with an empty
  // line unless the run was opened by the read before.
  template <typename LongerThanWidth, typename Sink>
  void on_read(LongerThanWidth longer_than_width, Sink& sink) {
    if (short_run_ && longer_than_width()) {
      if (!run_opened_) sink.write_line({});
      short_run_ = false;
    }
    run_opened_ = false;
  }

  template <typename Sink>
  void write_short_line(Bytes line, Sink& sink) {
    const bool blank_line_end = ends_with_blank_line_char(line);
    if (short_run_ && on_ && blank_line_end) sink.write_line({});
    if (!line.empty()) {
      sink.write_line(line);
    } else if (!on_) {
      sink.write_line({});
    }
    if (!short_run_ && on_) {
      sink.write_line({});
      short_run_ = true;
      run_opened_ = true;
    } else if (on_ && blank_line_end) {
      sink.write_line({});
    }
  }

 private:
  const bool on_;
  bool short_run_ = false;
  bool run_opened_ = false;  // the run began during the read before
};

// What is carried into the next piece: a view into the text under work while that
// holds, else a copy of its own.
template <typename Buffer>
class Carry {
 public:
  Bytes bytes() const { return view_; }
  bool empty() const { return view_.empty(); }
  bool is_copy() const { return !view_.empty() && view_.data() == copy_.data(); }

  void clear() { view_ = {}; }
  void view(Bytes text) { view_ = text; }
  void assign(Bytes text) {
    copy_.assign(text);
    view_ = copy_.bytes();
  }
  void assign(Bytes front, Bytes back) {
    copy_.assign(front);
    copy_.append(back);
    view_ = copy_.bytes();
  }
  // The bytes viewed are about to go: the carry takes a copy.
  void keep() {
    if (!view_.empty() && !is_copy()) assign(view_);
  }
  void append(std::uint8_t c) {
    keep();
    copy_.append(c);
    view_ = copy_.bytes();
  }

 private:
  Buffer copy_;
  Bytes view_;
};

}  // namespace detail

// DOS text: a character is a byte and one column wide.
class ByteMeasure {
 public:
  using JoinBuffer = reflow::JoinBuffer;
  // Every piece that a line goes on after holds piece_capacity characters, more than any
  // width: it is never short.
  static constexpr bool short_pieces_go_on = false;
  static constexpr bool keeps_paragraphs = false;

  explicit ByteMeasure(std::uint8_t width) : width_(width) {}

  std::uint8_t width() const { return width_; }

  bool is_short(Bytes text) const { return text.size() < width_; }
  bool is_longer_than_width(Bytes text) const { return text.size() > width_; }
  bool is_full_piece(Bytes read, bool line_goes_on) const {
    return read.size() == piece_capacity && line_goes_on;
  }
  // How much of a carry and a piece joined is worked as one piece.
  std::size_t piece_part(Bytes joined) const { return std::min(joined.size(), piece_capacity); }
  // 1-based: the rightmost blank at or before position width, else width.
  std::size_t find_break(Bytes piece) const {
    const std::size_t found = detail::last_blank(piece.data(), width_);
    return found != 0 ? found : width_;
  }
  // The cut is found only when it is asked for: it costs more than the look.
  PieceLook look(Bytes piece) const { return {is_short(piece), piece.size(), 0, width_}; }
  std::size_t break_of(const PieceLook&, Bytes piece) const { return find_break(piece); }

 private:
  const std::uint8_t width_;
};

namespace detail {

// One run over the input. The piece under work is a view that is cut from the front;
// it looks into the source's bytes, or into `joined_` near the source's edges.
template <typename Source, typename Sink, typename Measure>
class LineBreaker {
 public:
  LineBreaker(BreakSettings settings, Source& source, Sink& sink)
      : measure_(settings.width),
        blank_lines_(settings.blank_after_sentence),
        source_(source),
        sink_(sink) {}

  BreakState state() const {
    return {carry_.bytes(), blank_lines_.in_run(), blank_lines_.run_opened(), full_piece_,
            last_was_short_};
  }

  void take_up(const BreakState& state) {
    carry_.assign(state.carry);
    blank_lines_.take_up(state.short_run, state.run_opened);
    full_piece_ = state.full_piece;
    last_was_short_ = state.last_was_short;
  }

  // To the input's end, or to where the source says the measure ends.
  template <typename AfterRead>
  void run(AfterRead& after_read) {
    for (;;) {
      // A DOS text line shorter than the width in bytes is short in every measure of
      // DOS text: no character there takes more columns than it has bytes.
      if constexpr (!Measure::keeps_paragraphs && ShortLineRuns<Source, Sink, AfterRead>) {
        // A run is looked for after a short line only: a long one is often followed by
        // another.
        if (last_was_short_ && carry_.empty() && !blank_lines_.on()) move_short_lines(after_read);
      }
      keep_carry_over_read();
      const Piece read = source_.read();
      if (read.end == PieceEnd::measure_ends) {
        carry_.keep();  // the look that decides the measure may move the source's bytes
        return;
      }
      const bool ended = read.end == PieceEnd::input_ended;
      if (ended) {
        if (carry_.empty()) return;
        // The flush cycle: the carried rest is worked as if an empty line came.
      } else {
        after_read();
      }
      chunk_ = read.bytes;
      update_flags(read.end == PieceEnd::line_goes_on);
      join();
      cut();
    }
  }

 private:
  // With nothing carried and without the empty lines of blank_after_sentence, a short
  // line is written as it stands: a run of them goes out in one copy. It stays within
  // the sink's room, so that every flush, and any failure of one, comes where the line
  // by line work has it.
  template <typename AfterRead>
  void move_short_lines(AfterRead& after_read) {
    const ShortLines run = source_.take_short_lines(measure_.width(), sink_.room(), after_read);
    if (run.lines != 0) sink_.write_lines(run);
  }

  // A source that tells whether its bytes stay where they are over its next read lets
  // the carry stay a view there: the rest of a long line's piece is neither copied out
  // nor put back in front of the next piece, whose bytes follow it already.
  static constexpr bool carry_views = requires(Source & s, Bytes b) {
    { s.holds_over_read(b) } -> std::same_as<bool>;
  };

  void keep_carry_over_read() {
    if constexpr (carry_views) {
      if (!carry_.empty() && !carry_.is_copy() && !source_.holds_over_read(carry_.bytes()))
        carry_.keep();
    }
  }

  void carry_text(Bytes text) {
    if constexpr (carry_views) {
      carry_.view(text);
    } else {
      carry_.assign(text);
    }
  }

  // The rest of the piece and the overflow behind it.
  void carry_rest() {
    const bool adjacent = overflow_.empty() || piece_.data() + piece_.size() == overflow_.data();
    if (carry_views && adjacent) {
      carry_.view({piece_.data(), piece_.size() + overflow_.size()});
    } else {
      carry_.assign(piece_, overflow_);
    }
    overflow_ = {};
  }

  void update_flags(bool line_goes_on) {
    blank_lines_.on_read([this] { return measure_.is_longer_than_width(chunk_); }, sink_);
    full_piece_ = measure_.is_full_piece(chunk_, line_goes_on);
  }

  // The carry goes in front of what was read. What does not fit into 255 characters is
  // the overflow: while the piece is cut, it is the carry.
  void join() {
    overflow_ = {};
    if (carry_.empty()) {
      piece_ = chunk_;
      return;
    }
    const Bytes joined = source_.put_in_front(carry_.bytes(), chunk_, joined_);
    piece_ = joined.first(measure_.piece_part(joined));
    overflow_ = joined.subspan(piece_.size());
    carry_.clear();
  }

  // Each value of the piece is looked at once.
  void cut() {
    PieceLook look = measure_.look(piece_);
    if constexpr (Measure::short_pieces_go_on) {
      // A piece that its line goes on after is no line of its own, however few columns
      // it holds: it waits for the rest of its line as a carry.
      if (full_piece_ && overflow_.empty() && look.is_short) {
        carry_.assign(piece_);
        apply_joining_rule();
        return;
      }
    }
    for (;;) {
      if (look.is_short) {
        last_was_short_ = true;
        out_line_ = piece_;
        blank_lines_.write_short_line(out_line_, sink_);
        if (overflow_.empty()) return;
        // Only a short carry waits for the next read: one that is not would grow with
        // every read until its buffer cut it. An overflow of bytes is shorter than the
        // carry it came from; one in columns may be long, and is worked on at once.
        if (!measure_.is_short(overflow_)) {
          piece_ = overflow_;
          overflow_ = {};
          look = measure_.look(piece_);
          continue;
        }
        carry_text(overflow_);
        apply_joining_rule();
        return;
      }
      last_was_short_ = false;
      const std::size_t break_pos = measure_.break_of(look, piece_);
      out_line_ = piece_.first(break_pos);  // a blank at the cut stays on the line
      piece_ = piece_.subspan(break_pos);
      look = measure_.look(piece_);
      // A rest that ends a sentence or is still too long is not carried.
      if (ends_with_sentence_end(piece_) || !look.is_short) {
        write_line(out_line_);
        continue;
      }
      carry_rest();
      if (measure_.is_short(carry_.bytes())) apply_joining_rule();
      write_line(out_line_);
      // The joining blank can make the carry too long: it is cut again at once.
      if (measure_.is_short(carry_.bytes())) return;
      if (carry_.is_copy()) {
        joined_.assign(carry_.bytes());
        piece_ = joined_.bytes();
      } else {
        piece_ = carry_.bytes();
      }
      carry_.clear();
      look = measure_.look(piece_);
    }
  }

  // A rest carried into the next input line gets one joining blank; into the next
  // piece of the same line, none.
  void apply_joining_rule() {
    if (full_piece_) {
      full_piece_ = false;
    } else if (!carry_.empty()) {
      carry_.append(blank);
    }
  }

  void write_line(Bytes line) { sink_.write_line(line); }

  const Measure measure_;
  BlankLineRules blank_lines_;
  Source& source_;
  Sink& sink_;
  // What one read returned, good for one cycle.
  Bytes chunk_;
  // A rest and an overflow, each shorter than width, may be carried together, and a
  // carry of at most width goes in front of a whole chunk: twice the chunk, so that no
  // wide setting ever cuts text here.
  typename Measure::JoinBuffer joined_;
  Carry<typename Measure::JoinBuffer> carry_;
  Bytes piece_;
  Bytes overflow_;  // the end of the chunk
  Bytes out_line_;
  bool full_piece_ = false;
  bool last_was_short_ = true;  // the last piece cut was short: a run of them may follow
};

}  // namespace detail

// A run over one source in one measure, for a caller that hands its state on.
template <typename Measure, typename Source, typename Sink>
using Breaker = detail::LineBreaker<Source, Sink, Measure>;

// Reads `source` to its end. `after_read` runs after every read that returned a piece,
// before the piece is worked; the flush cycles at the end read nothing. DOS text's rules;
// Unix text's are in unix_breaker.hpp.
template <typename Measure = ByteMeasure, typename Source, LineSink Sink, std::invocable AfterRead>
requires PieceSource<Source, typename Measure::JoinBuffer> &&
    (!Measure::keeps_paragraphs) void break_lines(BreakSettings settings, Source& source,
                                                  Sink& sink, AfterRead&& after_read) {
  detail::LineBreaker<Source, Sink, Measure>(settings, source, sink).run(after_read);
}

}  // namespace rewrap::reflow
