// Generated texts of every kind through the real binary, in place and through the filter,
// at widths from 1 to 255 with and without /B: long runs of tabs, lines of 250 to 600
// bytes, high bytes, UTF-8 behind the first 64 KiB, CR LF, CR, Ctrl-Z and no line end.
// Every non-blank byte is kept in order (in DOS text up to its Ctrl-Z), no line is wider
// than the width in its measure but a single cluster, valid UTF-8 stays valid, the line
// ends are those of the kind, and both modes give the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/reflow_rules.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

using reflow::Characters;
using reflow::LineEnds;

const char* const utf8_words[] = {"\xc3\xa4rger", "\xe6\x97\xa5\xe6\x9c\xac", "e\xcc\x81t\xc3\xa9",
                                  "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9", "na\xc3\xafve"};

// Words of letters and of bytes above 127 that are no UTF-8 (code page 437 letters).
std::string byte_word(std::mt19937& random) {
  std::string word;
  for (std::size_t n = 1 + random() % 7; n != 0; --n)
    word += random() % 3 == 0 ? static_cast<char>(0x80 + random() % 0x40) : 'a' + random() % 26;
  return word;
}

// A line of `size` bytes, about `tab_share` of them tabs, in runs between short words.
std::string line_of(std::mt19937& random, std::size_t size, unsigned tab_share, bool utf8,
                    bool high_bytes) {
  std::string line;
  while (line.size() < size) {
    if (random() % 100 < tab_share) {
      line.append(1 + random() % 40, '\t');
    } else if (utf8 && random() % 3 == 0) {
      line += utf8_words[random() % std::size(utf8_words)];
    } else if (high_bytes) {
      line += byte_word(random);
    } else {
      line.append(1 + random() % 8, 'a' + static_cast<char>(random() % 26));
    }
    if (random() % 3 == 0) line += random() % 9 == 0 ? ". " : " ";
  }
  // A line of UTF-8 is not cut inside a character.
  if (!utf8) line.resize(size);
  return line;
}

struct Text {
  std::string name;
  std::string text;
  bool unix_switch = false;
};

std::string lines(std::mt19937& random, std::size_t count, const std::string& end,
                  unsigned tab_share, bool utf8, bool high_bytes) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i)
    text += line_of(random, 250 + random() % 351, tab_share, utf8, high_bytes) + end;
  return text;
}

std::vector<Text> texts_of_every_kind() {
  std::mt19937 random(20270102);
  std::vector<Text> texts;
  for (int round = 0; round < 4; ++round) {
    const std::string n = std::to_string(round);
    texts.push_back({"unix_tab_runs_" + n, lines(random, 1 + random() % 6, "\n", 66, false, true)});
    texts.push_back(
        {"unix_utf8_tab_runs_" + n, lines(random, 1 + random() % 6, "\n", 60, true, false)});
    texts.push_back({"dos_cp437_" + n, lines(random, 1 + random() % 6, "\r\n", 30, false, true)});
    texts.push_back({"dos_cr_" + n, lines(random, 1 + random() % 6, "\r", 20, false, true)});
    texts.push_back({"dos_utf8_" + n, lines(random, 1 + random() % 6, "\r\n", 20, true, false)});
    texts.push_back({"dos_ctrl_z_" + n, lines(random, 1 + random() % 3, "\r\n", 30, false, true) +
                                            "\x1a" + lines(random, 2, "\n", 30, true, true)});
    texts.push_back({"ctrl_z_after_lone_lines_" + n, line_of(random, 300, 20, false, false) +
                                                         "\x1a\n\n\n" +
                                                         line_of(random, 100, 20, false, true)});
    texts.push_back(
        {"no_line_end_" + n, line_of(random, 250 + random() % 600, 40, round % 2 != 0, false)});
    texts.push_back(
        {"unix_switch_cr_lf_" + n, lines(random, 1 + random() % 4, "\r\n", 50, true, true), true});
  }
  // UTF-8 and code page 437 first met behind 64 KiB of ASCII.
  std::string late = lines(random, 300, "\n", 10, false, false);
  texts.push_back({"unix_utf8_late", late + lines(random, 30, "\n", 30, true, false)});
  late = lines(random, 300, "\r\n", 10, false, false);
  texts.push_back({"dos_utf8_late", late + lines(random, 30, "\r\n", 30, true, false)});
  texts.push_back({"dos_cp437_late", late + lines(random, 30, "\r\n", 30, false, true)});
  return texts;
}

// Empty when every line ends with CR LF and is within the width in columns, or is a
// single cluster wider than it.
std::string dos_column_fault(const std::string& out, std::size_t width) {
  for (std::size_t start = 0, line = 1; start < out.size(); ++line) {
    const std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) return "line " + std::to_string(line) + " has no CR LF";
    const std::string line_text = out.substr(start, end - start);
    const reflow::Bytes text = bytes_of(line_text);
    if (reflow::columns_of(text) > width && reflow::cluster_at(text).bytes != text.size())
      return "line " + std::to_string(line) + " is too wide";
    start = end + 2;
  }
  return {};
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

// The kind the program takes the text for: its line ends as its first look decides, and
// in DOS text the characters from the first byte above 127 on.
reflow::TextKind kind_of(const Text& t) {
  if (t.unix_switch) return {LineEnds::unix, Characters::utf8, false};
  const std::size_t look = std::min<std::size_t>(t.text.size(), reflow::kind_window);
  reflow::TextKind kind =
      reflow::kind_of_start(bytes_of(t.text.substr(0, look)), look == reflow::kind_window);
  if (kind.line_ends == LineEnds::unix) return kind;
  const std::string text = up_to_ctrl_z(t.text);
  const auto high = std::find_if(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  const auto at = static_cast<std::size_t>(high - text.begin());
  const std::string window = text.substr(at, reflow::kind_window);
  kind.characters =
      high == text.end()
          ? Characters::bytes
          : reflow::characters_from(bytes_of(window), at + reflow::kind_window < text.size());
  return kind;
}

void expect_rules_hold(const Text& t, const std::string& out, std::size_t width) {
  const reflow::TextKind kind = kind_of(t);
  if (is_valid_utf8(t.text)) {
    EXPECT_TRUE(is_valid_utf8(out)) << "no longer valid UTF-8";
  }
  if (kind.line_ends == LineEnds::unix) {
    EXPECT_EQ(unix_line_fault(out, width, t.text), "");
    EXPECT_TRUE(
        same_bytes(without_cr(unix_output_content_of(out)), without_cr(unix_content_of(t.text))));
    // Only a CR LF in the text brings one into the output.
    if (t.text.find('\r') == std::string::npos) {
      EXPECT_EQ(out.find('\r'), std::string::npos) << "a CR where the text has none";
    }
    return;
  }
  if (kind.characters == Characters::bytes) {
    EXPECT_EQ(line_fault(out, width), "");
  } else {
    EXPECT_EQ(dos_column_fault(out, width), "");
  }
  EXPECT_TRUE(same_bytes(content_of(out), content_of(up_to_ctrl_z(t.text))));
}

struct Outputs {
  std::string filtered;
  RunResult in_place;
  std::string file;
  std::string backup;
};

std::vector<std::string> switches_for(const Text& t, int width, bool blank_lines) {
  std::vector<std::string> switches{"/C=" + std::to_string(width)};
  if (blank_lines) switches.push_back("/B");
  if (t.unix_switch) switches.push_back("/U");
  return switches;
}

Outputs run_both(const Text& t, const std::vector<std::string>& switches) {
  const TempDir dir;
  dir.write_file("in.txt", t.text);
  dir.write_file("piped", t.text);
  std::string words;
  for (const std::string& s : switches) words += " '" + s + "'";
  Outputs outputs;
  const std::string command = "'" + rewrap_binary() + "' -" + words + " < '" + dir.path("piped") +
                              "' > '" + dir.path("filtered") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  outputs.filtered = dir.read_file("filtered");
  std::vector<std::string> arguments{"in.txt"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  outputs.in_place = run_rewrap(dir.path(), arguments);
  outputs.file = dir.read_file("in.txt");
  outputs.backup = original_kept_in(dir, "in.txt", "in.bak");
  return outputs;
}

TEST(EveryKindOfText, KeepsEveryByteFitsTheWidthAndIsTheSameInPlaceAndThroughTheFilter) {
  const std::vector<Text> texts = texts_of_every_kind();
  std::mt19937 random(23);
  struct Run {
    std::string label;
    const Text* text;
    int width;
    std::future<Outputs> outputs;
  };
  std::vector<Run> runs;
  for (const Text& t : texts)
    for (int k = 0; k < 4; ++k) {
      // Widths anywhere, and near the piece of 255 where tabs reach past it.
      const int width =
          k % 2 == 0 ? 1 + static_cast<int>(random() % 255) : 249 + static_cast<int>(random() % 7);
      const bool blank_lines = k >= 2;
      const std::vector<std::string> switches = switches_for(t, width, blank_lines);
      std::string label = t.name;
      for (const std::string& s : switches) label += " " + s;
      runs.push_back({label, &t, width, std::async(std::launch::deferred, [&t, switches] {
                        return run_both(t, switches);
                      })});
    }
  // A run spends most of its time in the program's pauses: many at once, not all.
  constexpr std::size_t wave = 32;
  for (std::size_t first = 0; first < runs.size(); first += wave) {
    std::vector<std::future<void>> waiting;
    for (std::size_t i = first; i < std::min(first + wave, runs.size()); ++i)
      waiting.push_back(std::async(std::launch::async, [&run = runs[i]] { run.outputs.wait(); }));
    for (std::future<void>& w : waiting) w.wait();
  }
  std::set<std::pair<LineEnds, Characters>> kinds;
  for (Run& run : runs) {
    SCOPED_TRACE(run.label);
    const Outputs outputs = run.outputs.get();
    ASSERT_EQ(outputs.in_place.exit_code, 0) << outputs.in_place.output.substr(0, 2000);
    EXPECT_TRUE(same_bytes(outputs.backup, run.text->text));
    EXPECT_TRUE(same_bytes(outputs.file, outputs.filtered)) << "in place against the filter";
    expect_rules_hold(*run.text, outputs.filtered, static_cast<std::size_t>(run.width));
    const reflow::TextKind kind = kind_of(*run.text);
    kinds.insert({kind.line_ends, kind.characters});
  }
  EXPECT_EQ(kinds.size(), 4u) << "every kind of text was run";
}

}  // namespace
}  // namespace rewrap::testing
