// The title page's line of what it confirms: the file or files, the kind of text, the
// width and the old backup, on the free row above the note, in the body's colours.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console/console.hpp"
#include "platform/terminal/cp437.hpp"
#include "title/title_fixture.hpp"
#include "title/title_screen.hpp"

namespace rewrap::title {
namespace {

using testing::Cells;

constexpr int facts_row = 19;  // screen row, 1-based
constexpr std::uint8_t body_attr = 0x17;

struct FactsCase {
  const char* name;
  std::vector<std::string> files;
  std::string_view kind;
  std::uint8_t width;
  std::string backup;
  bool unicode;  // the terminal shows UTF-8
  std::string line;
};
void PrintTo(const FactsCase& c, std::ostream* os) {
  *os << c.name;
}

std::string long_name(const std::string& head, std::size_t length, const std::string& tail) {
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

const std::string ellipsis = "\u2026";

class Facts : public testing::TitleTest, public ::testing::WithParamInterface<FactsCase> {
 protected:
  // The page drawn with these facts: its cells and its facts row as the terminal shows
  // it, at the first key wait.
  struct Shown {
    Cells cells;
    std::string row;
  };
  Shown show_with(const PageFacts& facts, bool unicode) {
    testing::Settings settings;
    settings.unicode = unicode;
    begin(settings);
    page_facts = facts;
    Shown shown;
    console->on_key_wait = [&] {
      shown.cells = testing::screen_cells();
      shown.row = row_as_shown(facts_row);
      press_asked();
    };
    EXPECT_EQ(show(), std::nullopt);
    page_facts = {};
    return shown;
  }

  // A screen row, 1-based, in UTF-8 as the terminal shows it, without its last blanks.
  std::string row_as_shown(int row) const {
    const platform::ScreenView& view = console->last_view;
    std::string text;
    for (int x = 1; x < 79; ++x) {
      const std::size_t at = static_cast<std::size_t>(row - 1) * 80 + x;
      const std::uint8_t c = view.cells[at * 2];
      if (c == 0 && view.characters[at] != 0) {
        platform::append_utf8(text, view.characters[at]);
      } else {
        text += platform::glyph_utf8(c);
      }
      if (c != ' ') {
        EXPECT_EQ(view.cells[at * 2 + 1], body_attr) << "column " << x + 1;
      }
    }
    return text.erase(text.find_last_not_of(' ') + 1);
  }
};

TEST_P(Facts, StandOnTheFreeRowAndLeaveEveryOtherCellAsItWas) {
  const FactsCase& c = GetParam();
  const Shown without = show_with({}, c.unicode);
  const Shown with = show_with({c.files, c.kind, c.width, c.backup}, c.unicode);
  EXPECT_EQ(with.row, c.line);
  for (std::size_t i = 0; i < with.cells.size(); ++i) {
    if (i / 160 == facts_row - 1) continue;
    ASSERT_EQ(with.cells[i], without.cells[i]) << "cell byte " << i;
  }
}

const std::vector<FactsCase> facts_cases = {
    {"OneFile", {"notes.txt"}, "DOS text", 78, "", false, " notes.txt - DOS text, width 78"},
    {"ReplacesTheOldBackup",
     {"docs/notes.txt"},
     "Unix text, UTF-8",
     60,
     "docs/notes.bak",
     false,
     " docs/notes.txt - Unix text, UTF-8, width 60, replaces docs/notes.bak"},
    {"SeveralFiles",
     {"a.txt", "b.txt", "c.txt"},
     "DOS text",
     60,
     "a.bak",
     true,
     " 3 files: a.txt, b.txt, c.txt - DOS text, width 60, replaces a.bak"},
    {"ManyFilesNameThoseThatFit",
     {"chapter-01.txt", "chapter-02.txt", "chapter-03.txt", "chapter-04.txt", "chapter-05.txt"},
     "DOS text",
     78,
     "",
     true,
     " 5 files: chapter-01.txt, chapter-02.txt, " + ellipsis + " - DOS text, width 78"},
    {"ManyFilesWithoutUnicode",
     {"chapter-01.txt", "chapter-02.txt", "chapter-03.txt", "chapter-04.txt", "chapter-05.txt"},
     "DOS text",
     78,
     "",
     false,
     " 5 files: chapter-01.txt, chapter-02.txt, ... - DOS text, width 78"},
    {"LongNamesAreShortenedInTheMiddle",
     {long_name("docs/start-", 120, "-end.txt")},
     "DOS text",
     78,
     long_name("docs/start-", 120, "-end.bak"),
     true,
     // 77 columns: the name and the backup take half of what is left each
     " docs/start-" + ellipsis + "xx-end.txt - DOS text, width 78, replaces docs/start-" +
         ellipsis + "xx-end.bak"},
    {"AShortBackupLeavesTheNameTheRest",
     {long_name("docs/start-", 120, "-end.txt")},
     "DOS text",
     78,
     "a.bak",
     true,
     " docs/start-xxxxxxxx" + ellipsis +
         "xxxxxxxxxxx-end.txt - DOS text, width 78, replaces a.bak"},
    {"UTF8NamesInAUnicodeTerminal",
     {"café-жук.txt"},
     "DOS text",
     78,
     "café-жук.bak",
     true,
     " café-жук.txt - DOS text, width 78, replaces café-жук.bak"},
    {"UTF8NamesInASingleByteTerminalStayTheirBytes",
     {"café.txt"},
     "DOS text",
     78,
     "",
     false,
     " caf├⌐.txt - DOS text, width 78"},
    {"ControlBytesAndBrokenUTF8StayGlyphs",
     {"a\x1b[2J\xc3(\u202e.txt"},
     "DOS text",
     78,
     "",
     true,
     " a←[2J├(ΓÇ«.txt - DOS text, width 78"},
};

INSTANTIATE_TEST_SUITE_P(Title, Facts, ::testing::ValuesIn(facts_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rewrap::title
