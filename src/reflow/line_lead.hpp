#pragma once
// How a line of Unix text begins, read before its words: its indent, a prefix that is
// part of the indent (a run of quote marks, a comment leader), a list item's mark, and
// whether it looks like a header field. All of it is ASCII but the bullet.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "reflow/ascii.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

enum class Prefix : std::uint8_t { none, quote, hash, slashes, semicolon, dashes };

struct LineLead {
  std::size_t bytes = 0;    // the indent and the prefix with the blanks behind it
  std::size_t columns = 0;  // the column behind them
  Prefix prefix = Prefix::none;
  std::size_t quotes = 0;  // how many quote marks the prefix holds
  // A list item (or an option of a manual page) starts here: its mark and the blanks
  // behind it, over which the item's text hangs.
  bool item = false;
  std::size_t mark_bytes = 0;
  std::size_t mark_columns = 0;
  // A list item's text may hang behind its mark and one blank, when the whole hang is
  // too wide; 0 for an option.
  std::size_t short_hang_columns = 0;
  bool prefix_only = false;  // nothing but the lead: the line parts paragraphs
  bool field = false;        // `Word:` at column 0, as in a header block

  // Where the lines made from a rest of this line start.
  std::size_t text_column() const { return columns + mark_columns; }
  bool same_prefix(const LineLead& other) const {
    return prefix == other.prefix && quotes == other.quotes;
  }
};

namespace detail {

inline constexpr std::size_t lead_tab_stop = 8;
// How far behind an option its description may start to hang there.
inline constexpr std::size_t option_words_columns = 40;
// How many words an option and its arguments may have in front of their gap.
inline constexpr std::size_t option_words = 3;

inline bool is_lead_blank(std::uint8_t c) {
  return c == ' ' || c == 9;
}
constexpr bool is_ascii_letter(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool is_ascii_digit(std::uint8_t c) {
  return c >= '0' && c <= '9';
}

// Walks a line's lead, counting columns with tabs at every 8.
class LeadWalk {
 public:
  explicit LeadWalk(Bytes text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }
  std::uint8_t here() const { return text_[at_]; }
  std::uint8_t peek(std::size_t ahead) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : 0;
  }
  bool is(std::size_t ahead, std::uint8_t c) const {
    return at_ + ahead < text_.size() && text_[at_ + ahead] == c;
  }
  bool blank_or_end_at(std::size_t ahead) const {
    return at_ + ahead >= text_.size() || is_lead_blank(text_[at_ + ahead]);
  }
  void step(std::size_t bytes = 1, std::size_t columns = 1) {
    column_ = text_[at_] == 9 ? (column_ / lead_tab_stop + 1) * lead_tab_stop : column_ + columns;
    at_ += bytes;
  }
  void skip_blanks() {
    while (!done() && is_lead_blank(here())) step();
  }
  std::size_t at() const { return at_; }
  std::size_t column() const { return column_; }

 private:
  Bytes text_;
  std::size_t at_ = 0;
  std::size_t column_ = 0;
};

// A comment leader here, followed by a blank or the line's end (or "#" by a small
// letter): its length, else 0.
inline std::size_t comment_leader(const LeadWalk& walk, Prefix& prefix) {
  const std::uint8_t c = walk.here();
  // " -- " at column 1 signs a Debian changelog's entry: no comment.
  if ((c == '/' || (c == '-' && walk.column() != 1)) && walk.is(1, c) && walk.blank_or_end_at(2)) {
    prefix = c == '/' ? Prefix::slashes : Prefix::dashes;
    return 2;
  }
  if ((c == '#' || c == ';') && walk.blank_or_end_at(1)) {
    prefix = c == '#' ? Prefix::hash : Prefix::semicolon;
    return 1;
  }
  // "#word" is a comment written without its blank; its rests take one.
  if (c == '#' && is_ascii_lower(walk.peek(1))) {
    prefix = Prefix::hash;
    return 1;
  }
  return 0;
}

// A list item's mark: "-", "*", "+" or "•", or digits and "." or ")", and a blank; or
// an option ("-x", "--name"), whose text hangs behind the first gap of two blanks or a
// tab.
inline void read_item_mark(LeadWalk walk, LineLead& lead) {
  const std::size_t start = walk.at();
  const std::size_t start_column = walk.column();
  const std::uint8_t c = walk.here();
  const auto hang_behind_blanks = [&] {
    lead.item = true;
    lead.short_hang_columns = walk.column() - start_column + 1;
    walk.skip_blanks();
    if (walk.done()) return;
    lead.mark_bytes = walk.at() - start;
    lead.mark_columns = walk.column() - start_column;
  };
  if ((c == '-' || c == '*' || c == '+') && walk.is(1, ' ')) {
    walk.step();
    return hang_behind_blanks();
  }
  if (c == 0xe2 && walk.is(1, 0x80) && walk.is(2, 0xa2) && walk.is(3, ' ')) {
    walk.step(3, 1);
    return hang_behind_blanks();
  }
  if (is_ascii_digit(c)) {
    while (!walk.done() && is_ascii_digit(walk.here())) walk.step();
    if (walk.done() || (walk.here() != '.' && walk.here() != ')') || !walk.is(1, ' ')) return;
    walk.step();
    return hang_behind_blanks();
  }
  // An option: its line is an item, whose text hangs behind the option's words when a
  // gap of two blanks or a tab follows them early in the line.
  const std::uint8_t after = walk.is(1, '-') ? 2 : 1;
  if (c != '-' || walk.blank_or_end_at(after) ||
      !(is_ascii_letter(walk.peek(after)) || (after == 1 && is_ascii_digit(walk.peek(1)))))
    return;
  lead.item = true;
  // An option's words are few ("-o, --output FILE"): a gap behind more of them is a
  // justified line's double blank in the description, no hang.
  std::size_t words = 1;
  while (!walk.done() && walk.column() - start_column < option_words_columns) {
    if (walk.here() == 9 || (walk.here() == ' ' && walk.is(1, ' '))) {
      hang_behind_blanks();
      lead.short_hang_columns = 0;
      return;
    }
    if (walk.here() == ' ' && ++words > option_words) return;
    walk.step(1, (walk.here() & 0xc0) == 0x80 ? 0 : 1);
  }
}

// The characters of a field's name: letters, digits, "-" and "_".
inline constexpr auto field_name_chars = [] {
  std::array<bool, 256> is{};
  for (int c = 0; c < 256; ++c)
    is[static_cast<std::size_t>(c)] = is_ascii_letter(static_cast<std::uint8_t>(c)) ||
                                      is_ascii_digit(static_cast<std::uint8_t>(c)) || c == '-' ||
                                      c == '_';
  return is;
}();

// `Word:` at column 0: a letter, then letters, digits, "-" or "_", then ":" and a blank
// or the line's end.
inline bool is_field(Bytes text) {
  if (text.empty() || !is_ascii_letter(text[0])) return false;
  std::size_t at = 1;
  while (at < text.size() && field_name_chars[text[at]]) ++at;
  return at < text.size() && text[at] == ':' && (at + 1 == text.size() || text[at + 1] == ' ');
}

}  // namespace detail

// The lead of a line, from the start of its first piece. Without `comments` (Markdown,
// where "#" begins a heading) only quote marks are a prefix.
inline LineLead lead_of(Bytes line, bool comments = true) {
  LineLead lead;
  // A letter begins no indent, prefix or mark.
  if (!line.empty() && detail::is_ascii_letter(line[0])) {
    lead.field = detail::is_field(line);
    return lead;
  }
  detail::LeadWalk walk(line);
  walk.skip_blanks();
  if (!walk.done() && walk.here() == '>') {
    lead.prefix = Prefix::quote;
    while (!walk.done() && (walk.here() == '>' || detail::is_lead_blank(walk.here()))) {
      if (walk.here() == '>') ++lead.quotes;
      walk.step();
    }
  } else if (!walk.done() && comments) {
    if (const std::size_t leader = detail::comment_leader(walk, lead.prefix)) {
      walk.step(leader, leader);
      walk.skip_blanks();
    }
  }
  lead.bytes = walk.at();
  lead.columns = walk.column();
  lead.prefix_only = walk.done();
  if (lead.prefix_only) return lead;
  detail::read_item_mark(walk, lead);
  lead.field = lead.bytes == 0 && detail::is_field(line);
  return lead;
}

// A header block: fields, each with the indented lines that go on with it. Whether the
// block goes on through a line with this lead.
inline bool header_goes_on(bool in_header, const LineLead& lead) {
  return lead.field || (in_header && !lead.prefix_only && lead.columns != 0);
}

}  // namespace rewrap::reflow
