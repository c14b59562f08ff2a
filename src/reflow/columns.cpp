#include "reflow/columns.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>

namespace rewrap::reflow {

namespace {

struct Character {
  std::int32_t code;  // -1: a byte that is not part of valid UTF-8
  std::size_t bytes;
};

Character character_at(platform::Bytes text) {
  utf8proc_int32_t code = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(text.data(), static_cast<utf8proc_ssize_t>(text.size()), &code);
  if (n <= 0) return {-1, 1};
  return {code, static_cast<std::size_t>(n)};
}

// Control characters take a column, as every byte of DOS text does; the terminal's own
// width for the rest.
std::size_t columns_of(std::int32_t code) {
  if (code < 0xa0) return 1;
  return static_cast<std::size_t>(utf8proc_charwidth(code));
}

// How many bytes at the end of `text` are a character cut short: a lead byte and the
// continuation bytes behind it, fewer than it asks for.
std::size_t cut_character_length(platform::Bytes text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::uint8_t c = text[text.size() - back];
    if ((c & 0xc0) == 0x80) continue;
    const std::size_t wanted = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return wanted > back ? back : 0;
  }
  return 0;
}

std::array<std::uint8_t, 0x10000> build_character_table() {
  std::array<std::uint8_t, 0x10000> entries{};
  for (std::int32_t code = 0x80; code < 0x10000; ++code) {
    if (code >= 0xd800 && code < 0xe000) continue;
    const std::size_t columns = columns_of(code);
    const bool plain = utf8proc_get_property(code)->boundclass == UTF8PROC_BOUNDCLASS_OTHER;
    entries[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(
        std::min<std::size_t>(columns, 3) | (plain ? detail::plain_character : 0));
  }
  return entries;
}

}  // namespace

// Built when the program starts, as every module's state is ready before it runs.
const std::array<std::uint8_t, 0x10000> detail::character_table = build_character_table();

Cluster detail::unicode_cluster_at(platform::Bytes text) {
  const Character first = character_at(text);
  Cluster cluster{first.bytes, first.code < 0 ? 1 : columns_of(first.code)};
  if (first.code < 0) return cluster;
  utf8proc_int32_t state = 0;
  std::int32_t previous = first.code;
  while (cluster.bytes < text.size()) {
    const Character next = character_at(text.subspan(cluster.bytes));
    if (next.code < 0 || utf8proc_grapheme_break_stateful(previous, next.code, &state)) break;
    cluster.bytes += next.bytes;
    cluster.columns += columns_of(next.code);
    previous = next.code;
  }
  return cluster;
}

std::size_t whole_clusters_length(platform::Bytes read, std::uint8_t next_byte) {
  const std::size_t cut = cut_character_length(read);
  const platform::Bytes complete = read.first(read.size() - cut);
  // An ASCII character is never a mark nor part of an emoji sequence: whether it starts
  // a cluster depends on the character in front of it alone.
  if (cut == 0 && next_byte < 0x80 && !read.empty()) {
    if (read.back() < 0x80) return read.size();
    std::size_t last = read.size() - 1;
    while (last != 0 && (read[last] & 0xc0) == 0x80) --last;
    const Character before = character_at(read.subspan(last));
    if (before.code < 0 || utf8proc_grapheme_break(before.code, next_byte)) return read.size();
  }
  std::size_t last_start = 0;
  for (std::size_t at = 0; at < complete.size();) {
    last_start = at;
    at += cluster_at(complete.subspan(at)).bytes;
  }
  if (last_start != 0) return last_start;
  return complete.empty() ? read.size() : complete.size();
}

}  // namespace rewrap::reflow
