#include "reflow/columns.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace rewrap::reflow {

namespace {

// The classes met so far, each with a character of it; a byte outside UTF-8 is the last.
constexpr int most_keys = 32;
std::array<std::int32_t, detail::rule_classes> class_example{};
std::array<int, most_keys> class_of_key{};
std::size_t classes_met = 0;

// The grapheme rules look at a character's bound class alone.
std::size_t class_for(std::int32_t code, int key) {
  // The bound classes are few and small; should a new utf8proc have more, the program
  // would rather stop than measure wrongly.
  if (key < 0 || key >= most_keys || classes_met == detail::broken_class) std::abort();
  if (class_of_key[static_cast<std::size_t>(key)] == 0) {
    class_example[classes_met] = code;
    class_of_key[static_cast<std::size_t>(key)] = static_cast<int>(++classes_met);
  }
  return static_cast<std::size_t>(class_of_key[static_cast<std::size_t>(key)] - 1);
}

// Control characters take a column, as every byte of DOS text does; the terminal's own
// width for the rest.
std::uint8_t character_of(std::int32_t code) {
  const utf8proc_property_t* property = utf8proc_get_property(code);
  const std::size_t columns = code < 0xa0 ? 1 : std::min<std::size_t>(property->charwidth, 3);
  return static_cast<std::uint8_t>(columns | class_for(code, static_cast<int>(property->boundclass))
                                                 << 2);
}

// The automaton's states: a start state for every class, then utf8proc's own states as
// they are met.
class RuleBuilder {
 public:
  detail::GraphemeRules build() {
    for (std::size_t c = 0; c < detail::rule_classes; ++c)
      rules_.start[c] = static_cast<std::uint8_t>(c);
    states_ = detail::rule_classes;
    for (std::size_t from = 0; from < states_; ++from) {
      for (std::size_t c = 0; c < detail::rule_classes; ++c) rules_.after[from][c] = move(from, c);
    }
    return rules_;
  }

 private:
  bool is_class(std::size_t c) const { return c < classes_met || c == detail::broken_class; }

  std::uint8_t move(std::size_t from, std::size_t next) {
    const auto breaks = static_cast<std::uint8_t>(detail::breaks | next);
    if (!is_class(next) || next == detail::broken_class) return breaks;
    utf8proc_int32_t state = 0;
    std::int32_t previous = 0;
    if (from < detail::rule_classes) {
      if (!is_class(from) || from == detail::broken_class) return breaks;
      previous = class_example[from];
    } else {
      state = utf8proc_states_[from - detail::rule_classes];
    }
    if (utf8proc_grapheme_break_stateful(previous, class_example[next], &state)) return breaks;
    return state_for(state);
  }

  std::uint8_t state_for(utf8proc_int32_t state) {
    for (std::size_t i = 0; i + detail::rule_classes < states_; ++i)
      if (utf8proc_states_[i] == state) return static_cast<std::uint8_t>(i + detail::rule_classes);
    if (states_ == detail::rule_states) std::abort();
    utf8proc_states_[states_ - detail::rule_classes] = state;
    return static_cast<std::uint8_t>(states_++);
  }

  detail::GraphemeRules rules_{};
  std::array<utf8proc_int32_t, detail::rule_states - detail::rule_classes> utf8proc_states_{};
  std::size_t states_ = 0;
};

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

// The last place in `text` sure to be a cluster border, 0 when none is: in front of an
// ASCII character where the character before it joins nothing behind it (it is not a
// prefix, nor CR before LF), as the rules tell from its class alone.
std::size_t last_sure_border(platform::Bytes text) {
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

std::array<std::uint8_t, detail::table_characters> detail::character_table{};
detail::GraphemeRules detail::grapheme_rules{};
// The characters first, which name the classes the rules are built for.
void init_columns() {
  using namespace detail;
  for (std::int32_t code = 0; code < static_cast<std::int32_t>(table_characters); ++code) {
    // A surrogate is never decoded.
    if (code >= 0xd800 && code < 0xe000) continue;
    character_table[static_cast<std::size_t>(code)] = character_of(code);
  }
  grapheme_rules = RuleBuilder().build();
}

// Beyond the table's planes every bound class is one met in them.
std::uint8_t detail::rare_character(std::uint32_t code) {
  const auto c = static_cast<std::int32_t>(code);
  const utf8proc_property_t* property = utf8proc_get_property(c);
  const auto key = static_cast<int>(property->boundclass);
  const int known = key >= 0 && key < most_keys ? class_of_key[static_cast<std::size_t>(key)] : 0;
  if (known == 0) return broken_byte;
  return static_cast<std::uint8_t>(std::min<std::size_t>(property->charwidth, 3) |
                                   static_cast<std::size_t>(known - 1) << 2);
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
