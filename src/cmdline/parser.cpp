#include "cmdline/parser.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/ascii.hpp"
#include "platform/system.hpp"

namespace rewrap::cmdline {

platform::ShortString<127> command_tail;
platform::ShortString<67> file_argument;
platform::ShortString<67> file_spelling;
bool file_argument_cut;
std::array<std::uint8_t, switch_slots> switch_letters;
platform::ShortString<4> width_argument;
std::uint8_t width_value;
std::uint8_t parse_error;

namespace {

using Tail = platform::ShortString<127>;

constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t slash = '/';

void remove_leading_blanks(Tail& s) {
  std::size_t n = 0;
  while (n < s.length() && s[n] == blank) ++n;
  s.erase_front(n);
}

void remove_every_blank(Tail& s) {
  Tail kept;
  for (const std::uint8_t c : s.bytes())
    if (c != blank) kept.append(c);
  s = kept;
}

int digit_value(std::uint8_t c, int base) {
  int digit = 99;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < base ? digit : -1;
}

// An optional sign, then decimal digits or "$" and hexadecimal digits, using up the
// whole text and fitting in 32 signed bits; every other text is worth 0. A text longer
// than width_argument holds is still converted whole.
std::int32_t number_value(platform::Bytes text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = digit_value(text[i], base);
    if (digit < 0) return 0;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value >= limit) return 0;
  return static_cast<std::int32_t>(value);
}

void take_width(platform::Bytes number_text) {
  width_argument = number_text;
  width_value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number_value(number_text)));
}

void take_file_argument(const Tail& copy) {
  const platform::Bytes all = copy;
  const auto name_end = std::find(all.begin(), all.end(), slash);
  const platform::Bytes name = all.first(static_cast<std::size_t>(name_end - all.begin()));
  // A cut name could be another file that exists, which would then be rewritten.
  file_argument_cut = name.size() > file_argument.capacity();
  file_argument = name;
  file_spelling = name;
  for (std::size_t i = 0; i < file_argument.length(); ++i)
    file_argument[i] = platform::ascii_upper(file_argument[i]);
}

// Every "/" introduces one switch. A sixteenth switch finds no slot and makes the tail
// malformed; the slots keep the first fifteen.
void take_switches(const Tail& copy) {
  std::size_t count = 0;
  for (std::size_t p = 0; p < copy.length(); ++p) {
    if (copy[p] != slash) continue;
    const std::uint8_t letter = platform::ascii_upper(copy[p + 1]);
    const SwitchRule* rule = find_switch(letter);
    ++count;
    if (count > switch_slots || rule == nullptr) {
      parse_error = parse_code::faulty_switch;
      return;
    }
    switch_letters[count - 1] = letter;
    const std::size_t after = p + 2;
    const bool at_end = after == copy.length();
    if (!rule->takes_number) {
      if (!at_end && copy[after] != slash) {
        parse_error = parse_code::faulty_switch;
        return;
      }
      continue;
    }
    if (at_end || copy[after] != '=') {
      parse_error = parse_code::width_needs_value;
      return;
    }
    std::size_t number_end = after + 1;
    while (number_end < copy.length() && copy[number_end] != slash) ++number_end;
    take_width(copy.bytes().subspan(after + 1, number_end - (after + 1)));
  }
}

}  // namespace

void init_valid_switches() {
  width_argument.clear();
  width_value = 0;
}

platform::ShortString<127> read_command_tail() {
  return platform::read_command_tail();
}

void parse_command_tail(platform::Bytes tail) {
  Tail copy(tail);
  parse_error = parse_code::none;
  switch_letters.fill(empty_slot);
  remove_leading_blanks(copy);
  if (copy.empty()) {
    parse_error = parse_code::no_file_name;
    return;
  }
  remove_every_blank(copy);
  if (copy[0] == slash && (copy.length() == 1 || copy[1] != '?')) {
    parse_error = parse_code::name_not_first;
    return;
  }
  if (copy.last() == slash) {
    parse_error = parse_code::faulty_switch;
    return;
  }
  take_file_argument(copy);
  take_switches(copy);
}

}  // namespace rewrap::cmdline
