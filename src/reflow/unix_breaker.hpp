#pragma once
// The layout of Unix text, as it was written. Its rules, in the order they apply:
//
// 1. A line of at most the width in columns fits and is written as it is; a blank just
//    behind the width's last column is a place to cut.
// 2. A longer line is cut between words: at the last blank that fits, or beside a wide
//    character of Chinese or Japanese (not Hangul); the blanks at a cut go. A list
//    item's mark is never left alone on a line, in CJK text a line never starts with
//    closing punctuation (the cut moves one cluster back), and no rest starts with what
//    reads as the start of a block (block_start.hpp): the cut moves to the blank before,
//    or after. A word that does not fit behind the lead goes behind a shallower one, as
//    deep as it fits, down to the prefix alone; one that fits behind none stands whole on
//    its line, which is then wider than the width, and is written as it comes.
// 3. Every line made from a rest starts at the continuation indent: the indent of the
//    line it was cut from with its prefix (quote marks, a comment leader), or in a list
//    item the column where the item's text starts.
// 4. A rest waits for the next line and is carried into it only when it continues the
//    same paragraph: the same prefix, not deeper than the continuation indent, not
//    empty or only a prefix, no list item, no header field right after another. It
//    goes behind that line's indent, with one blank, none between two wide characters
//    (but two of Hangul) or behind a hyphen (U+2010).
//    Otherwise it is a line of its own. A rest that ends a sentence waits too.
// 5. Short lines are never joined to each other: only a cut line's rest moves.
// 6. What the lines so far make of a line (line_state.hpp) comes first: a line that
//    stays as it is goes out as it is read, and takes no rest; the rest of a header
//    field hangs at one blank, unless a line of prose takes it; a comment's rest keeps
//    its leader, and a comment behind code goes on at its column; the rest of a line
//    that closes a string is a line of its own. In Markdown a line that ends in a hard
//    break keeps it, and its rest is a line of its own.
// /B adds its empty lines as in DOS text.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "reflow/block_start.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/line_lead.hpp"
#include "reflow/line_state.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

// Unix text's lines may be written in parts: write_front(text) writes the front of a
// line, which goes on with the next write.
template <typename S>
concept LineFrontSink = LineSink<S> && requires(S& sink, Bytes text) {
  sink.write_front(text);
};

namespace detail {

// The longest word whose start the next read may decide: longer ones start no block.
inline constexpr std::size_t short_word = 16;

// A lead (an indent, a prefix, a list item's mark) taken in to fewer columns: its prefix
// and mark stay, the blanks between them kept to one each; the blanks in front go first,
// down to two (an indented line's rest at column 0 would read as a heading of its own in
// a changelog, a new field in a header, a new block in Markdown), then those behind down
// to two (an option's gap, as a tab is), or one where there was one.
class LeadShape {
 public:
  // `keep_front`: two blanks in front stay, where the width is not too narrow for them.
  LeadShape(Bytes lead, bool keep_front) {
    LeadWalk walk(lead);
    walk.skip_blanks();
    fewest_front_ = keep_front ? std::min<std::size_t>(walk.column(), 2) : 0;
    std::size_t core_end_column = walk.column();
    std::size_t white = 0;  // blanks since the last of the core, a tab as two
    while (!walk.done()) {
      const std::uint8_t c = walk.here();
      if (is_lead_blank(c)) {
        white += c == 9 ? 2 : 1;
        walk.step();
        continue;
      }
      if (white != 0) core_.append(blank);
      white = 0;
      core_.append(c);
      if ((c & 0xc0) != 0x80) ++core_columns_;
      walk.step(1, (c & 0xc0) == 0x80 ? 0 : 1);
      core_end_column = walk.column();
    }
    columns_ = walk.column();
    behind_ = core_.empty() ? 0 : columns_ - core_end_column;
    // Two blanks or a tab behind an option are a gap, over which its words hang.
    fewest_behind_ = core_.empty() ? 0 : std::min<std::size_t>(white, 2);
    core_columns_ += core_.length() - core_text_bytes();
  }

  std::size_t columns() const { return columns_; }
  // The fewest columns it takes: the blanks kept in front, the prefix and mark and the
  // blanks behind them.
  std::size_t least() const {
    return core_.empty() ? std::min(fewest_front_, columns_)
                         : fewest_front_ + core_columns_ + fewest_behind();
  }

  // The lead in `columns`, from least() to columns().
  ShortString<2 * piece_capacity> in_columns(std::size_t columns) const {
    ShortString<2 * piece_capacity> lead;
    if (core_.empty()) {
      for (std::size_t i = 0; i < columns; ++i) lead.append(blank);
      return lead;
    }
    const std::size_t room = columns - core_columns_;
    const std::size_t behind =
        std::max(fewest_behind(), std::min(behind_, room - std::min(room, fewest_front_)));
    for (std::size_t i = behind; i < room; ++i) lead.append(blank);
    lead.append(core_.bytes());
    for (std::size_t i = 0; i < behind; ++i) lead.append(blank);
    return lead;
  }

 private:
  std::size_t fewest_behind() const { return fewest_behind_; }

  // The bytes of the core that are no blank between its parts.
  std::size_t core_text_bytes() const {
    std::size_t n = 0;
    for (const std::uint8_t c : core_.bytes()) n += c != blank ? 1 : 0;
    return n;
  }

  ShortString<piece_capacity> core_;  // the prefix and mark
  std::size_t core_columns_ = 0;
  std::size_t columns_ = 0;
  std::size_t behind_ = 0;
  std::size_t fewest_behind_ = 0;
  std::size_t fewest_front_ = 0;
};

// What waits for the next read: nothing, the front of a line that goes on, a rest that
// the next line may take, or the rest of a line that goes out as it is read.
enum class Waiting : std::uint8_t { nothing, line_goes_on, rest, passing_on };

// A Markdown hard break: two blanks or a backslash at the line's end.
inline bool ends_with_hard_break(Bytes line) {
  const std::size_t n = line.size();
  return (n >= 2 && line[n - 1] == ' ' && line[n - 2] == ' ') || (n >= 1 && line[n - 1] == '\\');
}

template <typename Source, typename Sink, typename Measure>
class UnixLineBreaker {
  using Buffer = typename Measure::JoinBuffer;

 public:
  UnixLineBreaker(BreakSettings settings, Source& source, Sink& sink)
      : measure_(settings.width),
        blank_lines_(settings.blank_after_sentence),
        sink_(sink),
        source_(source),
        markdown_(settings.markdown),
        state_(settings.markdown) {}

  template <typename AfterRead>
  void run(AfterRead& after_read) {
    for (;;) {
      if (waiting_ == Waiting::nothing && !blank_lines_.on()) move_short_lines(after_read);
      const Piece read = source_.read();
      if (read.end == PieceEnd::input_ended) {
        write_waiting_alone();
        return;
      }
      after_read();
      chunk_ = read.bytes;
      line_goes_on_ = read.end == PieceEnd::line_goes_on;
      // The front of a line that goes out as it is read is written: no empty line of /B
      // may come before the rest of it.
      if (waiting_ == Waiting::passing_on) {
        pass_on();
      } else if (waiting_ == Waiting::line_goes_on) {
        blank_lines_.on_read([&] { return measure_.is_longer_than_width(chunk_); }, sink_);
        go_on_with_line();
        work_piece();
      } else if (start_line(read.end == PieceEnd::line_complete)) {
        work_piece();
      }
    }
  }

 private:
  // With nothing waiting and without the empty lines of /B, a line of at most the width
  // in bytes, without a tab, is short and written as it stands, line end and all; only
  // the header block it may be part of goes on behind it. A run of them goes out in one
  // copy, within the sink's room, so that every flush comes where line by line work has
  // it. A source and sink that take runs: source.take_short_lines(width, most, seen)
  // gives such whole lines next in the input, at most `most` bytes, each counted and
  // followed by seen(line) as a read of its own; sink.room() and sink.write_lines() as
  // in DOS text.
  template <typename AfterRead>
  void move_short_lines(AfterRead& after_read) {
    const auto seen = [&](Bytes line) {
      state_.next_line(line);
      after_read();
    };
    if constexpr (requires(std::size_t n) {
                    { source_.take_short_lines(n, n, seen) } -> std::same_as<ShortLines>;
                    { sink_.room() } -> std::same_as<std::size_t>;
                    sink_.write_lines(ShortLines{});
                  }) {
      const ShortLines run = source_.take_short_lines(measure_.width(), sink_.room(), seen);
      if (run.lines != 0) sink_.write_lines(run);
    }
  }

  // A new input line: a waiting rest goes into it or is written first. False when the
  // line goes out as it is read.
  bool start_line(bool complete) {
    role_ = state_.next_line(chunk_);
    comment_in_rest_ = false;
    // A hard break that only its blanks put past the width stays where it is.
    if (markdown_ && complete && ends_with_hard_break(chunk_) &&
        measure_.is_longer_than_width(chunk_) &&
        !measure_.is_longer_than_width(without_trailing_blanks(chunk_)))
      role_.kept = role_.takes_no_rest = true;
    // A field's name is never left alone on a line: a value whose first word does not fit
    // behind it stays with it, whole.
    if (role_.hangs && complete &&
        measure_.is_longer_than_width(chunk_.first(role_.first_word_end)))
      role_.kept = role_.takes_no_rest = true;
    state_.find_comment_behind_code(chunk_, role_);
    const LineLead lead = within_width(role_.lead);
    const bool takes_rest = waiting_ == Waiting::rest && continues_paragraph(lead, complete);
    if (waiting_ == Waiting::rest && !takes_rest) write_waiting_alone();
    // /B adds no empty line next to a line that stays as it is: in a fence or a table
    // one would change what the text is.
    if (!role_.kept)
      blank_lines_.on_read([&] { return measure_.is_longer_than_width(chunk_); }, sink_);
    is_rest_ = false;
    waiting_ = Waiting::nothing;
    // A line that stays as it is and fits is a short line as any other.
    if (role_.kept && (!complete || measure_.is_longer_than_width(chunk_))) {
      pass_on();
      return false;
    }
    line_ = lead;
    set_continuation_lead();
    if (takes_rest) {
      take_rest();
    } else {
      piece_ = chunk_;
      overflow_ = {};
      plain_ = 0;
      // An option's words that leave too few columns for the text are text.
      const bool option = lead.item && lead.short_hang_columns == 0;
      protected_ =
          role_.hangs
              ? role_.value_at
              : lead.bytes + (!option || leaves_room(lead.text_column()) ? lead.mark_bytes : 0);
      whole_line_ = true;
    }
    return true;
  }

  // A line that stays as it is goes out as it is read, each read as it comes.
  void pass_on() {
    if (line_goes_on_) {
      sink_.write_part(chunk_);
      waiting_ = Waiting::passing_on;
      return;
    }
    sink_.write_line(chunk_);
    waiting_ = Waiting::nothing;
  }

  // A prefix that reaches the width leaves no column for text: it is text behind the
  // line's indent, so that no cut falls inside it and no part of it goes in front of
  // another line's text.
  LineLead within_width(const LineLead& lead) const {
    if (lead.prefix == Prefix::none || lead.columns < measure_.width()) return lead;
    detail::LeadWalk walk(chunk_);
    walk.skip_blanks();
    LineLead text;
    text.bytes = walk.at();
    text.columns = walk.column();
    text.prefix_only = lead.prefix_only;
    return text;
  }

  bool continues_paragraph(const LineLead& next, bool complete) const {
    if (next.prefix_only && complete) return false;
    if (!next.same_prefix(rest_line_) || next.item) return false;
    if (next.columns > rest_line_.text_column()) return false;
    return !role_.takes_no_rest;
  }

  // The lines made from this line's rests start with its lead, the mark of a list item
  // turned to blanks; a lead that leaves too few columns for the text is left out: the
  // blanks behind a mark first, then the mark, then the indent, then all. A header
  // field's rests hang at one blank.
  void set_continuation_lead() {
    if (role_.hangs) {
      continuation_.assign(Bytes(&blank, 1));
      return;
    }
    continuation_.assign(chunk_.first(line_.bytes));
    // A leader written without a blank behind it gets one on its rests.
    if (line_.prefix == Prefix::hash && line_.bytes != 0 && chunk_[line_.bytes - 1] == '#')
      continuation_.append(blank);
    if (leaves_room(line_.text_column())) {
      for (const std::uint8_t c : chunk_.subspan(line_.bytes, line_.mark_bytes)) {
        if (c == 9) {
          continuation_.append(c);
        } else if ((c & 0xc0) != 0x80) {
          continuation_.append(blank);
        }
      }
    } else if (line_.short_hang_columns != 0 &&
               leaves_room(line_.columns + line_.short_hang_columns)) {
      for (std::size_t i = 0; i < line_.short_hang_columns; ++i) continuation_.append(blank);
    } else if (!leaves_room(line_.columns)) {
      keep_prefix_alone();
    }
  }

  // Where the indent leaves too little room, it goes down to two blanks (an indented
  // line's rest at column 0 may read as a new entry, field or block), and a prefix stays
  // behind them: the quote marks or the comment leader and one blank.
  void keep_prefix_alone() {
    const Bytes lead = chunk_.first(line_.bytes);
    detail::LeadWalk walk(lead);
    walk.skip_blanks();
    const Bytes prefix = without_trailing_blanks(lead.subspan(walk.at()));
    continuation_.clear();
    const std::size_t kept = keeps_front() ? std::min<std::size_t>(walk.column(), 2) : 0;
    if (!leaves_room(kept + 1)) return;
    for (std::size_t i = 0; i < kept; ++i) continuation_.append(blank);
    if (line_.prefix == Prefix::none || !leaves_room(kept + prefix.size() + 1)) return;
    continuation_.append(prefix);
    continuation_.append(blank);
  }

  // A cut in the blanks of a hard break at the end of a Markdown line would lose it: it
  // moves to the blank before the last word, which goes on with the break behind it.
  std::size_t keeping_hard_break(std::size_t at) const {
    if (!markdown_ || line_goes_on_ || !overflow_.empty() || !ends_with_hard_break(piece_))
      return at;
    const Bytes text = without_trailing_blanks(piece_);
    if (at < text.size() || text.size() == piece_.size()) return at;
    for (std::size_t before = text.size(); before > protected_ + 1; --before)
      if (text[before - 1] == blank) return before;
    return at;
  }

  // A cut at `at` in the first piece of a line with a comment behind its code: a cut in
  // the comment or in front of it makes the rest a comment line at the comment's column
  // (shallower when that leaves too little room), its leader in front of its text. A
  // leader is not left alone behind the code: the cut moves in front of it. Where the
  // cut is.
  std::size_t rest_as_comment(std::size_t at) {
    const std::size_t comment = role_.comment_at;
    role_.comment_at = 0;
    comment_in_rest_ = false;
    if (comment >= piece_.size() || lead_of(piece_.subspan(comment)).prefix_only) return at;
    const std::size_t code_end = without_trailing_blanks(piece_.first(comment)).size();
    // A cut in the code leaves the comment to the rest's cut.
    if (at < code_end) {
      role_.comment_at = comment;
      return at;
    }
    const std::size_t leader = piece_[comment] == '#' ? 1 : 2;
    const Bytes behind_leader = piece_.first(at).subspan(std::min(at, comment + leader));
    if (without_trailing_blanks(behind_leader).empty()) at = code_end;
    std::size_t column = role_.comment_column;
    if (!leaves_room(column + leader + 1)) {
      // Where the comment's column leaves too little room, the comment goes on at two
      // blanks of its code's indent at most, as an indented rest does.
      detail::LeadWalk walk(piece_);
      walk.skip_blanks();
      column = keeps_front() ? std::min<std::size_t>(walk.column(), 2) : 0;
      if (!leaves_room(column + leader + 1)) column = 0;
    }
    continuation_.clear();
    for (std::size_t i = 0; i < column; ++i) continuation_.append(blank);
    // A rest that starts with the leader brings it; the rests after it take it from here.
    if (at <= comment) {
      pending_leader_ = piece_[comment];
    } else {
      continuation_.append(piece_.subspan(comment, leader));
      continuation_.append(blank);
    }
    line_ = lead_of(piece_.subspan(comment));
    line_.columns += column;
    line_.bytes = continuation_.length();
    return at;
  }

  void take_pending_leader() {
    continuation_.append(pending_leader_);
    if (pending_leader_ == '/') continuation_.append(pending_leader_);
    continuation_.append(blank);
    pending_leader_ = 0;
  }

  // Whether an indented line's rests keep two blanks of its indent where the rest of it
  // goes: on a narrow width every column is the text's.
  bool keeps_front() const { return measure_.width() >= 16; }

  // Whether the piece's comment behind code is where role_.comment_at says: in the line's
  // first piece, or in the rest that a cut in the code left.
  bool knows_comment() const { return role_.comment_at != 0 && (whole_line_ || comment_in_rest_); }

  bool leaves_room(std::size_t lead_columns) const {
    const std::size_t width = measure_.width();
    return 2 * lead_columns <= width || lead_columns + std::max<std::size_t>(8, width / 4) <= width;
  }

  // The rest starts the line at its own continuation lead and the new line's text goes
  // on behind it, after one joining blank; the new line's lead goes. Without a lead of
  // its own the rest goes behind the new line's.
  void take_rest() {
    const Bytes rest = carry_.bytes().subspan(carry_lead_);
    const Bytes text = chunk_.subspan(line_.bytes);
    const bool joining_blank = measure_.joins_with_blank(rest, text);
    Buffer& lead_and_rest = next_buffer();
    Buffer& spare = next_buffer();
    const std::size_t lead_bytes = carry_lead_ != 0 ? carry_lead_ : line_.bytes;
    // What waits is the front as it stands, unless the new line's lead goes before it.
    Buffer& front = carry_lead_ == 0 && line_.bytes != 0 ? lead_and_rest : carry_;
    if (&front != &carry_) {
      front.assign(chunk_.first(line_.bytes));
      front.append(rest);
    }
    if (joining_blank) front.append(blank);
    set_piece(source_.put_in_front(front.bytes(), text, spare), lead_bytes);
    whole_line_ = false;
  }

  // The next read of the same line goes on behind what waits.
  void go_on_with_line() {
    Bytes more = chunk_;
    if (after_cut_) more = more.subspan(std::min(leading_blanks(more), more.size()));
    set_piece(source_.put_in_front(carry_.bytes(), more, next_buffer()), carry_lead_);
    is_rest_ = waiting_rest_;
    whole_line_ = waiting_whole_;
    waiting_ = Waiting::nothing;
  }

  // At most one column more than a piece holds is worked at once; the rest of the joined
  // text is the overflow, which follows the piece's rest.
  void set_piece(Bytes joined, std::size_t lead_bytes) {
    comment_in_rest_ = false;
    plain_ = 0;
    piece_ = joined.first(measure_.quick_piece_part(joined, plain_));
    overflow_ = joined.subspan(piece_.size());
    protected_ = lead_bytes;
  }

  void work_piece() {
    for (;;) {
      if (in_word_) {
        if (!go_on_with_word()) return;
        continue;
      }
      PieceLook look = measure_.quick_look(piece_, plain_);
      if (look.is_short && overflow_.empty()) return end_of_piece();
      if (look.is_short) look = measure_.look_for_cut(piece_);
      const Bytes text = with_overflow();
      undecided_ = undecided_start(text);
      std::size_t at = keeping_hard_break(cut_position(look, text));
      if (at != 0 && knows_comment()) at = rest_as_comment(at);
      if (at != 0 && at + leading_blanks(text.subspan(at)) == undecided_)
        return wait_for_more(text);
      if (!(at != 0 ? cut_at(text, at) : cut_by_words(text))) return;
    }
  }

  // Where the text's last word starts when what follows it in the next read may decide
  // whether a line may start with it (block_start.hpp): a short word behind a blank that
  // could begin a block's start, with room for the next read behind it; else 0.
  std::size_t undecided_start(Bytes text) const {
    if (!line_goes_on_ || text.size() + piece_capacity > Buffer::capacity()) return 0;
    std::size_t start = text.size();
    while (start != 0 && text.size() - start < short_word && !is_blank_or_tab(text[start - 1]))
      --start;
    if (start <= protected_ || start == text.size() || !is_blank_or_tab(text[start - 1])) return 0;
    return may_begin_block(text[start]) ? start : 0;
  }

  static bool may_begin_block(std::uint8_t c) {
    return c == '>' || c == '|' || c == '#' || c == '-' || c == '=' || c == '*' || c == '+' ||
           c == ';' || c == '/' || c == 0xe2 || is_ascii_digit(c);
  }

  // The text waits for the next read of its line, which decides its cut.
  void wait_for_more(Bytes text) {
    whole_line_ = false;
    wait_for_line(text, false);
  }

  // The piece and the overflow behind it, where they lie.
  Bytes with_overflow() const {
    return overflow_.empty() ? piece_ : Bytes(piece_.data(), piece_.size() + overflow_.size());
  }

  // Where a piece wider than the width is cut when the look tells it: at the last blank
  // that fits behind the lead and the mark, or between two wide characters where no line
  // starts with closing punctuation then; 0 when the words must be looked at, as when no
  // such cut fits or the rest would start a block.
  std::size_t cut_position(const PieceLook& look, Bytes text) const {
    std::size_t at = look.break_at;
    if (at <= protected_ || at > piece_.size()) return 0;
    if (piece_[at - 1] != blank) {
      if (at == piece_.size() || !between_wide_characters(at)) return 0;
      if (measure_.closes_at_cut(piece_, at)) {
        at = measure_.last_cluster_start(piece_.first(at));
        if (at <= protected_ || !between_wide_characters(at)) return 0;
      }
    }
    const Bytes rest = text.subspan(at);
    return may_start(rest.subspan(leading_blanks(rest))) ? at : 0;
  }

  // Whether a line may start with the rest, which runs to the end of what was read. A
  // word that the read ends with and that the line goes on behind may: what follows it is
  // not known, and a long one is no block's start that anyone writes.
  bool may_start(Bytes rest) const {
    if (rest.empty() || !may_begin_block(rest[0])) return true;
    // A comment behind code that a cut puts in front of a line is a comment line, as it
    // was meant: the leader that is no text to start a line with is the comment's own.
    if (knows_comment() && rest.data() == piece_.data() + role_.comment_at) return true;
    if (line_goes_on_ && std::none_of(rest.begin(), rest.end(), is_blank_or_tab)) return true;
    return !starts_block(rest);
  }

  bool between_wide_characters(std::size_t at) const {
    return detail::cuts_beside_character_at(piece_, at) &&
           detail::cuts_beside_character_at(piece_, detail::last_character_start(piece_.first(at)));
  }

  // The line up to `at` is written and the rest goes on. A rest that would start in the
  // next read waits for it with the blanks in front: what it starts with decides the cut.
  bool cut_at(Bytes text, std::size_t at) {
    Bytes rest = text.subspan(at);
    rest = rest.subspan(leading_blanks(rest));
    const std::size_t front = at + std::min(text.size() - at, piece_capacity);
    if (rest.empty() && line_goes_on_ && front + piece_capacity <= Buffer::capacity()) {
      wait_for_more(text.first(front));
      return false;
    }
    write_cut_line(text.first(at));
    piece_ = text;
    overflow_ = {};
    const std::size_t rest_start = static_cast<std::size_t>(rest.data() - text.data());
    const std::size_t comment = knows_comment() ? role_.comment_at : 0;
    if (!rest_to_piece(rest)) return false;
    // The comment behind the code goes on in the rest, where the rest's piece has it.
    comment_in_rest_ = comment >= rest_start && comment != 0;
    if (comment_in_rest_) role_.comment_at = protected_ + comment - rest_start;
    if (pending_leader_ != 0) take_pending_leader();
    return true;
  }

  // No cut that the look tells fits: the words are looked at. The last cut between them
  // that fits, else the first word goes behind a shallower lead, where it fits, or
  // stands alone. False when nothing is left of this read.
  bool cut_by_words(Bytes text) {
    asked_undecided_ = false;
    const auto cuts = measure_.word_cuts(text, protected_, measure_.width(), may_start_line());
    if (asked_undecided_) {
      wait_for_more(text);
      return false;
    }
    if (cuts.within != 0) return cut_at(text, cuts.within);
    std::size_t end = cuts.past != 0 ? cuts.past : text.size();
    const Bytes line = without_trailing_blanks(text.first(end));
    // A line's own start keeps a lead that leaves room for text: a list item's line that
    // moved would nest otherwise. Only a rest goes shallower.
    const LeadShape lead(text.first(protected_), keeps_front());
    if (line.size() > protected_ && (!whole_line_ || !leaves_room(lead.columns()))) {
      const Bytes word = line.subspan(protected_);
      const WordLead to = lead_for_word(lead, word);
      if (to.columns < lead.columns()) {
        const std::size_t moved = protected_;
        if (put_lead(text, lead.in_columns(to.columns).bytes())) {
          if (to.fits) return true;
          text = with_overflow();
          end = end - moved + protected_;
        }
      }
    }
    return write_word_alone(text, end);
  }

  // Whether a line may start with the rest; what the next read decides is noted.
  auto may_start_line() {
    return [this](Bytes rest) {
      if (undecided_ != 0 && rest.data() == with_overflow().data() + undecided_)
        asked_undecided_ = true;
      return may_start(rest);
    };
  }

  struct WordLead {
    std::size_t columns;
    bool fits;
  };

  // The columns of the lead for a word that does not fit behind its own: as deep as the
  // word fits within the width, from the fewest the lead takes up to its own and the
  // continuation lead's; where it fits behind none, the deepest of them.
  WordLead lead_for_word(const LeadShape& lead, Bytes word) const {
    const std::size_t width = measure_.width();
    const std::size_t least = lead.least();
    const std::size_t deepest =
        std::max(least, std::min(lead.columns(), measure_.column_behind(continuation_.bytes(), 0)));
    const std::size_t alone = measure_.column_behind(word, 0);
    if (alone > width) return {deepest, false};
    std::size_t columns = std::clamp(width - alone, least, deepest);
    // A tab in the word may take more columns behind a deeper lead.
    while (columns > least && measure_.column_behind(word, columns) > width) --columns;
    if (measure_.column_behind(word, columns) > width) return {deepest, false};
    return {columns, true};
  }

  // The piece goes on behind another lead, where the buffer holds it.
  bool put_lead(Bytes text, Bytes lead) {
    const Bytes behind = text.subspan(protected_);
    if (lead.size() + behind.size() > Buffer::capacity()) return false;
    Buffer& joined = next_buffer();
    joined.assign(lead);
    joined.append(behind);
    piece_ = joined.bytes();
    overflow_ = {};
    plain_ = 0;
    // The comment behind the code moves with the text behind the lead.
    comment_in_rest_ = knows_comment() && role_.comment_at >= protected_;
    if (comment_in_rest_) role_.comment_at = role_.comment_at - protected_ + lead.size();
    protected_ = lead.size();
    whole_line_ = false;
    return true;
  }

  // The first word, up to `end`, fits behind no lead: it stands whole on its line, the one
  // line that is wider than the width. A word that goes on past what was read is written
  // as it comes.
  bool write_word_alone(Bytes text, std::size_t end) {
    if (end < text.size()) return cut_at(text, end);
    if (line_goes_on_) {
      write_word_front(text);
    } else {
      blank_lines_.write_short_line(whole_line_ ? text : without_blanks_at_end(text), sink_);
    }
    return false;
  }

  // The line so far is written; the blanks at its end wait, and the word behind them that
  // the next read decides, for what follows them decides whether the line is cut there.
  void write_word_front(Bytes text) {
    const std::size_t kept = undecided_ != 0 && asked_undecided_ ? undecided_ : text.size();
    const Bytes front = without_trailing_blanks(text.first(kept));
    sink_.write_front(front);
    const Bytes blanks = text.subspan(front.size(), kept - front.size());
    carry_.assign(blanks.last(std::min(blanks.size(), short_word)));
    carry_.append(text.subspan(kept));
    carry_lead_ = 0;
    waiting_rest_ = false;
    waiting_whole_ = false;
    after_cut_ = false;
    waiting_ = Waiting::line_goes_on;
    in_word_ = true;
  }

  // The piece goes on with the word that the line written in part ends with: the line
  // ends at the first cut.
  bool go_on_with_word() {
    const Bytes text = with_overflow();
    undecided_ = undecided_start(text);
    asked_undecided_ = false;
    const auto cuts = measure_.word_cuts(text, 0, 0, may_start_line());
    const std::size_t end = cuts.within != 0 ? cuts.within : cuts.past;
    if ((end == 0 || asked_undecided_) && line_goes_on_) {
      write_word_front(text);
      return false;
    }
    in_word_ = false;
    sink_.write_line(without_trailing_blanks(end == 0 ? text : text.first(end)));
    if (end == 0) return false;
    piece_ = text;
    overflow_ = {};
    return rest_to_piece(text.subspan(end));
  }

  // The rest and the overflow behind it, with the continuation lead in front, are the
  // next piece. False when nothing is left of this read.
  bool rest_to_piece(Bytes rest) {
    const bool room = continuation_.length() + rest.size() + overflow_.size() <= Buffer::capacity();
    const Bytes lead = room ? continuation_.bytes() : Bytes{};
    if (rest.empty() && overflow_.empty()) {
      if (line_goes_on_) wait_for_line(lead, true);
      return false;
    }
    if (lead.empty()) {
      // The overflow follows the piece's rest where it lies: no copy.
      move_piece_start(static_cast<std::size_t>(rest.data() - piece_.data()));
      piece_ = overflow_.empty() ? rest : Bytes(rest.data(), rest.size() + overflow_.size());
    } else {
      Buffer& joined = next_buffer();
      joined.assign(lead);
      joined.append(rest);
      joined.append(overflow_);
      piece_ = joined.bytes();
      plain_ = 0;
    }
    overflow_ = {};
    protected_ = lead.size();
    is_rest_ = true;
    whole_line_ = false;
    return true;
  }

  // The piece starts `n` bytes further on, in the same place.
  void move_piece_start(std::size_t n) {
    piece_ = piece_.subspan(n);
    plain_ = plain_ > n ? plain_ - n : 0;
  }

  // The piece fits the width: it waits for the rest of its line, or for the next line
  // as a rest, or is written.
  void end_of_piece() {
    if (line_goes_on_) return wait_for_line(piece_, false);
    const bool hard_break = markdown_ && ends_with_hard_break(piece_);
    if (is_rest_) {
      const Bytes rest = without_trailing_blanks(piece_);
      if (rest.size() <= protected_) return;
      // A rest with no room for a joining blank is a line of its own at once.
      if (measure_.has_room_for_blank(rest) && !hard_break && !role_.rest_stays) {
        wait_as_rest(rest);
        return;
      }
    }
    if (role_.kept) return sink_.write_line(piece_);
    // The end of a cut line or of a joined one has no blank; a line that fits stays whole,
    // and so does a hard break.
    blank_lines_.write_short_line(
        whole_line_ || hard_break ? piece_ : without_blanks_at_end(piece_), sink_);
  }

  // A header field's rest waits without its hang, which it takes only as a line of its
  // own: a line of prose that takes it shows the field was none.
  void wait_as_rest(Bytes rest) {
    hang_waiting_ = role_.hangs && protected_ == 1;
    carry_.assign(hang_waiting_ ? rest.subspan(1) : rest);
    carry_lead_ = hang_waiting_ ? 0 : protected_;
    rest_line_ = line_;
    waiting_ = Waiting::rest;
  }

  void wait_for_line(Bytes front, bool after_cut) {
    carry_.assign(front);
    carry_lead_ = after_cut ? front.size() : protected_;
    waiting_rest_ = is_rest_ || after_cut;
    waiting_whole_ = whole_line_ && !after_cut;
    after_cut_ = after_cut;
    waiting_ = Waiting::line_goes_on;
  }

  // A rest that no line took is written: at the end of the input, or before a line
  // that starts something new.
  void write_waiting_alone() {
    if (waiting_ == Waiting::nothing || waiting_ == Waiting::passing_on) return;
    Bytes text = without_trailing_blanks(carry_.bytes());
    if (waiting_ == Waiting::rest && hang_waiting_ && !text.empty()) {
      Buffer& hung = next_buffer();
      hung.assign(Bytes(&blank, 1));
      hung.append(text);
      text = hung.bytes();
    }
    waiting_ = Waiting::nothing;
    if (in_word_) {
      in_word_ = false;
      return sink_.write_line(text);
    }
    if (text.size() > carry_lead_) blank_lines_.write_short_line(text, sink_);
  }

  // A cut line has no blank at its end; an indent alone is no line.
  void write_cut_line(Bytes line) {
    const Bytes text = without_trailing_blanks(line);
    if (!text.empty()) sink_.write_line(text);
  }

  // In Unix text the blanks at a cut go; a line that is only blanks stays.
  static Bytes without_blanks_at_end(Bytes line) {
    const Bytes text = without_trailing_blanks(line);
    return text.empty() ? line : text;
  }

  // The pieces look into one buffer while the next is built in the other.
  Buffer& next_buffer() {
    flip_ = !flip_;
    return buffers_[flip_ ? 1 : 0];
  }

  const Measure measure_;
  BlankLineRules blank_lines_;
  Sink& sink_;
  Source& source_;
  Bytes chunk_;  // what one read returned, good for one cycle
  bool line_goes_on_ = false;
  const bool markdown_;
  LineState state_;
  LineRole role_;       // of the input line under work
  LineLead line_;       // of the input line under work
  LineLead rest_line_;  // of the line a waiting rest was cut from
  ShortString<piece_capacity> continuation_;
  Bytes piece_;
  Bytes overflow_;
  std::size_t plain_ = 0;      // of the bytes from the piece on, how many are known plain ASCII
  std::size_t protected_ = 0;  // the piece's lead and mark, where it is not cut
  bool is_rest_ = false;       // the piece is a rest behind its continuation lead
  bool whole_line_ = false;    // the piece is a whole input line
  Waiting waiting_ = Waiting::nothing;
  Buffer carry_;
  std::size_t carry_lead_ = 0;       // the lead in front of what waits
  bool hang_waiting_ = false;        // the rest waits without its hang
  bool comment_in_rest_ = false;     // role_.comment_at is in the rest's piece
  std::uint8_t pending_leader_ = 0;  // a comment's leader that its later rests take
  bool waiting_rest_ = false;
  bool waiting_whole_ = false;
  bool after_cut_ = false;        // the line goes on right behind a cut: its blanks there go
  bool in_word_ = false;          // the line written in part goes on with the word in the piece
  std::size_t undecided_ = 0;     // in the text under work, as undecided_start tells
  bool asked_undecided_ = false;  // a cut in front of it was looked at
  Buffer buffers_[2];
  bool flip_ = false;
};

}  // namespace detail

// Unix text: reads `source` to its end by the rules above.
template <typename Measure, typename Source, LineFrontSink Sink, std::invocable AfterRead>
requires PieceSource<Source, typename Measure::JoinBuffer> && Measure::keeps_paragraphs void
break_lines(BreakSettings settings, Source& source, Sink& sink, AfterRead&& after_read) {
  detail::UnixLineBreaker<Source, Sink, Measure>(settings, source, sink).run(after_read);
}

}  // namespace rewrap::reflow
