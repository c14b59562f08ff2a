#pragma once
// What a line of Unix text made from a rest may not start with: what its readers (a
// Markdown renderer, a mail reader, this reflow itself) would take for the start of a
// block rather than the paragraph going on.

#include <cstddef>
#include <cstdint>

#include "reflow/short_string.hpp"
#include "reflow/line_lead.hpp"

namespace rewrap::reflow {

namespace detail {

inline bool blank_or_end_at(Bytes text, std::size_t at) {
  return at >= text.size() || is_lead_blank(text[at]);
}

// How many times `c` stands at the text's front.
inline std::size_t run_of(Bytes text, std::uint8_t c) {
  std::size_t n = 0;
  while (n < text.size() && text[n] == c) ++n;
  return n;
}

}  // namespace detail

// A quote (`>`), a table row (`|`), a heading or a comment (a run of `#`), a list item
// (`-`, `*`, `+` or `•`, or digits and `.` or `)`, then a blank), a comment leader (`//`,
// `;`, `--`) or a setext underline (a run of `=` or `-`), each followed by a blank or
// the text's end where that matters.
inline bool starts_block(Bytes text) {
  if (text.empty()) return false;
  const std::uint8_t c = text[0];
  switch (c) {
    case '>':
    case '|':
      return true;
    case '#':
    case '-':
    case '=':
    case '*':
      return detail::blank_or_end_at(text, detail::run_of(text, c));
    case '+':
    case ';':
      return detail::blank_or_end_at(text, 1);
    case '/':
      return text.size() > 1 && text[1] == '/' && detail::blank_or_end_at(text, 2);
    case 0xe2:  // the bullet
      return text.size() > 2 && text[1] == 0x80 && text[2] == 0xa2 &&
             detail::blank_or_end_at(text, 3);
    default:
      break;
  }
  std::size_t digits = 0;
  while (digits < text.size() && detail::is_ascii_digit(text[digits])) ++digits;
  return digits != 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')') &&
         detail::blank_or_end_at(text, digits + 1);
}

}  // namespace rewrap::reflow
