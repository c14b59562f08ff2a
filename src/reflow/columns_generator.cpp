// Runs on the build machine: the UTF-8 measure's tables (each character's columns and
// class, the grapheme rules as an automaton over the classes) taken from utf8proc and
// written as a source file of constant tables, so that a run builds nothing.
//
//   columns_generator OUT.cpp

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "reflow/characters.hpp"

namespace {

using namespace rewrap::reflow::detail;

// The classes met, each with a character of it; a byte outside UTF-8 is the last.
std::array<std::int32_t, rule_classes> class_example{};
std::array<std::uint8_t, bound_keys> key_classes{};  // the class + 1, 0 when not met
std::size_t classes_met = 0;

// The grapheme rules look at a character's bound class alone.
std::size_t class_for(std::int32_t code, int key) {
  // Should a new utf8proc have more classes than the tables hold, the build stops.
  if (key < 0 || key >= static_cast<int>(bound_keys) || classes_met == broken_class) {
    std::cerr << "columns_generator: utf8proc has more character classes than the tables\n";
    std::exit(1);
  }
  const auto k = static_cast<std::size_t>(key);
  if (key_classes[k] == 0) {
    class_example[classes_met] = code;
    key_classes[k] = static_cast<std::uint8_t>(++classes_met);
  }
  return key_classes[k] - 1u;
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
  GraphemeRules build() {
    for (std::size_t c = 0; c < rule_classes; ++c) rules_.start[c] = static_cast<std::uint8_t>(c);
    states_ = rule_classes;
    for (std::size_t from = 0; from < states_; ++from) {
      for (std::size_t c = 0; c < rule_classes; ++c) rules_.after[from][c] = move(from, c);
    }
    return rules_;
  }

 private:
  static bool is_class(std::size_t c) { return c < classes_met || c == broken_class; }

  std::uint8_t move(std::size_t from, std::size_t next) {
    const auto breaks_here = static_cast<std::uint8_t>(breaks | next);
    if (!is_class(next) || next == broken_class) return breaks_here;
    utf8proc_int32_t state = 0;
    std::int32_t previous = 0;
    if (from < rule_classes) {
      if (!is_class(from) || from == broken_class) return breaks_here;
      previous = class_example[from];
    } else {
      state = utf8proc_states_[from - rule_classes];
    }
    if (utf8proc_grapheme_break_stateful(previous, class_example[next], &state)) return breaks_here;
    return state_for(state);
  }

  std::uint8_t state_for(utf8proc_int32_t state) {
    for (std::size_t i = 0; i + rule_classes < states_; ++i)
      if (utf8proc_states_[i] == state) return static_cast<std::uint8_t>(i + rule_classes);
    if (states_ == rule_states) {
      std::cerr << "columns_generator: utf8proc's grapheme rules need more states\n";
      std::exit(1);
    }
    utf8proc_states_[states_ - rule_classes] = state;
    return static_cast<std::uint8_t>(states_++);
  }

  GraphemeRules rules_{};
  std::array<utf8proc_int32_t, rule_states - rule_classes> utf8proc_states_{};
  std::size_t states_ = 0;
};

// Whether two characters, each starting a cluster, are clusters of their own in either
// order.
bool apart(const GraphemeRules& rules, std::size_t a, std::size_t b) {
  return (rules.after[rules.start[a]][b] & breaks) != 0 &&
         (rules.after[rules.start[b]][a] & breaks) != 0;
}

// The lead bytes of two-byte characters that are all one column wide and never join
// ASCII (but LF) nor one another: text of ASCII and such characters is counted 16 bytes at
// a time, a column to a character. A lead whose characters would join is left out.
std::uint32_t plain_leads_of(const std::array<std::uint8_t, table_characters>& characters,
                             const GraphemeRules& rules) {
  std::array<bool, rule_classes> plain{};
  const auto joins_none = [&](std::size_t c) {
    for (std::size_t other = 0; other < rule_classes; ++other)
      if ((plain[other] || other == c) && !apart(rules, c, other)) return false;
    return true;
  };
  for (std::size_t code = 0; code < 0x80; ++code) {
    if (code == '\n') continue;
    const std::size_t c = class_of(characters[code]);
    if (!joins_none(c)) return 0;
    plain[c] = true;
  }
  std::uint32_t leads = 0;
  for (std::size_t lead = 0xc2; lead < 0xe0; ++lead) {
    std::array<bool, rule_classes> taken = plain;
    bool fits = true;
    for (std::size_t code = (lead & 0x1f) << 6; fits && code < ((lead & 0x1f) + 1) << 6; ++code) {
      const std::size_t c = class_of(characters[code]);
      fits = columns_in(characters[code]) == 1 && joins_none(c);
      plain[c] = true;
    }
    if (fits) {
      leads |= std::uint32_t{1} << (lead & 0x1f);
    } else {
      plain = taken;
    }
  }
  return leads;
}

// The classes of wide characters that no character of these classes joins, in either
// order: a run of such characters is a run of clusters of one character each, taken
// without the grapheme rules. A class that would join one already taken is left out.
std::uint64_t lone_wide_classes_of(const std::array<std::uint8_t, table_characters>& characters,
                                   const GraphemeRules& rules) {
  std::uint64_t classes = 0;
  std::uint64_t seen = 0;
  for (std::size_t code = 0; code < table_characters; ++code) {
    if (columns_in(characters[code]) != 2) continue;
    const std::size_t c = class_of(characters[code]);
    if ((seen >> c & 1) != 0) continue;
    seen |= std::uint64_t{1} << c;
    bool fits = c != broken_class && apart(rules, c, c);
    for (std::size_t other = 0; fits && other < rule_classes; ++other)
      if ((classes >> other & 1) != 0) fits = apart(rules, c, other);
    if (fits) classes |= std::uint64_t{1} << c;
  }
  return classes;
}

// Bit (code >> 6) for each block of 64 characters of three bytes in UTF-8 that are all
// lone wide characters: most of CJK is looked up by its first two bytes.
std::array<std::uint64_t, 16> lone_wide_blocks_of(
    const std::array<std::uint8_t, table_characters>& characters, std::uint64_t classes) {
  std::array<std::uint64_t, 16> blocks{};
  for (std::size_t block = 0x800 >> 6; block < 0x10000 >> 6; ++block) {
    bool all = true;
    for (std::size_t code = block << 6; all && code < (block + 1) << 6; ++code) {
      const std::uint8_t c = characters[code];
      all = !(code >= 0xd800 && code < 0xe000) && columns_in(c) == 2 &&
            (classes >> class_of(c) & 1) != 0;
    }
    if (all) blocks[block >> 6] |= std::uint64_t{1} << (block & 63);
  }
  return blocks;
}

// The classes of Hangul: its syllables and the jamo that make them.
std::uint64_t hangul_classes_of(const std::array<std::uint8_t, table_characters>& characters) {
  std::uint64_t classes = 0;
  for (const std::size_t code : {0x1100, 0x1161, 0x11a8, 0xac00, 0xac01})
    classes |= std::uint64_t{1} << class_of(characters[code]);
  return classes;
}

template <std::size_t N>
void write_bytes(std::ostream& out, const std::array<std::uint8_t, N>& bytes) {
  out << "{{";
  for (std::size_t i = 0; i < N; ++i) {
    if (i % 24 == 0) out << "\n    ";
    out << static_cast<unsigned>(bytes[i]) << ",";
  }
  out << "\n}}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: columns_generator OUT.cpp\n";
    return 2;
  }
  // The characters first, which name the classes the rules are built for.
  std::array<std::uint8_t, table_characters> characters{};
  for (std::int32_t code = 0; code < static_cast<std::int32_t>(table_characters); ++code) {
    if (code >= 0xd800 && code < 0xe000) continue;  // a surrogate is never decoded
    characters[static_cast<std::size_t>(code)] = character_of(code);
  }
  const GraphemeRules rules = RuleBuilder().build();
  // The measure takes the Latin letters' leads 16 bytes at a time.
  const std::uint32_t leads = plain_leads_of(characters, rules);
  if ((leads & latin_leads) != latin_leads) {
    std::cerr << "columns_generator: utf8proc joins a Latin letter to another\n";
    return 1;
  }

  const std::uint64_t lone_classes = lone_wide_classes_of(characters, rules);
  std::ofstream out(argv[1]);
  out << "// Made by columns_generator from utf8proc " << utf8proc_version()
      << " at build time.\n#include \"reflow/characters.hpp\"\n\n"
      << "namespace rewrap::reflow::detail {\n\n"
      << "constexpr std::array<std::uint8_t, table_characters> character_table = ";
  write_bytes(out, characters);
  out << ";\n\nconstexpr GraphemeRules grapheme_rules = {\n";
  write_bytes(out, rules.start);
  out << ",\n{{";
  for (const auto& row : rules.after) {
    write_bytes(out, row);
    out << ",\n";
  }
  out << "}}};\n\nconstexpr std::array<std::uint8_t, bound_keys> class_of_key = ";
  write_bytes(out, key_classes);
  out << ";\n\nconstexpr std::uint32_t plain_leads = " << leads
      << "u;\n\nconstexpr std::uint64_t lone_wide_classes = " << lone_classes
      << "u;\n\nconstexpr std::uint64_t hangul_classes = " << hangul_classes_of(characters)
      << "u;\n\nconstexpr std::array<std::uint64_t, 16> lone_wide_blocks = {{";
  for (const std::uint64_t bits : lone_wide_blocks_of(characters, lone_classes))
    out << "\n    " << bits << "u,";
  out << "\n}};\n\n}  // namespace rewrap::reflow::detail\n";
  out.close();
  if (!out) {
    std::cerr << "columns_generator: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
