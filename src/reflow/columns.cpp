#include "reflow/columns.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace rewrap::reflow {

namespace {

// How many bytes at the end of `text` are a character cut short: a lead byte and the
// continuation bytes behind it, fewer than it asks for.
std::size_t cut_character_length(Bytes text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const std::uint8_t c = text[text.size() - back];
    if ((c & 0xc0) == 0x80) continue;
    const std::size_t wanted = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    return wanted > back ? back : 0;
  }
  return 0;
}

// The last place in `text` sure to be a cluster border, 0 when none is: in front of an
// ASCII character where the character before it joins nothing behind it (it is not a
// prefix, nor CR before LF), as the rules tell from its class alone.
std::size_t last_sure_border(Bytes text) {
  for (std::size_t at = text.size(); at-- > 1;) {
    if (text[at] >= 0x80) continue;
    std::size_t before = at - 1;
    while (before != 0 && at - before < 4 && detail::is_continuation(text[before])) --before;
    const detail::Decoded previous = detail::decode_at(text.data() + before, at - before);
    // A continuation byte alone, or the end of a character cut short, is a cluster of
    // its own.
    const std::uint8_t character =
        before + previous.bytes == at ? previous.character : detail::broken_byte;
    const std::uint8_t state = detail::grapheme_rules.start[detail::class_of(character)];
    const std::uint8_t next = detail::character_table[text[at]];
    if ((detail::grapheme_rules.after[state][detail::class_of(next)] & detail::breaks) != 0)
      return at;
  }
  return 0;
}

}  // namespace

// Beyond the table's planes every bound class is one met in them.
std::uint8_t detail::rare_character(std::uint32_t code) {
  const auto c = static_cast<std::int32_t>(code);
  const utf8proc_property_t* property = utf8proc_get_property(c);
  const auto key = static_cast<int>(property->boundclass);
  const int known = key >= 0 && key < static_cast<int>(bound_keys)
                        ? class_of_key[static_cast<std::size_t>(key)]
                        : 0;
  if (known == 0) return broken_byte;
  return static_cast<std::uint8_t>(std::min<std::size_t>(property->charwidth, 3) |
                                   static_cast<std::size_t>(known - 1) << 2);
}

std::size_t whole_clusters_length(Bytes read, std::uint8_t next_byte) {
  const std::size_t cut = cut_character_length(read);
  const Bytes complete = read.first(read.size() - cut);
  // An ASCII character is never a mark nor part of an emoji sequence: whether it starts
  // a cluster depends on the character in front of it alone.
  if (cut == 0 && next_byte < 0x80 && !read.empty()) {
    if (read.back() < 0x80) return read.size();
    std::size_t last = read.size() - 1;
    while (last != 0 && (read[last] & 0xc0) == 0x80) --last;
    const detail::Decoded before = detail::decode_at(read.data() + last, read.size() - last);
    if (before.character == detail::broken_byte) return read.size();
    const std::uint8_t state = detail::grapheme_rules.start[detail::class_of(before.character)];
    const std::uint8_t next = detail::character_table[next_byte];
    if ((detail::grapheme_rules.after[state][detail::class_of(next)] & detail::breaks) != 0)
      return read.size();
  }
  std::size_t last_start = 0;
  for (detail::ClusterWalk walk(complete, last_sure_border(complete)); !walk.done(); walk.next())
    last_start = walk.at();
  if (last_start != 0) return last_start;
  return complete.empty() ? read.size() : complete.size();
}

}  // namespace rewrap::reflow
