// The title page's line of what it confirms: the file or files, the kind of text, the
// width and the old backup, on the free row above the note, in the body's colours.

#include <gtest/gtest.h>

#include <algorithm>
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
  std::vector<PageKind> kinds;
  std::uint8_t width;
  std::vector<std::string> backups;
  bool unicode;      // the terminal shows UTF-8
  std::string line;  // as it reads, before it is centred
};
// googletest finds this by argument lookup and prints the case's name in failures instead of its
// raw contents.
void PrintTo(const FactsCase& c, std::ostream* os) {
  *os << c.name;
}

// Pads with x to exactly length bytes: "docs/start-" (11) and "-end.txt" (8) at 120 get 101 of
// them. length must not be less than head and tail together, or the unsigned subtraction wraps
// around.
std::string long_name(const std::string& head, std::size_t length, const std::string& tail) {
  return head + std::string(length - head.size() - tail.size(), 'x') + tail;
}

// Must stay above facts_cases, which uses it while being initialised: globals of one source file
// are set up in order.
const std::string ellipsis = "\u2026";

// Centred in the page's 78 columns, as the note and the prompt are; every character of
// these lines takes one cell but the CJK ideographs (U+4000 to U+9FFF), which take two.
std::string centred(const std::string& line) {
  std::size_t cells = 0;
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) cells += byte >= 0xE4 && byte <= 0xE9 ? 2 : 1;
  }
  EXPECT_LE(cells, 77u) << line;
  return std::string((78 - std::min<std::size_t>(cells, 78)) / 2, ' ') + line;
}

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
    // Runs inside show(): the screen is recorded first, then the key it asks for is pressed so
    // that the page can return.
    console->on_key_wait = [&] {
      shown.cells = testing::screen_cells();
      shown.row = row_as_shown(facts_row);
      press_asked();
    };
    // No value means the page returned normally; a halt would give an exit code.
    EXPECT_EQ(show(), std::nullopt);
    // The facts outlive this call, so they are emptied again for whatever is shown next.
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
      if (c == 0 && view.characters[at] == platform::wide_tail) continue;
      if (c == 0 && view.characters[at] != 0) {
        platform::append_utf8(text, view.characters[at] & ~platform::wide_character);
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
  const Shown with = show_with({c.files, c.kinds, c.width, c.backups}, c.unicode);
  EXPECT_EQ(with.row, centred(c.line));
  for (std::size_t i = 0; i < with.cells.size(); ++i) {
    if (i / 160 == facts_row - 1) continue;
    ASSERT_EQ(with.cells[i], without.cells[i]) << "cell byte " << i;
  }
}

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}
// The kinds in the page's words, as the message store has them.
const PageKind dos = {"DOS text", "DOS", ""};
const PageKind dos_utf8 = {"DOS text, UTF-8", "DOS", "UTF-8"};
const PageKind unix_bytes = {"Unix text", "Unix", ""};
const PageKind unix_utf8 = {"Unix text, UTF-8", "Unix", "UTF-8"};
const PageKind markdown_utf8 = {"Markdown text, UTF-8", "Markdown", "UTF-8"};

std::vector<std::string> numbered(const std::string& head, int count, const std::string& tail) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(head + std::to_string(i) + tail);
  return names;
}

const std::vector<FactsCase> facts_cases = {
    {"OneFile", {"notes.txt"}, {dos}, 78, {}, false, "notes.txt - DOS text, width 78"},
    {"ReplacesTheOldBackup",
     {"docs/notes.txt"},
     {unix_utf8},
     60,
     {"docs/notes.bak"},
     false,
     "docs/notes.txt - Unix text, UTF-8, width 60, replaces docs/notes.bak"},
    {"SeveralFilesNoBackup",
     {"a.txt", "b.txt", "c.txt"},
     {dos, dos, dos},
     60,
     {},
     true,
     "3 files: a.txt, b.txt, c.txt - 3 DOS, width 60"},
    {"SeveralFilesOneBackup",
     {"p1.txt", "p2.txt", "p3.txt"},
     {dos, dos, dos},
     60,
     {"p1.bak"},
     true,
     "3 files: p1.txt, p2.txt, p3.txt - 3 DOS, width 60, replaces 1 backup: p1.bak"},
    {"KindsMixedWithTheirCounts",
     {"p1.txt", "p2.txt", "p3.txt"},
     {unix_utf8, dos, unix_utf8},
     78,
     {"p2.bak", "p3.bak"},
     true,
     // The kinds and the counts stay whole, and the first name; the rest give way.
     "3 files: p1.txt, " + ellipsis +
         " - 2 Unix (2 UTF-8), 1 DOS, width 78, replaces 2 backups: " + ellipsis},
    {"KindsMixedWithoutBackups",
     {"p1.txt", "p2.txt", "p3.txt"},
     {unix_utf8, dos, unix_utf8},
     78,
     {},
     true,
     "3 files: p1.txt, p2.txt, p3.txt - 2 Unix (2 UTF-8), 1 DOS, width 78"},
    {"FiveBackupsShareTheRoomWithTheNames",
     numbered("p", 5, ".txt"),
     {dos, dos, dos, dos, dos},
     78,
     numbered("p", 5, ".bak"),
     true,
     "5 files: p1.txt, " + ellipsis + " - 5 DOS, width 78, replaces 5 backups: p1.bak, p2.bak, " +
         ellipsis},
    {"ManyFilesNameThoseThatFit",
     numbered("chapter-0", 5, ".txt"),
     {dos, dos, dos, dos, dos},
     78,
     {},
     true,
     "5 files: chapter-01.txt, chapter-02.txt, chapter-03.txt, " + ellipsis + " - 5 DOS, width 78"},
    {"ManyFilesWithoutUnicode",
     numbered("chapter-0", 5, ".txt"),
     {dos, dos, dos, dos, dos},
     78,
     {},
     false,
     "5 files: chapter-01.txt, chapter-02.txt, ... - 5 DOS, width 78"},
    {"SixFilesKeepTheFirstNameAndEveryKindWhole",
     {"dos.txt", "old.txt", "a.txt", "b.txt", "c.txt", "d.txt"},
     {dos, unix_bytes, unix_utf8, unix_utf8, unix_bytes, unix_bytes},
     60,
     {"old.bak"},
     true,
     "6 files: dos.txt, " + ellipsis +
         " - 1 DOS, 5 Unix (2 UTF-8), width 60, replaces 1 backup: " + ellipsis},
    {"SixFilesWithoutABackupNameThoseThatFit",
     {"dos.txt", "old.txt", "a.txt", "b.txt", "c.txt", "d.txt"},
     {dos, unix_bytes, unix_utf8, unix_utf8, unix_bytes, unix_bytes},
     60,
     {},
     true,
     "6 files: dos.txt, old.txt, a.txt, " + ellipsis + " - 1 DOS, 5 Unix (2 UTF-8), width 60"},
    {"UTF8CountedInEachKindOfLines",
     {"a.txt", "b.txt", "c.txt"},
     {dos_utf8, unix_utf8, dos},
     72,
     {},
     true,
     "3 files: a.txt, b.txt, c.txt - 2 DOS (1 UTF-8), 1 Unix (1 UTF-8), width 72"},
    {"MarkdownIsAKindOfItsOwn",
     {"a.md", "b.txt", "c.md"},
     {markdown_utf8, unix_bytes, markdown_utf8},
     78,
     {},
     true,
     "3 files: a.md, b.txt, c.md - 2 Markdown (2 UTF-8), 1 Unix, width 78"},
    {"LongNamesAreShortenedInTheMiddle",
     {long_name("docs/start-", 120, "-end.txt")},
     {dos},
     78,
     {long_name("docs/start-", 120, "-end.bak")},
     true,
     // 77 columns: the name and the backup take half of what is left each
     "docs/start-" + ellipsis + "xxx-end.txt - DOS text, width 78, replaces docs/start-" +
         ellipsis + "xx-end.bak"},
    {"AShortBackupLeavesTheNameTheRest",
     {long_name("docs/start-", 120, "-end.txt")},
     {dos},
     78,
     {"a.bak"},
     true,
     "docs/start-xxxxxxxxx" + ellipsis +
         "xxxxxxxxxxx-end.txt - DOS text, width 78, replaces a.bak"},
    {"UTF8NamesInAUnicodeTerminal",
     {"café-жук.txt"},
     {dos},
     78,
     {"café-жук.bak"},
     true,
     "café-жук.txt - DOS text, width 78, replaces café-жук.bak"},
    {"WideCharactersTakeTwoCells",
     {"日本.txt"},
     {dos},
     78,
     {"日本.bak"},
     true,
     "日本.txt - DOS text, width 78, replaces 日本.bak"},
    {"AWideCharacterCutInTwoIsABlank",
     {repeated("日", 60) + ".txt"},
     {dos},
     78,
     {},
     true,
     repeated("日", 14) + ellipsis + " " + repeated("日", 11) + ".txt - DOS text, width 78"},
    {"UTF8NamesInASingleByteTerminalStayTheirBytes",
     {"café.txt"},
     {dos},
     78,
     {},
     false,
     "caf├⌐.txt - DOS text, width 78"},
    // A name written decomposed (e and U+0301) shows composed, as it reads; in a
    // single-byte terminal its bytes show, as every name's do.
    {"ADecomposedNameShowsComposed",
     {"cafe\u0301.txt"},
     {dos},
     78,
     {"cafe\u0301.bak"},
     true,
     "caf\u00e9.txt - DOS text, width 78, replaces caf\u00e9.bak"},
    {"DecomposedNamesAmongSeveralShowComposed",
     {"cafe\u0301.txt", "Ame\u0301lie.txt"},
     {dos, dos},
     78,
     {},
     true,
     "2 files: caf\u00e9.txt, Am\u00e9lie.txt - 2 DOS, width 78"},
    {"ADecomposedNameInASingleByteTerminalShowsItsBytes",
     {"cafe\u0301.txt"},
     {dos},
     78,
     {},
     false,
     "cafe╠ü.txt - DOS text, width 78"},
    {"ControlBytesAndBrokenUTF8StayGlyphs",
     {"a\x1b[2J\xc3(\u202e.txt"},
     {dos},
     78,
     {},
     true,
     "a←[2J├(ΓÇ«.txt - DOS text, width 78"},
};

// Four kinds for many files: the names give way to "…" first, the kinds stay whole
// with every count; where even they overrun the row, the counts in UTF-8 give way.
// The row is never overrun.
PageFacts many_files(int count, bool backups) {
  const PageKind kinds[] = {dos, dos_utf8, unix_bytes, unix_utf8};
  PageFacts facts;
  for (int i = 0; i < count; ++i) {
    facts.files.push_back("f" + std::to_string(i) + ".txt");
    facts.kinds.push_back(kinds[i % 4]);
    if (backups) facts.replaced_backups.push_back("f" + std::to_string(i) + ".bak");
  }
  facts.width = backups ? 255 : 78;
  return facts;
}

TEST_F(Facts, ManyKindsStayWholeAndGiveWayLast) {
  EXPECT_EQ(show_with(many_files(40, false), true).row,
            centred("40 files: f0.txt, f1.txt, " + ellipsis +
                    " - 20 DOS (10 UTF-8), 20 Unix (10 UTF-8), width 78"));
  EXPECT_EQ(show_with(many_files(400, true), true).row,
            centred("400 files: f0.txt, " + ellipsis +
                    " - 200 DOS, 200 Unix, width 255, replaces 400 backups: " + ellipsis));
  EXPECT_EQ(show_with(many_files(400, true), false).row,
            centred("400 files: ... - 200 DOS, 200 Unix, width 255, replaces 400 backups: ..."));
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Title, Facts, ::testing::ValuesIn(facts_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rewrap::title
