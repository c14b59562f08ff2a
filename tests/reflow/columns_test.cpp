// The column measures against a slow measure written straight from utf8proc: the same
// clusters, columns, fits and piece ends on every character and on random texts.

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reflow/columns.hpp"
#include "support/reflow_rules.hpp"

namespace rewrap::reflow {
namespace {

struct Character {
  std::int32_t code;  // -1: a byte that is not part of valid UTF-8
  std::size_t bytes;
};

Character character_at(Bytes text) {
  utf8proc_int32_t code = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(text.data(), static_cast<utf8proc_ssize_t>(text.size()), &code);
  if (n <= 0) return {-1, 1};
  return {code, static_cast<std::size_t>(n)};
}

// Codes up to 0x9f count as one column, controls included, where utf8proc_charwidth() would give
// controls 0.
std::size_t character_columns(std::int32_t code) {
  if (code < 0xa0) return 1;
  return static_cast<std::size_t>(utf8proc_charwidth(code));
}

// The cluster at the front of `text`, character by character through utf8proc.
Cluster slow_cluster_at(Bytes text) {
  const Character first = character_at(text);
  Cluster cluster{first.bytes, first.code < 0 ? 1 : character_columns(first.code)};
  if (first.code < 0) return cluster;
  utf8proc_int32_t state = 0;
  std::int32_t previous = first.code;
  while (cluster.bytes < text.size()) {
    const Character next = character_at(text.subspan(cluster.bytes));
    if (next.code < 0 || utf8proc_grapheme_break_stateful(previous, next.code, &state)) break;
    cluster.bytes += next.bytes;
    cluster.columns += character_columns(next.code);
    previous = next.code;
  }
  return cluster;
}

// A unit's columns where it starts at `column`: a tab reaches the next tab stop.
template <bool tab_stops>
Cluster slow_unit_at(Bytes text, std::size_t column) {
  if (tab_stops && text[0] == '\t') return {1, (column / 8 + 1) * 8 - column};
  return slow_cluster_at(text);
}

template <bool tab_stops>
std::size_t slow_columns_up_to(Bytes text, std::size_t limit) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size() && columns < limit;) {
    const Cluster unit = slow_unit_at<tab_stops>(text.subspan(at), columns);
    columns += unit.columns;
    at += unit.bytes;
  }
  return columns;
}

// Hangul, whose words are cut at blanks only: the syllables and conjoining jamo by their
// grapheme class, and the compatibility jamo.
bool is_hangul(std::int32_t code) {
  const auto bound = utf8proc_get_property(code)->boundclass;
  return bound == UTF8PROC_BOUNDCLASS_L || bound == UTF8PROC_BOUNDCLASS_V ||
         bound == UTF8PROC_BOUNDCLASS_T || bound == UTF8PROC_BOUNDCLASS_LV ||
         bound == UTF8PROC_BOUNDCLASS_LVT || (code >= 0x3130 && code <= 0x318f);
}

template <bool tab_stops>
typename Cells<true, tab_stops>::Fit slow_fitting(Bytes text, std::size_t columns) {
  typename Cells<true, tab_stops>::Fit fit{0, 0, 0, 0};
  std::size_t& used = fit.columns;
  bool after_wide = false;
  while (fit.bytes < text.size()) {
    const Cluster unit = slow_unit_at<tab_stops>(text.subspan(fit.bytes), used);
    // A wide cluster: its first character is East Asian wide.
    const Character first = character_at(text.subspan(fit.bytes));
    const bool wide = first.code >= 0 && character_columns(first.code) == 2;
    if (wide && after_wide) fit.wide_border = fit.bytes;
    after_wide = wide;
    if (used + unit.columns > columns) break;
    used += unit.columns;
    fit.bytes += unit.bytes;
    if (unit.bytes == 1 && text[fit.bytes - 1] == ' ') fit.after_blank = fit.bytes;
  }
  return fit;
}

// The start of the last whole cluster, with what follows the piece decided by the rules
// where that is one ASCII character.
std::size_t slow_whole_clusters_length(Bytes read, std::uint8_t next_byte) {
  std::size_t cut = 0;
  for (std::size_t back = 1; back <= 3 && back <= read.size(); ++back) {
    const std::uint8_t c = read[read.size() - back];
    if ((c & 0xc0) == 0x80) continue;
    const std::size_t wanted = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 1;
    cut = wanted > back ? back : 0;
    break;
  }
  const Bytes complete = read.first(read.size() - cut);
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
    at += slow_cluster_at(complete.subspan(at)).bytes;
  }
  if (last_start != 0) return last_start;
  return complete.empty() ? read.size() : complete.size();
}

// Encodes without checking: surrogates would come out as invalid UTF-8, so the caller leaves them
// out. U+0301 gives 0xc0 | 12 = 0xcc and 0x80 | 1 = 0x81.
std::string utf8_of(std::uint32_t code) {
  std::string s;
  if (code < 0x80) {
    s += static_cast<char>(code);
  } else if (code < 0x800) {
    s += static_cast<char>(0xc0 | code >> 6);
    s += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    s += static_cast<char>(0xe0 | code >> 12);
    s += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    s += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    s += static_cast<char>(0xf0 | code >> 18);
    s += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    s += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    s += static_cast<char>(0x80 | (code & 0x3f));
  }
  return s;
}

// Every character, alone and before a neighbour of each kind the rules treat apart.
TEST(ColumnMeasure, EveryCharacterGivesTheClusterOfTheRules) {
  const std::string neighbours[] = {"",
                                    "a",
                                    "\xcc\x81",          // a combining mark
                                    "\xe2\x80\x8d",      // ZWJ
                                    "\xe1\x85\xa1",      // a Hangul vowel
                                    "\xf0\x9f\x87\xa9",  // a regional indicator
                                    "\xe0\xa4\x83",      // a spacing mark
                                    "\xf0\x9f\x98\x80",  // an emoji
                                    "\xff"};
  for (std::uint32_t code = 0; code < 0x110000; ++code) {
    if (code >= 0xd800 && code < 0xe000) continue;
    const std::string character = utf8_of(code);
    for (const std::string& next : neighbours) {
      const std::string text = character + next;
      const Bytes bytes = testing::bytes_of(text);
      const Cluster fast = cluster_at(bytes);
      const Cluster slow = slow_cluster_at(bytes);
      ASSERT_EQ(fast.bytes, slow.bytes) << std::hex << code << " before " << next;
      ASSERT_EQ(fast.columns, slow.columns) << std::hex << code << " before " << next;
    }
  }
}

// Texts of the pieces that the cluster rules and the columns treat apart: accents as
// letters and as marks, wide letters, Hangul syllables and jamo, emoji with skin tones
// and joiners, flags, Indic conjuncts, prefixes, tags, controls, tabs, blanks and bytes
// outside UTF-8, cut off or not.
std::string random_text(std::mt19937& random) {
  static const std::vector<std::string> parts = {"a",
                                                 "word",
                                                 " ",
                                                 "  ",
                                                 ".",
                                                 "\t",
                                                 "\r",
                                                 "\n",
                                                 "\x01",
                                                 "\x7f",
                                                 "\xc3\xa4",
                                                 "e\xcc\x81",
                                                 "\xcc\x81",
                                                 "\xe6\x97\xa5",
                                                 "\xe6\x97\xa5\xe3\x81\x8b\xea\xb0\x80\xe6\x97\xa5",
                                                 "\xe3\x82\x99",
                                                 "\xea\xb0\x80",
                                                 "\xe1\x84\x80",
                                                 "\xe1\x85\xa1",
                                                 "\xe1\x86\xa8",
                                                 "\xf0\x9f\x98\x80",
                                                 "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
                                                 "\xe2\x80\x8d",
                                                 "\xef\xb8\x8f",
                                                 "\xf0\x9f\x87\xa9",
                                                 "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7",
                                                 "\xe0\xa4\x83",
                                                 "\xd8\x80",
                                                 "\xf3\xa0\x81\x81",
                                                 "\xe2\x80\x8b",
                                                 "\xc2\xa0",
                                                 "\xe3\x80\x82",
                                                 "\xf0\xa0\x80\x80",
                                                 "\xff",
                                                 "\x80",
                                                 "\xc3",
                                                 "\xe6\x97",
                                                 "\xf0\x9f\x98",
                                                 "\xed\xa0\x80",
                                                 "\xf4\x90\x80\x80",
                                                 "\xc0\xaf",
                                                 "\xe0\x80\xaf",
                                                 "w\xc3\xa9rd \xc3\xb1"
                                                 "and\xc3\xba",
                                                 "\xce\xb1\xcf\x89",  // Greek
                                                 "\xd0\xb4",          // Cyrillic
                                                 "\xd6\xb0",          // a Hebrew point
                                                 "\xd8\xa8",          // an Arabic letter
                                                 "\xc2\xad",          // soft hyphen
                                                 "\xc2\x85"};
  std::string text;
  const std::size_t count = random() % 4 == 0 ? random() % 200 : random() % 80;
  for (std::size_t i = 0; i < count; ++i) text += parts[random() % parts.size()];
  return text;
}

template <bool tab_stops>
void expect_measures_agree(const std::string& text, std::size_t limit) {
  const Bytes bytes = testing::bytes_of(text);
  ASSERT_EQ((Cells<true, tab_stops>::columns_up_to(bytes, limit)),
            slow_columns_up_to<tab_stops>(bytes, limit))
      << limit << " in " << text;
  // The characters' columns added up are the clusters' columns.
  const std::size_t total = slow_columns_up_to<tab_stops>(bytes, SIZE_MAX);
  ASSERT_EQ(std::min(Cells<true, tab_stops>::character_columns_up_to(bytes, limit), limit + 1),
            std::min(total, limit + 1))
      << limit << " in " << text;
  const auto fast = Cells<true, tab_stops>::fitting(bytes, limit);
  const auto slow = slow_fitting<tab_stops>(bytes, limit);
  ASSERT_EQ(fast.bytes, slow.bytes) << limit << " in " << text;
  ASSERT_EQ(fast.after_blank, slow.after_blank) << limit << " in " << text;
  ASSERT_EQ(fast.columns, slow.columns) << limit << " in " << text;
  ASSERT_EQ(fast.wide_border, slow.wide_border) << limit << " in " << text;
}

// What the line breaker asks of a text, for one width. In Unix text a text as wide as the
// width fits, and a lone blank right behind the width's last column is a cut.
template <LineEnds line_ends>
void expect_answers_agree(const std::string& text, std::uint8_t width) {
  constexpr bool unix_text = line_ends == LineEnds::unix;
  const ColumnMeasure<Characters::utf8, line_ends> measure(width);
  const Bytes bytes = testing::bytes_of(text);
  const std::size_t columns = slow_columns_up_to<unix_text>(bytes, SIZE_MAX);
  const bool few_bytes = bytes.size() <= short_text_bytes;
  const bool fits = few_bytes && (unix_text ? columns <= width : columns < width);
  ASSERT_EQ(measure.is_short(bytes), fits) << int(width) << " " << text;
  ASSERT_EQ(measure.is_longer_than_width(bytes), columns > width) << int(width) << " " << text;
  // A piece with text behind it passes the width (in Unix text) or reaches it, by one
  // unit past its columns if need be.
  const std::size_t most = piece_capacity + (unix_text ? 1 : 0);
  const auto piece = slow_fitting<unix_text>(bytes, most);
  const std::size_t piece_end =
      piece.bytes == bytes.size() || piece.columns >= width + (unix_text ? 1u : 0u)
          ? piece.bytes
          : piece.bytes + slow_unit_at<unix_text>(bytes.subspan(piece.bytes), piece.columns).bytes;
  ASSERT_EQ(measure.piece_part(bytes), piece_end) << int(width) << " " << text;
  const PieceLook look = measure.look(bytes);
  ASSERT_EQ(look.is_short, fits) << int(width) << " " << text;
  if (look.is_short && look.columns != SIZE_MAX) {
    ASSERT_EQ(look.columns, columns) << text;
  }
  if (look.is_short || bytes.empty()) return;
  // Not short: cut at the last blank within the width, else after the clusters that fit,
  // or after the first alone.
  const auto fit = slow_fitting<unix_text>(bytes, width);
  const std::size_t hard = fit.bytes != 0 ? fit.bytes : slow_unit_at<unix_text>(bytes, 0).bytes;
  std::size_t after_blank = fit.after_blank;
  if (unix_text && fit.bytes < bytes.size() && bytes[fit.bytes] == ' ' &&
      slow_unit_at<true>(bytes.subspan(fit.bytes), fit.columns).bytes == 1) {
    after_blank = fit.bytes + 1;
  } else if (unix_text && fit.wide_border != 0) {
    // Hangul on either side of the border: no cut there.
    std::size_t before = 0;
    for (std::size_t at = 0; at < fit.wide_border;) {
      before = at;
      at += character_at(bytes.subspan(at)).bytes;
    }
    if (!is_hangul(character_at(bytes.subspan(fit.wide_border)).code) &&
        !is_hangul(character_at(bytes.subspan(before)).code))
      after_blank = std::max(after_blank, fit.wide_border);
  }
  ASSERT_EQ(look.hard_break_at, hard) << int(width) << " " << text;
  ASSERT_EQ(look.break_at, after_blank != 0 ? after_blank : hard) << int(width) << " " << text;
}

// The two-byte characters counted 16 bytes at a time: each one column wide, and no two
// of them (nor one of them and an ASCII character other than LF) in one cluster.
TEST(ColumnMeasure, PlainCharactersAreOneColumnAndJoinNothing) {
  ASSERT_EQ(detail::plain_leads & detail::latin_leads, detail::latin_leads);
  std::vector<std::int32_t> plain;
  for (std::int32_t code = 0; code < 0x80; ++code)
    if (code != '\n') plain.push_back(code);
  for (std::int32_t code = 0x80; code < 0x800; ++code) {
    if ((detail::plain_leads >> (code >> 6) & 1u) == 0) continue;
    ASSERT_EQ(character_columns(code), 1u) << std::hex << code;
    plain.push_back(code);
  }
  for (const std::int32_t first : plain) {
    for (const std::int32_t next : plain) {
      utf8proc_int32_t state = 0;
      ASSERT_TRUE(utf8proc_grapheme_break_stateful(first, next, &state))
          << std::hex << first << " " << next;
    }
  }
}

// The wide characters taken in runs: each two columns wide, and none of them in one
// cluster with another of them, in either order; Hangul told apart from the rest.
TEST(ColumnMeasure, LoneWideCharactersAreTwoColumnsAndJoinNothing) {
  std::vector<std::int32_t> lone;
  std::vector<std::int32_t> one_of_each_class;
  std::uint64_t classes_seen = 0;
  for (std::int32_t code = 0x80; code < static_cast<std::int32_t>(detail::table_characters);
       ++code) {
    if (code >= 0xd800 && code < 0xe000) continue;
    const std::string bytes = utf8_of(static_cast<std::uint32_t>(code));
    const detail::Decoded found =
        detail::decode_at(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!detail::is_lone_wide(found.character)) continue;
    ASSERT_EQ(character_columns(code), 2u) << std::hex << code;
    lone.push_back(code);
    const std::uint64_t bit = std::uint64_t{1} << detail::class_of(found.character);
    if ((classes_seen & bit) == 0) one_of_each_class.push_back(code);
    classes_seen |= bit;
  }
  // Ideographs, kana, Hangul syllables and emoji alone are among them.
  for (const std::int32_t code : {0x4e00, 0x3042, 0x30ab, 0xac00, 0xd7a3, 0x1f600})
    EXPECT_NE(std::find(lone.begin(), lone.end(), code), lone.end()) << std::hex << code;
  for (const std::int32_t first : lone) {
    for (const std::int32_t other : one_of_each_class) {
      utf8proc_int32_t state = 0;
      ASSERT_TRUE(utf8proc_grapheme_break_stateful(first, other, &state))
          << std::hex << first << " " << other;
      state = 0;
      ASSERT_TRUE(utf8proc_grapheme_break_stateful(other, first, &state))
          << std::hex << other << " " << first;
    }
  }
  const auto hangul = [](std::uint32_t code) {
    const std::string bytes = utf8_of(code);
    return detail::is_hangul(
        detail::decode_at(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())
            .character);
  };
  for (const std::uint32_t code : {0xac00u, 0xd7a3u, 0x1100u, 0x1161u, 0x11a8u})
    EXPECT_TRUE(hangul(code)) << std::hex << code;
  for (const std::uint32_t code : {0x4e00u, 0x3042u, 0x1f600u, 0x61u})
    EXPECT_FALSE(hangul(code)) << std::hex << code;
}

// A character that the 16-byte count stops at, or one cut off, at every place across the
// borders of the bytes looked at together.
TEST(ColumnMeasure, StopsAtEveryPlaceGiveTheMeasuresOfTheRules) {
  const std::string stops[] = {"\xc3\xa9", "e\xcc\x81", " \xcc\x81", "\xc3",         "\xa9",
                               "\n",       "\r\n",      "\t",        "\xe6\x97\xa5", "\xce\xb1",
                               "\xc0\xaf", "\xd6\xb0",  "\xff",      "\xc3\xa9 "};
  for (const std::string& stop : stops) {
    for (std::size_t at = 0; at < 40; ++at) {
      std::string text;
      for (std::size_t i = 0; i < at; ++i) text += i % 5 == 4 ? " " : i % 3 == 0 ? "\xc3\xa4" : "x";
      text += stop +
              "ab\xc3\xa9"
              "cd efgh \xc3\xa9\xc3\xa9"
              "ijklmnop";
      for (const std::size_t limit : {1u, 5u, 14u, 15u, 16u, 17u, 30u, 255u}) {
        expect_measures_agree<false>(text, limit);
        expect_measures_agree<true>(text, limit);
      }
    }
  }
}

// Wide characters all but throughout, around a piece's most columns: the piece ends that
// the characters' columns tell without a walk are those of the rules.
TEST(ColumnMeasure, WideTextAroundThePiecesColumnsGivesThePieceEndsOfTheRules) {
  std::mt19937 random(36);
  const std::string others[] = {"",
                                " ",
                                "\t",
                                "a",
                                "\xe3\x82\x99",
                                "\xef\xb8\x8f",
                                "\xff",
                                "\xe6",
                                "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd",
                                "\xcc\x81"};
  for (std::size_t wide = 110; wide <= 140; ++wide) {
    for (const std::string& other : others) {
      std::string text;
      for (std::size_t i = 0; i < wide; ++i) {
        text += i % 2 == 0 ? "\xe6\x97\xa5" : "\xea\xb0\x80";
        if (random() % 40 == 0) text += other;
      }
      text += other;
      for (const std::uint8_t width : {std::uint8_t{1}, std::uint8_t{78}, std::uint8_t{255}}) {
        expect_answers_agree<LineEnds::dos>(text, width);
        expect_answers_agree<LineEnds::unix>(text, width);
      }
    }
  }
}

TEST(ColumnMeasure, RandomTextsGiveTheColumnsFitsAndPieceEndsOfTheRules) {
  std::mt19937 random(19);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = random_text(random);
    for (const std::size_t limit : {0u, 1u, 2u, 3u, 7u, 16u, 40u, 78u, 255u}) {
      expect_measures_agree<false>(text, limit);
      expect_measures_agree<true>(text, limit);
      if (limit == 0) continue;
      expect_answers_agree<LineEnds::dos>(text, static_cast<std::uint8_t>(limit));
      expect_answers_agree<LineEnds::unix>(text, static_cast<std::uint8_t>(limit));
    }
    const Bytes bytes = testing::bytes_of(text);
    for (const std::uint8_t next : {0x61, 0x20, 0x0d, 0xcc, 0xe6, 0xf0, 0x80}) {
      ASSERT_EQ(whole_clusters_length(bytes, next), slow_whole_clusters_length(bytes, next))
          << int(next) << " after " << text;
    }
  }
}

}  // namespace
}  // namespace rewrap::reflow
