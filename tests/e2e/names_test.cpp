// Names as they are: in every UTF-8 locale, set through LC_ALL, LC_CTYPE or LANG, a
// UTF-8 name shows as itself on the page and in the summary; in the C locale each of
// its bytes keeps a glyph of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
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

}  // namespace
}  // namespace rewrap::testing
