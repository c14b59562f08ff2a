#pragma once
// What the lines so far make of the next line of Unix text: its lead, whether it stays
// as it is (a line of a format whose tools read it whole, a Markdown block that is no
// paragraph, a signature), whether it takes a rest, and where its own rest goes. Every
// line is told to it in order, the short ones that go out unread included, so that one
// function holds the state: header blocks, signatures, strings of code, Markdown's
// blocks.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "reflow/line_lead.hpp"
#include "reflow/markdown.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

struct LineRole {
  LineLead lead;
  bool kept = false;           // stays as it is, whatever its width
  bool takes_no_rest = false;  // a rest waiting is written before it
  bool rest_stays = false;     // its own rest is a line of its own: it closes a string
  bool hangs = false;          // a header field, whose rest hangs at one blank
  // Of a field that hangs: where its value starts, and where the value's first word ends.
  std::size_t value_at = 0;
  std::size_t first_word_end = 0;
  // A comment behind code: where its leader starts (0 for none) and at which column.
  std::size_t comment_at = 0;
  std::size_t comment_column = 0;
};

namespace detail {

using markdown::detail::starts_with;

inline std::size_t run_of(Bytes text, std::size_t at, bool (*is)(std::uint8_t)) {
  std::size_t end = at;
  while (end < text.size() && is(text[end])) ++end;
  return end - at;
}

inline bool is_name_char(std::uint8_t c) {
  return is_ascii_letter(c) || is_ascii_digit(c) || c == '+' || c == '.' || c == '-';
}
inline bool is_not_blank(std::uint8_t c) {
  return c != ' ' && c != 9;
}
inline bool is_hex_digit(std::uint8_t c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f');
}

// A Debian changelog's heading: "package (version) distributions; urgency=...".
inline bool is_changelog_heading(Bytes line) {
  if (line.empty() || !(is_ascii_letter(line[0]) || is_ascii_digit(line[0]))) return false;
  std::size_t at = run_of(line, 0, is_name_char);
  if (!starts_with(line.subspan(at), " (")) return false;
  at += 2;
  const std::size_t version = at;
  while (at < line.size() && line[at] != ')' && line[at] != '(' && is_not_blank(line[at])) ++at;
  if (at == version || at == line.size() || line[at] != ')') return false;
  ++at;
  std::size_t distributions = 0;
  while (at < line.size() && line[at] == ' ') {
    const std::size_t n = run_of(line, at + 1, is_name_char);
    if (n == 0) break;
    ++distributions;
    at += 1 + n;
  }
  return distributions != 0 && at < line.size() && line[at] == ';';
}

// A Debian changelog's trailer: " -- Name <mail>  date".
inline bool is_changelog_trailer(Bytes line) {
  if (!starts_with(line, " -- ")) return false;
  const std::string_view text(reinterpret_cast<const char*>(line.data()), line.size());
  const std::size_t open = text.find('<');
  return open != std::string_view::npos && text.find("> ", open) != std::string_view::npos;
}

// A GNU ChangeLog's date line: "2025-05-08  Name  <mail>".
inline bool is_changelog_date(Bytes line) {
  constexpr std::string_view form = "dddd-dd-dd  ";
  if (line.size() <= form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (form[i] == 'd' ? !is_ascii_digit(line[i]) : line[i] != static_cast<std::uint8_t>(form[i]))
      return false;
  return true;
}

inline constexpr std::array<std::string_view, 7> weekdays = {"Mon ", "Tue ", "Wed ", "Thu ",
                                                             "Fri ", "Sat ", "Sun "};

// An mbox message's first line: "From address Thu May  8 11:54:24 2025".
inline bool is_mbox_from(Bytes line) {
  if (!starts_with(line, "From ")) return false;
  const std::size_t address = run_of(line, 5, is_not_blank);
  if (address == 0) return false;
  const Bytes date = line.subspan(5 + address);
  if (date.empty() || date[0] != ' ') return false;
  const Bytes day = date.subspan(run_of(date, 0, [](std::uint8_t c) { return c == ' '; }));
  for (const std::string_view weekday : weekdays)
    if (starts_with(day, weekday)) return true;
  return false;
}

// The first line of a commit as `git log` shows it: "commit" and its hash.
inline bool is_commit_line(Bytes line) {
  if (!starts_with(line, "commit ")) return false;
  const std::size_t hash = run_of(line, 7, is_hex_digit);
  return hash >= 7 && (7 + hash == line.size() || line[7 + hash] == ' ');
}

// The line a mail's signature follows.
inline bool is_signature_line(Bytes line) {
  return line.size() == 3 && starts_with(line, "-- ");
}

// A comment behind code, as code is written: two blanks (or a tab, or one blank behind
// code that assigns or calls), "#" or "//" and a blank, with the code before it outside
// strings. Where its leader starts, 0 for none.
inline std::size_t trailing_comment(Bytes line, std::size_t& column) {
  column = 0;
  if (line.empty() || (std::memchr(line.data(), '#', line.size()) == nullptr &&
                       std::memchr(line.data(), '/', line.size()) == nullptr))
    return 0;
  bool in_double = false;
  bool in_single = false;
  bool code = false;
  // Code that assigns or calls: one blank before its comment is enough.
  bool assigns = false;
  column = 0;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const std::uint8_t c = line[at];
    const bool leader = (c == '#' && (at + 1 == line.size() || line[at + 1] == ' ')) ||
                        (c == '/' && at + 1 < line.size() && line[at + 1] == '/' &&
                         (at + 2 == line.size() || line[at + 2] == ' '));
    if (leader && code && !in_double && !in_single && at >= 2 &&
        (line[at - 1] == 9 || (line[at - 1] == ' ' && (line[at - 2] == ' ' || assigns))))
      return at;
    // A backslash in a string keeps the quote behind it in the string, raw or not.
    if (c == '\\' && (in_double || in_single) && at + 1 < line.size()) {
      ++at;
      ++column;
      ++column;
      continue;
    }
    if (c == '"' && !in_single) in_double = !in_double;
    if (c == '\'' && !in_double) in_single = !in_single;
    if (is_not_blank(c)) code = true;
    if ((c == '=' || c == '(') && !in_double && !in_single) assigns = true;
    if (c == 9) {
      column = (column / lead_tab_stop + 1) * lead_tab_stop;
    } else if ((c & 0xc0) != 0x80) {
      ++column;
    }
  }
  return 0;
}

}  // namespace detail

class LineState {
 public:
  explicit LineState(bool markdown) : markdown_(markdown) {}

  // The role of the next line, from its first piece, and the state past it.
  LineRole next_line(Bytes line) {
    LineRole role{lead_of(line, !markdown_)};
    const LineLead& lead = role.lead;
    // A signature goes on to the end, or to the next message of a mailbox.
    if (in_signature_ && !(paragraph_start_ && detail::is_mbox_from(line))) {
      role.kept = true;
      role.takes_no_rest = true;
      paragraph_start_ = lead.prefix_only;
      return role;
    }
    in_signature_ = detail::is_signature_line(line);
    if (markdown_) {
      const markdown::LineSort sort = blocks_.next(line);
      role.kept = sort.kept;
      role.takes_no_rest = sort.starts_block;
    } else {
      read_strings(line, role);
    }
    const bool message_start = detail::is_mbox_from(line) || detail::is_commit_line(line);
    if (message_start || detail::is_changelog_heading(line) || detail::is_changelog_trailer(line) ||
        detail::is_changelog_date(line))
      role.kept = true;
    role.takes_no_rest = role.takes_no_rest || role.kept || (lead.field && in_header_);
    // Header fields are named with a capital ("Subject:", "Signed-off-by:", "Package:");
    // a commit's subject ("reflow: ...") is prose.
    role.hangs =
        lead.field && line[0] >= 'A' && line[0] <= 'Z' && (paragraph_start_ || header_block_);
    if (role.hangs) {
      const std::size_t colon =
          static_cast<std::size_t>(std::find(line.begin(), line.end(), ':') - line.begin());
      role.value_at = colon + 1 + detail::run_of(line, colon + 1, [](std::uint8_t c) {
                        return !detail::is_not_blank(c);
                      });
      role.first_word_end =
          role.value_at + detail::run_of(line, role.value_at, detail::is_not_blank);
    }
    in_header_ = header_goes_on(in_header_, lead);
    header_block_ =
        role.hangs || message_start || (header_block_ && !lead.prefix_only && lead.columns != 0);
    paragraph_start_ = lead.prefix_only || message_start;
    return role;
  }

  // For a line about to be cut: a comment behind its code, where its leader starts and
  // at which column (code has none in Markdown).
  void find_comment_behind_code(Bytes line, LineRole& role) const {
    if (!markdown_ && !role.kept && role.lead.prefix == Prefix::none)
      role.comment_at = detail::trailing_comment(line, role.comment_column);
  }

 private:
  // Strings in triple quotes, as Python's docstrings: a line that closes one keeps its
  // rest, which holds the closing quotes, from the code behind it; a line of the closing
  // quotes alone takes no rest.
  void read_strings(Bytes line, LineRole& role) {
    if (line.size() < 3) return;
    // Most lines hold no quote: one pass, without a branch per byte, tells.
    if (string_quote_ == 0 && std::memchr(line.data(), '"', line.size()) == nullptr &&
        std::memchr(line.data(), '\'', line.size()) == nullptr)
      return;
    bool closed = false;
    for (std::size_t at = 0; at + 3 <= line.size(); ++at) {
      const std::uint8_t c = line[at];
      if ((c != '"' && c != '\'') || line[at + 1] != c || line[at + 2] != c) continue;
      if (string_quote_ == 0) {
        string_quote_ = c;
      } else if (string_quote_ == c) {
        string_quote_ = 0;
        closed = true;
      } else {
        continue;
      }
      at += 2;
    }
    role.rest_stays = closed;
    if (closed && role.lead.bytes + 3 == markdown::detail::without_blanks_at_end(line).size())
      role.takes_no_rest = true;
  }

  const bool markdown_;
  markdown::Blocks blocks_;
  bool in_header_ = false;       // the lines so far are a header block's
  bool header_block_ = false;    // ... one that began a paragraph, whose fields hang
  bool paragraph_start_ = true;  // the next line begins a paragraph
  bool in_signature_ = false;
  std::uint8_t string_quote_ = 0;  // the quote of the triple-quoted string we are in
};

}  // namespace rewrap::reflow
