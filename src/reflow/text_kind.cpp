#include "reflow/text_kind.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "reflow/ascii.hpp"
#include "reflow/markdown.hpp"

namespace rewrap::reflow {

namespace {

// The bytes a lead byte asks for, 0 for a byte that leads nothing.
std::size_t sequence_length(std::uint8_t lead) {
  if (lead < 0xc2) return 0;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  if (lead < 0xf5) return 4;
  return 0;
}

// Whether the bytes at the end, from `at` on, are the front of a valid sequence: what
// the rest of the file would finish.
bool is_front_of_character(Bytes text, std::size_t at) {
  const std::size_t wanted = sequence_length(text[at]);
  if (wanted == 0 || at + wanted <= text.size()) return false;
  for (std::size_t k = at + 1; k < text.size(); ++k)
    if ((text[k] & 0xc0) != 0x80) return false;
  // The second byte decides overlong forms and surrogates: complete it with the
  // smallest continuation that may follow and let utf8proc judge.
  std::uint8_t whole[4];
  std::memcpy(whole, text.data() + at, text.size() - at);
  for (std::size_t k = text.size() - at; k < wanted; ++k) whole[k] = 0x80;
  if (text.size() - at == 1) {
    if (text[at] == 0xe0) whole[1] = 0xa0;
    if (text[at] == 0xf0) whole[1] = 0x90;
  }
  utf8proc_int32_t code = -1;
  return utf8proc_iterate(whole, static_cast<utf8proc_ssize_t>(wanted), &code) ==
         static_cast<utf8proc_ssize_t>(wanted);
}

struct Characters8 {
  bool valid = true;
  bool multi_byte = false;
};

Characters8 utf8_of(Bytes text, bool cut_at_window) {
  Characters8 found;
  for (std::size_t at = 0; at < text.size();) {
    // Stretches of ASCII, most of a text, are passed over 16 bytes at a time.
    if (text[at] < 0x80) {
      at += first_high_byte(text.data() + at, text.size() - at);
      if (at == text.size()) break;
    }
    utf8proc_int32_t code = -1;
    const utf8proc_ssize_t n =
        utf8proc_iterate(text.data() + at, static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    if (n <= 0) {
      found.valid = cut_at_window && is_front_of_character(text, at);
      if (found.valid) found.multi_byte = true;
      return found;
    }
    found.multi_byte = true;
    at += static_cast<std::size_t>(n);
  }
  return found;
}

}  // namespace

TextKind kind_of_start(Bytes start, bool cut_at_window) {
  TextKind kind;
  const auto find = [](Bytes text, std::uint8_t c) -> const std::uint8_t* {
    if (text.empty()) return nullptr;
    return static_cast<const std::uint8_t*>(std::memchr(text.data(), c, text.size()));
  };
  kind.not_text = find(start, 0) != nullptr;
  const std::uint8_t* const ctrl_z = find(start, 0x1a);
  const Bytes before_ctrl_z =
      ctrl_z != nullptr ? start.first(static_cast<std::size_t>(ctrl_z - start.data())) : start;
  const std::uint8_t* const line_feed = find(before_ctrl_z, '\n');
  // A first line longer than the look tells nothing: the text is read as DOS text.
  const bool no_line_end = line_feed == nullptr;
  const bool dos =
      find(before_ctrl_z, '\r') != nullptr || (no_line_end && (ctrl_z != nullptr || cut_at_window));
  if (!dos) kind.line_ends = LineEnds::unix;
  // What a DOS text holds behind its Ctrl-Z is not read, so it decides nothing.
  const Characters8 characters =
      dos && ctrl_z != nullptr ? utf8_of(before_ctrl_z, false) : utf8_of(start, cut_at_window);
  if (characters.valid && characters.multi_byte) kind.characters = Characters::utf8;
  const std::uint8_t* const first_line_feed = find(start, '\n');
  kind.first_line_ends_with_cr_lf =
      first_line_feed != nullptr && first_line_feed != start.data() && first_line_feed[-1] == '\r';
  kind.markdown = looks_like_markdown(start);
  return kind;
}

namespace {

// "[text](" somewhere in the line, or "[label]:" at its start.
bool has_link(Bytes text) {
  if (markdown::detail::is_link_definition(text)) return true;
  const std::string_view line(reinterpret_cast<const char*>(text.data()), text.size());
  const std::size_t close = line.find("](");
  return close != std::string_view::npos && line.rfind('[', close) != std::string_view::npos &&
         line.find(')', close) != std::string_view::npos;
}

}  // namespace

bool looks_like_markdown(Bytes start) {
  using namespace markdown::detail;
  if (starts_with(start, "#!")) return false;
  enum Sign : unsigned { fence = 1, heading = 2, link = 4, table = 8, underline = 16, front = 32 };
  unsigned signs = 0;
  bool after_text = false;
  for (std::size_t at = 0; at < start.size();) {
    const std::uint8_t* const lf =
        static_cast<const std::uint8_t*>(std::memchr(start.data() + at, '\n', start.size() - at));
    const std::size_t end =
        lf != nullptr ? static_cast<std::size_t>(lf - start.data()) : start.size();
    Bytes line = start.subspan(at, end - at);
    if (!line.empty() && line.back() == '\r') line = line.first(line.size() - 1);
    const Content content = content_of(line);
    std::uint8_t fence_char = 0;
    if (at == 0 && without_blanks_at_end(line).size() == 3 && starts_with(line, "---"))
      signs |= front;
    if (content.indent < 4 && fence_of(content.text, fence_char) != 0) signs |= fence;
    if (!line.empty() && line[0] == '#' && is_heading(line) && line.size() > 2) signs |= heading;
    if (has_link(content.text)) signs |= link;
    if (is_delimiter_row(content.text)) signs |= table;
    if (after_text && content.text.size() >= 3 && content.text[0] == '=' &&
        is_underline(content.text))
      signs |= underline;
    if (std::popcount(signs) >= 2) return true;
    after_text = !content.text.empty();
    at = end + 1;
  }
  return false;
}

Characters characters_from(Bytes window, bool cut_at_window) {
  const Characters8 characters = utf8_of(window, cut_at_window);
  return characters.valid && characters.multi_byte ? Characters::utf8 : Characters::bytes;
}

Characters measured_characters(TextKind kind) {
  return kind.line_ends == LineEnds::unix ? Characters::utf8 : kind.characters;
}

}  // namespace rewrap::reflow
