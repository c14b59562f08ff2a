#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cmdline/parser.hpp"
#include "platform/console/system.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::cmdline {
namespace {

// Joins the filled slots of switch_letters in slot order and skips the empty ones. Repeats stay
// visible, so "/c=60/c=40" reads back as "CC".
std::string letters() {
  std::string s;
  for (const std::uint8_t slot : switch_letters)
    if (slot != empty_slot) s += static_cast<char>(slot);
  return s;
}

class Parser : public ::testing::Test {
 protected:
  void SetUp() override {
    init_valid_switches();
    file_argument.clear();
  }
  static void parse(const std::string& tail) { parse_command_tail(reflow::bytes_of(tail)); }
};

// One tail and the state expected after it. Error 3, the missing file, has no row here, since
// these tests never look for the file on disk.
struct TailCase {
  std::string tail;
  int error;
  const char* file;  // nullptr: the parse stops before the name is taken
  // Upper-case, in the order typed. Letters accepted before a fault stay recorded: " notes.txt
  // /bm" fails with 4 but still leaves "B".
  std::string letters;
  // The low eight bits of the last number, so 300 becomes 300 - 256 = 44 and -1 becomes 255. It is
  // 0 without a number or with one that can't be read.
  int width;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of TailCase. The quotes keep leading and trailing blanks visible in a failure report.
void PrintTo(const TailCase& c, std::ostream* os) {
  *os << '"' << c.tail << '"';
}

class TailTable : public Parser, public ::testing::WithParamInterface<TailCase> {};

TEST_P(TailTable, Parses) {
  const TailCase& c = GetParam();
  parse(c.tail);
  EXPECT_EQ(parse_error, c.error);
  // A lone slash at the end is found before the name is taken, so even " notes.txt /" has no name
  // to compare.
  if (c.file != nullptr) {
    EXPECT_EQ(file_argument.str(), c.file);
  }
  // Letters and width are compared on faulty rows too: what a failed parse leaves behind is part
  // of the contract.
  EXPECT_EQ(letters(), c.letters);
  EXPECT_EQ(width_value, c.width);
}

// The table the parser must get right, row for row: the published rows first.
INSTANTIATE_TEST_SUITE_P(
    Tails, TailTable,
    ::testing::Values(
        TailCase{"", 1, nullptr, "", 0}, TailCase{"    ", 1, nullptr, "", 0},
        TailCase{" notes.txt", 0, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /b /m", 0, "NOTES.TXT", "BM", 0},
        TailCase{" notes.txt /c=60", 0, "NOTES.TXT", "C", 60},
        TailCase{" notes.txt /c = 60", 0, "NOTES.TXT", "C", 60},
        TailCase{" my notes.txt", 0, "MYNOTES.TXT", "", 0},
        TailCase{" a:\\docs\\notes.txt /C=72/b", 0, "A:\\DOCS\\NOTES.TXT", "CB", 72},
        TailCase{" notes.txt /c=60/c=40", 0, "NOTES.TXT", "CC", 40},
        TailCase{" notes.txt /c=300", 0, "NOTES.TXT", "C", 44},
        TailCase{" notes.txt /c=$40", 0, "NOTES.TXT", "C", 64},
        TailCase{" notes.txt /c=-1", 0, "NOTES.TXT", "C", 255},
        TailCase{" notes.txt /c=abc", 0, "NOTES.TXT", "C", 0}, TailCase{" /?", 0, "", "?", 0},
        TailCase{" notes.txt /?", 0, "NOTES.TXT", "?", 0}, TailCase{" /?/b", 0, "", "?B", 0},
        TailCase{" /b notes.txt", 2, nullptr, "", 0}, TailCase{" /", 2, nullptr, "", 0},
        TailCase{" //", 2, nullptr, "", 0}, TailCase{" notes.txt /", 4, nullptr, "", 0},
        TailCase{" notes.txt /x", 4, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /bm", 4, "NOTES.TXT", "B", 0},
        TailCase{" notes.txt //b", 4, "NOTES.TXT", "", 0},
        TailCase{" notes.txt /?x", 4, "NOTES.TXT", "?", 0}, TailCase{" /?/x", 4, "", "?", 0},
        TailCase{" notes.txt /c60", 5, "NOTES.TXT", "C", 0},
        TailCase{" notes.txt /c", 5, "NOTES.TXT", "C", 0},
        // The first fault in the order of the tests decides.
        TailCase{" /b/", 2, nullptr, "", 0}, TailCase{" notes.txt /c=60/", 4, nullptr, "", 0},
        TailCase{" notes.txt /?/c", 5, "NOTES.TXT", "?C", 0},
        // Only the blank is a blank; only a to z change case.
        TailCase{" no\ttes.txt", 0, "NO\tTES.TXT", "", 0},
        TailCase{" caf\xE9.txt/M", 0, "CAF\xE9.TXT", "M", 0},
        TailCase{"NOTES.TXT/B/C=8", 0, "NOTES.TXT", "BC", 8},
        // /U takes no value, in either case.
        TailCase{" notes.txt /u /C=60", 0, "NOTES.TXT", "UC", 60},
        TailCase{" notes.txt /U=1", 4, "NOTES.TXT", "U", 0},
        TailCase{" notes.txt /d/U", 0, "NOTES.TXT", "DU", 0},
        TailCase{" notes.txt /D=1", 4, "NOTES.TXT", "D", 0},
        // Number texts: sign, "$" and hexadecimal digits, the whole text, 32 signed bits.
        TailCase{" f /c=+60", 0, "F", "C", 60}, TailCase{" f /c=-$40", 0, "F", "C", 192},
        TailCase{" f /c=$fF", 0, "F", "C", 255}, TailCase{" f /c=6 0", 0, "F", "C", 60},
        TailCase{" f /c=256", 0, "F", "C", 0}, TailCase{" f /c=0", 0, "F", "C", 0},
        TailCase{" f /c=", 0, "F", "C", 0}, TailCase{" f /c=+", 0, "F", "C", 0},
        TailCase{" f /c=$", 0, "F", "C", 0}, TailCase{" f /c=-", 0, "F", "C", 0},
        TailCase{" f /c=1e", 0, "F", "C", 0}, TailCase{" f /c=$1g", 0, "F", "C", 0},
        TailCase{" f /c=6-", 0, "F", "C", 0}, TailCase{" f /c=$-1", 0, "F", "C", 0},
        TailCase{" f /c==6", 0, "F", "C", 0},
        // Longer than four characters: converted whole.
        TailCase{" f /c=12345", 0, "F", "C", 57}, TailCase{" f /c=000060", 0, "F", "C", 60},
        TailCase{" f /c=2147483647", 0, "F", "C", 255},
        TailCase{" f /c=-2147483647", 0, "F", "C", 1},
        TailCase{" f /c=-2147483648", 0, "F", "C", 0}, TailCase{" f /c=2147483648", 0, "F", "C", 0},
        TailCase{" f /c=$7FFFFF3C", 0, "F", "C", 60}, TailCase{" f /c=$80000000", 0, "F", "C", 0},
        TailCase{" f /c=99999999999999999999", 0, "F", "C", 0},
        TailCase{" f /c=60/c=x", 0, "F", "CC", 0}));

// The kept text and the value come apart: width_argument holds at most four characters, while the
// value is converted from the whole number. "12345" is kept as "1234" and yet gives 57 in the
// table above, not the 210 that 1234 would give.
TEST_F(Parser, WidthArgumentKeepsTheFirstFourCharactersOfTheLastNumber) {
  parse(" f /c=12345");
  EXPECT_EQ(width_argument, "1234");
  parse(" f /c=60/c=-$4");
  EXPECT_EQ(width_argument, "-$4");
  // -$4 is -4, and 256 - 4 = 252.
  EXPECT_EQ(width_value, 252);
}

TEST_F(Parser, FifteenSwitchesFitASixteenthIsMalformed) {
  std::string tail = " notes.txt";
  // The eighth of the fifteen is the width switch, so the expected letters show that the order is
  // kept and that a switch with a value takes one slot like the others.
  for (int i = 0; i < 15; ++i) tail += i == 7 ? "/c=60" : "/b";
  parse(tail);
  EXPECT_EQ(parse_error, 0);
  EXPECT_EQ(letters(), "BBBBBBBCBBBBBBB");

  // This parse follows another without a new init_valid_switches, so it must empty the slots
  // itself. The sixteenth switch is refused, and the fifteen before it stay recorded.
  parse(tail + "/m");
  EXPECT_EQ(parse_error, 4);
  EXPECT_EQ(letters(), "BBBBBBBCBBBBBBB");
}

TEST_F(Parser, ANameLongerThan67CharactersIsMarkedCut) {
  // 63 letters and the four characters of ".txt" make exactly 67, the longest name that fits.
  const std::string name67 = std::string(63, 'a') + ".txt";
  parse(" " + name67 + " /b");
  EXPECT_EQ(parse_error, 0);
  EXPECT_FALSE(file_argument_cut);
  EXPECT_EQ(file_argument.length(), 67u);

  // One character more: the name loses its last letter and ends in ".TX". That is no parse error;
  // file_argument_cut alone tells the caller that the name is not the one typed, and the switches
  // behind it are still read.
  parse(" x" + name67 + " /b");
  EXPECT_EQ(parse_error, 0);
  EXPECT_TRUE(file_argument_cut);
  EXPECT_EQ(file_argument.str(), "X" + std::string(63, 'A') + ".TX");
  EXPECT_EQ(letters(), "B");

  // Blanks are gone before the name is measured.
  parse(" " + name67.substr(0, 30) + " " + name67.substr(30));
  EXPECT_FALSE(file_argument_cut);
}

TEST_F(Parser, TailIsCutTo127Characters) {
  const std::string tail = " f/c=" + std::string(122, '1') + "/b";  // the "/b" lies behind 127
  // The five characters of " f/c=" and the 122 digits fill the 127 exactly, so the cut falls just
  // before the slash. With one digit fewer a lone slash would end the tail and turn the result
  // into error 4.
  ASSERT_EQ(tail.size(), 129u);
  parse(tail);
  EXPECT_EQ(parse_error, 0);
  EXPECT_EQ(letters(), "C");
}

// --- The command line as the shell gives it: words, and the entries that exist ---

// A name of the host's own length: more than the 67 characters of a DOS name.
const std::string long_name = std::string(120, 'n') + ".txt";

// One set of entries on disk, the words typed in the folder "here", and the state expected after
// reading them.
struct WordsCase {
  const char* what;
  std::vector<std::string> entries;  // from the folder above the working one; "x/" a folder
  std::vector<std::string> words;    // "@" stands for the folder above, as an absolute path
  // Besides the faults of a tail there are 3, for a name that isn't found, and 6, for a word
  // starting with "-" that is not accepted.
  int error;
  // In the order typed. Names already taken as words stay listed when the switches after them are
  // faulty.
  std::vector<std::string> files;  // the names as shown ("@": the absolute folder)
  std::string letters;
  int width;
  // Filled for errors 3 and 6 and empty in the other rows.
  std::string unnamed;  // the word a fault is about
};

void PrintTo(const WordsCase& c, std::ostream* os) {
  *os << c.what;
}

// The working folder is "here", inside a fresh folder that holds the entries.
class WordsTable : public ::testing::TestWithParam<WordsCase> {
 protected:
  void SetUp() override {
    init_valid_switches();
    dir_.make_dir("here");
    for (const std::string& entry : GetParam().entries) {
      // Makes each missing folder on the way to the entry, outermost first: "here/docs/a.txt" asks
      // for "here", which exists, and then for "here/docs". The bound on cut leaves a slash at the
      // very end to the branch below.
      for (std::size_t cut = entry.find('/'); cut != std::string::npos && cut + 1 < entry.size();
           cut = entry.find('/', cut + 1))
        if (!dir_.exists(entry.substr(0, cut))) dir_.make_dir(entry.substr(0, cut));
      if (entry.back() == '/')
        dir_.make_dir(entry.substr(0, entry.size() - 1));
      else
        dir_.write_file(entry, "text\r\n");
    }
  }
  // The path of the temporary folder is known only at run time, so the table writes "@" for it.
  // Only the first "@" of a word is replaced.
  std::string expand(std::string word) const {
    if (const std::size_t at = word.find('@'); at != std::string::npos)
      word.replace(at, 1, dir_.path());
    return word;
  }
  testing::TempDir dir_;
};

TEST_P(WordsTable, Reads) {
  const WordsCase& c = GetParam();
  testing::ScopedWorkingDirectory in_here(dir_.path("here"));
  std::vector<std::string> words;
  for (const std::string& word : c.words) words.push_back(expand(word));
  read_command_line(words);
  // The one name of a DOS tail and the names after switches are looked for after the
  // switches.
  if (parse_error == 0 && !filter_mode && letters().find('?') == std::string::npos)
    find_named_file();
  EXPECT_EQ(filter_mode, !words.empty() && words.front() == "-");
  EXPECT_EQ(parse_error, c.error);
  std::vector<std::string> shown, expected;
  for (const NamedFile& file : named_files) shown.push_back(file.shown);
  for (const std::string& file : c.files) expected.push_back(expand(file));
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(letters(), c.letters);
  EXPECT_EQ(width_value, c.width);
  EXPECT_EQ(unnamed_word, c.unnamed);
}

INSTANTIATE_TEST_SUITE_P(
    ShellWords, WordsTable,
    ::testing::Values(
        WordsCase{
            "relative with /", {"here/docs/a.txt"}, {"docs/a.txt"}, 0, {"docs/a.txt"}, "", 0, ""},
        WordsCase{"dot slash", {"here/a.txt"}, {"./a.txt"}, 0, {"a.txt"}, "", 0, ""},
        WordsCase{"dot dot", {"x/a.txt"}, {"../x/a.txt"}, 0, {"../x/a.txt"}, "", 0, ""},
        WordsCase{"absolute", {"x/a.txt"}, {"@/x/a.txt", "/c=60"}, 0, {"@/x/a.txt"}, "C", 60, ""},
        WordsCase{"a folder and /c",
                  {"here/sub/c.txt"},
                  {"sub/c.txt", "/c=60"},
                  0,
                  {"sub/c.txt"},
                  "C",
                  60,
                  ""},
        WordsCase{"blank inside the word",
                  {"here/my notes.txt", "here/mynotes.txt"},
                  {"my notes.txt"},
                  0,
                  {"my notes.txt"},
                  "",
                  0,
                  ""},
        WordsCase{"several files",
                  {"here/a.txt", "here/b.txt"},
                  {"a.txt", "b.txt", "/C=60"},
                  0,
                  {"a.txt", "b.txt"},
                  "C",
                  60,
                  ""},
        WordsCase{"several, one the DOS way",
                  {"here/a.txt", "here/docs/B.TXT"},
                  {"a.txt", "docs\\b.txt", "/b"},
                  0,
                  {"a.txt", "docs/B.TXT"},
                  "B",
                  0,
                  ""},
        WordsCase{"longer than 67", {"here/" + long_name}, {long_name}, 0, {long_name}, "", 0, ""},
        WordsCase{"switches with blanks after names",
                  {"here/a.txt"},
                  {"a.txt", "/c", "=", "60"},
                  0,
                  {"a.txt"},
                  "C",
                  60,
                  ""},
        WordsCase{"a folder is a name", {"here/docs/"}, {"docs/"}, 0, {"docs"}, "", 0, ""},
        WordsCase{"switches after names keep 127",
                  {"here/" + long_name},
                  {long_name, "/c=" + std::string(130, '6')},
                  4,
                  {long_name},
                  "C",
                  0,
                  ""},
        // A word after a whole switch that is no part of one is one more name.
        WordsCase{"a name after a switch",
                  {"here/a.txt", "here/b.txt"},
                  {"a.txt", "/b", "b.txt"},
                  0,
                  {"a.txt", "b.txt"},
                  "B",
                  0,
                  ""},
        WordsCase{"a name after the width",
                  {"here/a.txt", "here/b.txt"},
                  {"a.txt", "/C=60", "b.txt"},
                  0,
                  {"a.txt", "b.txt"},
                  "C",
                  60,
                  ""},
        WordsCase{"a name after a width across words",
                  {"here/a.txt", "here/b.txt", "here/c.txt"},
                  {"a.txt", "/c", "=", "60", "b.txt", "/m", "c.txt"},
                  0,
                  {"a.txt", "b.txt", "c.txt"},
                  "CM",
                  60,
                  ""},
        WordsCase{"a width whose number is the next word",
                  {"here/a.txt", "here/b.txt"},
                  {"a.txt", "/c=", "$40", "b.txt"},
                  0,
                  {"a.txt", "b.txt"},
                  "C",
                  64,
                  ""},
        WordsCase{"an absolute name after a switch",
                  {"x/b.txt", "here/a.txt"},
                  {"a.txt", "/b", "@/x/b.txt"},
                  0,
                  {"a.txt", "@/x/b.txt"},
                  "B",
                  0,
                  ""},
        WordsCase{"a name after a switch, the DOS way",
                  {"here/a.txt", "here/docs/B.TXT"},
                  {"a.txt", "/b", "docs\\b.txt"},
                  0,
                  {"a.txt", "docs/B.TXT"},
                  "B",
                  0,
                  ""},
        WordsCase{"a DOS tail and a name after its switch",
                  {"here/mynotes.txt", "here/b.txt"},
                  {"my", "notes.txt", "/c=60", "b.txt"},
                  0,
                  {"mynotes.txt", "b.txt"},
                  "C",
                  60,
                  ""},
        WordsCase{"a missing name after a switch",
                  {"here/a.txt"},
                  {"a.txt", "/C=60", "gone.txt"},
                  3,
                  {},
                  "C",
                  60,
                  "gone.txt"},
        WordsCase{"a number after a whole width is a name",
                  {"here/a.txt"},
                  {"a.txt", "/c=6", "0"},
                  3,
                  {},
                  "C",
                  6,
                  "0"},
        WordsCase{"a dash word after a switch",
                  {"here/a.txt"},
                  {"a.txt", "/b", "-w", "60"},
                  6,
                  {},
                  "",
                  0,
                  "-w"},
        // A word with "/" that names nothing is a missing file, not faulty switches.
        WordsCase{"a missing file in a folder",
                  {"here/d/"},
                  {"d/nothere.txt"},
                  3,
                  {},
                  "",
                  0,
                  "d/nothere.txt"},
        WordsCase{"a missing folder", {}, {"d/nothere.txt"}, 3, {}, "", 0, "d/nothere.txt"},
        WordsCase{"a found path beside a missing name",
                  {"here/docs/a.txt"},
                  {"docs/a.txt", "gone.txt"},
                  3,
                  {},
                  "",
                  0,
                  "gone.txt"},
        WordsCase{"a DOS name with a faulty switch in one word",
                  {"here/notes.txt"},
                  {"notes.txt/bm"},
                  4,
                  {},
                  "B",
                  0,
                  "notes.txt/bm"},
        WordsCase{"a tail as one word",
                  {"here/notes.txt"},
                  {"notes.txt /c=6 0 /b"},
                  0,
                  {"notes.txt"},
                  "CB",
                  60,
                  ""},
        // Not every word names an entry: the words are one DOS tail, as ever.
        WordsCase{"a missing one among them",
                  {"here/a.txt", "here/b.txt"},
                  {"a.txt", "gone.txt", "b.txt"},
                  3,
                  {},
                  "",
                  0,
                  "gone.txt"},
        WordsCase{"a missing one, named as typed", {}, {"gone.txt/b"}, 3, {}, "B", 0, "gone.txt"},
        WordsCase{"name and switch in one word",
                  {"here/NOTES.TXT"},
                  {"notes.txt/B"},
                  0,
                  {"NOTES.TXT"},
                  "B",
                  0,
                  ""},
        WordsCase{"two words of one name",
                  {"here/mynotes.txt"},
                  {"my", "notes.txt"},
                  0,
                  {"mynotes.txt"},
                  "",
                  0,
                  ""},
        WordsCase{"/B alone", {"here/a.txt"}, {"/B"}, 2, {}, "", 0, ""},
        WordsCase{"/B before a name", {"here/a.txt"}, {"/b", "a.txt"}, 2, {}, "", 0, ""},
        WordsCase{"the root is no name", {"here/a.txt"}, {"a.txt", "/"}, 4, {"a.txt"}, "", 0, ""},
        // Words starting with "-".
        WordsCase{"-w 60", {"here/a.txt"}, {"-w", "60", "a.txt"}, 6, {}, "", 0, "-w"},
        WordsCase{"-h", {}, {"-h"}, 6, {}, "", 0, "-h"},
        WordsCase{
            "--width=60", {"here/a.txt"}, {"a.txt", "--width=60"}, 6, {}, "", 0, "--width=60"},
        WordsCase{"--version with more", {}, {"--version", "/b"}, 6, {}, "", 0, "--version"},
        WordsCase{"a lone - after a name, even where a file has that name",
                  {"here/-", "here/a.txt"},
                  {"a.txt", "-"},
                  6,
                  {},
                  "",
                  0,
                  "-"},
        WordsCase{"a file named -", {"here/-"}, {"./-"}, 0, {"-"}, "", 0, ""},
        // A lone "-" first: standard input, and only switches after it, whatever the
        // folder holds.
        WordsCase{"- alone", {"here/-"}, {"-"}, 0, {}, "", 0, ""},
        WordsCase{"- /C=20", {}, {"-", "/C=20"}, 0, {}, "C", 20, ""},
        WordsCase{"- with switches in words",
                  {},
                  {"-", "/b", "/u", "/c", "=", "$40"},
                  0,
                  {},
                  "BUC",
                  64,
                  ""},
        WordsCase{"- /?", {}, {"-", "/?"}, 0, {}, "?", 0, ""},
        // A name after "-" wherever it stands, and the report names it.
        WordsCase{"- and a name", {"here/a.txt"}, {"-", "a.txt"}, 4, {}, "", 0, "a.txt"},
        WordsCase{"- /b and a name", {"here/a.txt"}, {"-", "/b", "a.txt"}, 4, {}, "", 0, "a.txt"},
        WordsCase{"- /C=60 and a name",
                  {},
                  {"-", "/C=60", "notes.txt", "/b"},
                  4,
                  {},
                  "",
                  0,
                  "notes.txt"},
        WordsCase{"- /c = 60 and a name",
                  {},
                  {"-", "/c", "=", "60", "notes.txt"},
                  4,
                  {},
                  "",
                  0,
                  "notes.txt"},
        WordsCase{"- /c 60", {}, {"-", "/c", "60"}, 5, {}, "C", 0, ""},
        WordsCase{"- /x", {}, {"-", "/x"}, 4, {}, "", 0, ""},
        WordsCase{"- /c60", {}, {"-", "/c60"}, 5, {}, "C", 0, ""},
        WordsCase{"- -w 60", {}, {"-", "-w", "60"}, 6, {}, "", 0, "-w"},
        WordsCase{"- -", {"here/-"}, {"-", "-"}, 6, {}, "", 0, "-"},
        WordsCase{
            "- and switches past 127", {}, {"-", "/c=" + std::string(130, '6')}, 4, {}, "C", 0, ""},
        WordsCase{"a dash name that exists",
                  {"here/-notes.txt"},
                  {"-notes.txt", "/m"},
                  0,
                  {"-notes.txt"},
                  "M",
                  0,
                  ""}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// Every row of the table above still means what it meant, with the file its name part
// names on disk: the words of the tail, as a shell splits them.
TEST(ShellWords, TheDosTableKeepsItsMeaning) {
  // Nothing ties these rows to the first table, so a change of meaning there has to be made here
  // by hand.
  const std::vector<TailCase> rows = {
      {" notes.txt", 0, "NOTES.TXT", "", 0},
      {" notes.txt /b /m", 0, "NOTES.TXT", "BM", 0},
      {" notes.txt /c=60", 0, "NOTES.TXT", "C", 60},
      {" notes.txt /c = 60", 0, "NOTES.TXT", "C", 60},
      {" my notes.txt", 0, "MYNOTES.TXT", "", 0},
      // From the current folder: "a:\docs" would be the root's docs.
      {" a:docs\\notes.txt /C=72/b", 0, "A:DOCS\\NOTES.TXT", "CB", 72},
      {" notes.txt /c=60/c=40", 0, "NOTES.TXT", "CC", 40},
      {" notes.txt /c=300", 0, "NOTES.TXT", "C", 44},
      {" notes.txt /c=$40", 0, "NOTES.TXT", "C", 64},
      {" notes.txt /c=-1", 0, "NOTES.TXT", "C", 255},
      {" notes.txt /c=abc", 0, "NOTES.TXT", "C", 0},
      {" /?", 0, "", "?", 0},
      {" notes.txt /?", 0, "NOTES.TXT", "?", 0},
      {" /?/b", 0, "", "?B", 0},
      {" /b notes.txt", 2, nullptr, "", 0},
      {" /", 2, nullptr, "", 0},
      {" //", 2, nullptr, "", 0},
      {" notes.txt /", 4, nullptr, "", 0},
      {" notes.txt /x", 4, "NOTES.TXT", "", 0},
      {" notes.txt /bm", 4, "NOTES.TXT", "B", 0},
      {" notes.txt //b", 4, "NOTES.TXT", "", 0},
      {" notes.txt /?x", 4, "NOTES.TXT", "?", 0},
      {" /?/x", 4, "", "?", 0},
      {" notes.txt /c60", 5, "NOTES.TXT", "C", 0},
      {" notes.txt /c", 5, "NOTES.TXT", "C", 0},
  };
  for (const TailCase& row : rows) {
    SCOPED_TRACE(row.tail);
    testing::TempDir dir;
    dir.make_dir("docs");
    dir.write_file("notes.txt", "text\r\n");
    dir.write_file("mynotes.txt", "text\r\n");
    dir.write_file("docs/notes.txt", "text\r\n");
    // Declared after dir and so destroyed before it, in each round of the loop.
    testing::ScopedWorkingDirectory in_dir(dir.path());
    std::vector<std::string> words;
    // Extraction drops blanks as a shell does: " notes.txt /c = 60" becomes four words, which must
    // still mean one switch with its value.
    std::istringstream split(row.tail);
    for (std::string word; split >> word;) words.push_back(word);
    // All rows share one test and the same globals, so each round needs its own fresh start.
    init_valid_switches();
    read_command_line(words);
    const bool help = letters().find('?') != std::string::npos;
    if (parse_error == 0 && !names_as_words && !help) find_named_file();
    EXPECT_EQ(parse_error, row.error);
    EXPECT_EQ(letters(), row.letters);
    EXPECT_EQ(width_value, row.width);
    // A name the row takes is one file, found whichever way it was read.
    if (row.error == 0) {
      // Rows with error 0 always carry a name pointer, so it can be read here. An empty name, as
      // in " /?", expects no file; " notes.txt /?" expects one even without the search, since the
      // word itself names an entry.
      EXPECT_EQ(named_files.size(), *row.file != '\0' ? 1u : 0u);
    }
  }
}

// The first word must be exactly "-". An empty list is allowed and gives false, and "./-" remains
// the way to name a file called "-".
TEST(FilterWords, OnlyALoneDashFirst) {
  EXPECT_TRUE(is_filter_command({"-", "/b"}));
  EXPECT_FALSE(is_filter_command({}));
  EXPECT_FALSE(is_filter_command({"--"}));
  EXPECT_FALSE(is_filter_command({"a.txt", "-"}));
  EXPECT_FALSE(is_filter_command({"./-"}));
}

// Each argument gets a blank in front, the first included, so 200 letters leave the blank and 126
// of them within the limit of 127. Without arguments the tail is empty, not a single blank.
TEST(CommandTail, IsTheArgumentsJoinedWithBlanksAndCut) {
  platform::set_command_line({"notes.txt", "/c", "=", "60"});
  EXPECT_EQ(read_command_tail(), " notes.txt /c = 60");
  platform::set_command_line({std::string(200, 'x')});
  EXPECT_EQ(read_command_tail().str(), " " + std::string(126, 'x'));
  platform::set_command_line({});
  EXPECT_TRUE(read_command_tail().empty());
}

}  // namespace
}  // namespace rewrap::cmdline
