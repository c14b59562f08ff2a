// The page tells the truth about the names: in every UTF-8 locale, set through LC_ALL,
// LC_CTYPE or LANG, a UTF-8 name shows as itself on the page and in the summary (in the
// C locale each of its bytes keeps a glyph of its own), and a name written decomposed
// shows composed; with several files, the page line names the first file, the count,
// each kind of text whole and every old backup to be replaced.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/asked_key.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

const std::string name = "\xe6\x97\xa5\xe6\x9c\xac.txt";  // 日本.txt
const std::string backup = "\xe6\x97\xa5\xe6\x9c\xac.bak";

struct LocaleCase {
  const char* label;
  const char* settings;  // for env, after every locale variable is unset
  bool utf8;
  bool own_locale = false;  // a UTF-8 locale made for the test, found through LOCPATH
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
  *os << c.label;
}

const LocaleCase locale_cases[] = {
    {"LangCUtf8", "LANG=C.UTF-8", true},
    {"LangCutf8", "LANG=C.utf8", true},
    {"LcCtypeOverLang", "LANG=C LC_CTYPE=C.UTF-8", true},
    {"LcAllOverLcCtype", "LC_CTYPE=C LC_ALL=C.UTF-8", true},
    {"LcAllCOverLang", "LANG=C.UTF-8 LC_ALL=C", false},
    {"LcCtypeCOverLang", "LANG=C.UTF-8 LC_CTYPE=C", false},
    {"Unset", "", false},
    {"InstalledLocale", "LANG=en_US.UTF-8", true, true},
    {"DumbTerminal", "TERM=dumb LANG=C.UTF-8", true},  // the page as rows of plain text
};

class ShownNames : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
    dir.write_file(name, "A short line.\n");
  }
  TempDir dir;
};

// Whether `row` holds `suffix` after `count` glyphs of plain ASCII (none a blank).
bool ascii_glyphs_before(const std::string& row, const std::string& suffix, std::size_t count) {
  const std::size_t at = row.find(suffix);
  if (at == std::string::npos || at < count) return false;
  for (std::size_t i = at - count; i < at; ++i) {
    const auto c = static_cast<unsigned char>(row[i]);
    if (c >= 0x80 || c == ' ') return false;
  }
  return true;
}

// The row of the screen that holds `text`, or empty.
std::string row_with(const TmuxSession& tmux, const std::string& text) {
  for (const std::string& row : tmux.rows())
    if (row.find(text) != std::string::npos) return row;
  return {};
}

TEST_P(ShownNames, ShowAsTheyAreInAUtf8LocaleAndAsOneGlyphPerByteInC) {
  const LocaleCase& c = GetParam();
  std::string locales;
  if (c.own_locale) {
    locales = dir.path() + "/locales";
    const std::string make = "mkdir -p '" + locales + "' && localedef -i en_US -f UTF-8 '" +
                             locales + "/en_US.UTF-8' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
      GTEST_SKIP() << "\n*** NOT TESTED: localedef cannot make en_US.UTF-8 ***\n";
  }
  std::string command = "env -u LC_ALL -u LC_CTYPE -u LANG ";
  if (!locales.empty()) command += "LOCPATH='" + locales + "' ";
  command += std::string(c.settings) + " '" + rewrap_binary() + "' " + name;
  TmuxSession tmux(dir.path(), command);
  ASSERT_TRUE(tmux.wait_for_text(" - Unix text")) << tmux.screen();
  const std::string facts = row_with(tmux, " - Unix text");
  // In C, six bytes give six glyphs, all plain ASCII: no byte of the name goes out raw.
  if (c.utf8) {
    EXPECT_NE(facts.find(name + " - Unix text"), std::string::npos) << facts;
  } else {
    EXPECT_EQ(facts.find(name), std::string::npos) << facts;
    EXPECT_TRUE(ascii_glyphs_before(facts, ".txt - Unix text", 6)) << facts;
  }
  const std::optional<int> key = asked_key(tmux.screen());
  ASSERT_TRUE(key.has_value()) << tmux.screen();
  tmux.send_keys({key_name(*key)});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  const std::string saved = row_with(tmux, " saved as ");
  if (c.utf8) {
    EXPECT_NE(saved.find(name + " saved as " + backup), std::string::npos) << tmux.screen();
  } else {
    EXPECT_EQ(saved.find(name), std::string::npos) << saved;
    EXPECT_TRUE(ascii_glyphs_before(saved, ".bak", 6)) << saved;
  }
  EXPECT_EQ(dir.read_file(backup), "A short line.\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, ShownNames, ::testing::ValuesIn(locale_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// --- The page line with several files ---

struct PageLineCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // name, text
  std::vector<std::string> arguments;
  std::vector<std::string> said;      // phrases the page line holds
  std::vector<std::string> not_said;  // and those it must not
};

void PrintTo(const PageLineCase& c, std::ostream* os) {
  *os << c.label;
}

const std::string dos_text = "A DOS line.\r\n";
const std::string unix_text = "A Unix line.\n";
const std::string long_file = std::string(90, 'n') + ".txt";

std::vector<std::pair<std::string, std::string>> numbered(const std::string& tail, int count) {
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 1; i <= count; ++i) files.emplace_back("p" + std::to_string(i) + tail, dos_text);
  return files;
}

std::vector<std::pair<std::string, std::string>> joined(
    std::vector<std::pair<std::string, std::string>> a,
    const std::vector<std::pair<std::string, std::string>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const PageLineCase page_line_cases[] = {
    {"KindsMixed",
     {{"p1.txt", dos_text}, {"p2.txt", unix_text}, {"p3.txt", dos_text}},
     {"p1.txt", "p2.txt", "p3.txt"},
     {"3 files: p1.txt", "2 DOS, 1 Unix", "width 78"},
     {"replaces"}},
    {"NoBackup",
     numbered(".txt", 3),
     {"p1.txt", "p2.txt", "p3.txt"},
     {"3 files: p1.txt, p2.txt, p3.txt", "3 DOS, width 78"},
     {"replaces"}},
    {"OneBackup",
     joined(numbered(".txt", 3), {{"p2.bak", "old"}}),
     {"p1.txt", "p2.txt", "p3.txt"},
     {"3 files: p1.txt", "3 DOS, width 78", "replaces 1 backup: p2.bak"},
     {}},
    {"FiveBackups",
     joined(numbered(".txt", 5), numbered(".bak", 5)),
     {"p1.txt", "p2.txt", "p3.txt", "p4.txt", "p5.txt"},
     {"5 files: p1.txt", "5 DOS, width 78", "replaces 5 backups: p1.bak", "\u2026"},
     {}},
    {"LongNames",
     {{long_file, dos_text}, {"b.txt", dos_text}, {"b.bak", "old"}},
     {long_file, "b.txt"},
     {"2 files: nnnn", "\u2026", "2 DOS, width 78", "replaces 1 backup: b.bak"},
     {long_file}},
    // The first name, every kind whole with its count, the width and the backups' count.
    {"SixFiles",
     {{"dos.txt", dos_text},
      {"old.txt", unix_text},
      {"old.bak", "old"},
      {"a.txt", "caf\u00e9\n"},
      {"b.txt", "caf\u00e9\n"},
      {"c.txt", unix_text},
      {"d.txt", unix_text}},
     {"dos.txt", "old.txt", "a.txt", "b.txt", "c.txt", "d.txt", "/C=60"},
     {"6 files: dos.txt,", "1 DOS, 5 Unix (2 UTF-8), width 60, replaces 1 backup:"},
     {"te\u2026", "t\u2026,"}},
    // Names written decomposed show composed.
    {"DecomposedNames",
     {{"cafe\u0301.txt", dos_text}, {"Ame\u0301lie.txt", dos_text}},
     {"cafe\u0301.txt", "Ame\u0301lie.txt"},
     {"2 files: caf\u00e9.txt, Am\u00e9lie.txt - 2 DOS"},
     {"e\u2560\u00fc"}},
};

std::string page_line_name(const std::tuple<PageLineCase, std::pair<int, int>>& param) {
  const PageLineCase& c = std::get<0>(param);
  const std::pair<int, int>& size = std::get<1>(param);
  return std::string(c.label) + "At" + std::to_string(size.first) + "x" +
         std::to_string(size.second);
}

class PageLine : public ::testing::TestWithParam<std::tuple<PageLineCase, std::pair<int, int>>> {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  }
  TempDir dir;
};

// The screen as one line of words: a page line folded in a small terminal reads on.
std::string words_of(const std::vector<std::string>& rows) {
  std::string words;
  for (const std::string& row : rows) {
    for (const char c : row) {
      if (c == ' ' && (words.empty() || words.back() == ' ')) continue;
      words += c;
    }
    if (!words.empty() && words.back() != ' ') words += ' ';
  }
  return words;
}

TEST_P(PageLine, NamesTheCountEachKindAndEveryBackupReplaced) {
  const auto& [c, size] = GetParam();
  for (const auto& [name, text] : c.files) dir.write_file(name, text);
  std::string command = "'" + rewrap_binary() + "'";
  for (const std::string& argument : c.arguments) command += " " + argument;
  TmuxSession tmux(dir.path(), command, size.first, size.second);
  ASSERT_TRUE(tmux.wait_for_text("Press")) << tmux.screen();
  const std::vector<std::string> rows = tmux.rows();
  const std::string words = words_of(rows);
  for (const std::string& phrase : c.said)
    EXPECT_NE(words.find(phrase), std::string::npos) << phrase << "\n" << tmux.screen();
  for (const std::string& phrase : c.not_said)
    EXPECT_EQ(words.find(phrase), std::string::npos) << phrase << "\n" << tmux.screen();
  if (size.first < 80) return;
  // Centred between the frame's sides, as the note and the prompt are.
  ASSERT_GT(rows.size(), 18u);
  std::string line = rows[18];
  const std::string side = "\u2551";
  ASSERT_EQ(line.rfind(side, 0), 0u) << line;
  line = line.substr(side.size(), line.rfind(side) - side.size());
  const std::size_t left = line.find_first_not_of(' ');
  const std::size_t right = line.size() - 1 - line.find_last_not_of(' ');
  EXPECT_LE(left > right ? left - right : right - left, 1u) << rows[18];
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageLine,
                         ::testing::Combine(::testing::ValuesIn(page_line_cases),
                                            ::testing::Values(std::pair{80, 25},
                                                              std::pair{40, 12})),
                         [](const auto& info) { return page_line_name(info.param); });

// --- A name written decomposed ---

// e and U+0301: the page and the summary show it composed, as it reads; the entries on
// disk keep their bytes.
TEST(DecomposedName, ShowsComposedOnThePageAndInTheSummary) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  TempDir dir;
  const std::string decomposed = "cafe\u0301";
  const std::string composed = "caf\u00e9";
  dir.write_file(decomposed + ".txt", "A short line.\n");
  dir.write_file(decomposed + ".bak", "An older backup.\n");
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' " + decomposed + ".txt");
  ASSERT_TRUE(tmux.wait_for_text(" - Unix text")) << tmux.screen();
  EXPECT_NE(row_with(tmux, " - Unix text")
                .find(composed + ".txt - Unix text, width 78, replaces " + composed + ".bak"),
            std::string::npos)
      << tmux.screen();
  const std::optional<int> key = asked_key(tmux.screen());
  ASSERT_TRUE(key.has_value()) << tmux.screen();
  tmux.send_keys({key_name(*key)});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  const std::string screen = tmux.screen();
  for (const std::string& said :
       {"Original " + composed + ".txt saved as " + composed + ".bak",
        "lines read from " + composed + ".bak", "lines written to " + composed + ".txt",
        "The earlier " + composed + ".bak was replaced."})
    EXPECT_NE(screen.find(said), std::string::npos) << said << "\n" << screen;
  EXPECT_EQ(screen.find("e\u2560\u00fc"), std::string::npos) << screen;  // no byte as a glyph
  EXPECT_EQ(dir.read_file(decomposed + ".bak"), "A short line.\n");
  EXPECT_TRUE(dir.exists(decomposed + ".txt"));
  EXPECT_FALSE(dir.exists(composed + ".txt"));
  EXPECT_FALSE(dir.exists(composed + ".bak"));
}

}  // namespace
}  // namespace rewrap::testing
