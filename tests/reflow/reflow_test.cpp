#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "reflow/reflow.hpp"
#include "reflow_run.hpp"
#include "support/reflow_rules.hpp"

namespace rewrap::reflow {
namespace {

using namespace std::string_literals;
using testing::crlf_lines;

std::string repeat(std::string_view text, std::size_t times) {
  std::string all;
  for (std::size_t i = 0; i < times; ++i) all += text;
  return all;
}

// Letters only, so that nothing in it is a blank or ends a sentence.
std::string letters(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// 510 characters with blanks only at positions 60 and 230: at width 200 the second
// piece is cut at 230, and its rest (85) and the overflow (195) are carried together.
std::string wide_line() {
  std::string line = letters(510);
  line[59] = ' ';
  line[229] = ' ';
  return line;
}

// Every byte but the two that end a line or the text.
std::string every_content_byte() {
  std::string text;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; ++c)
    if (c != 13 && c != 26) text += static_cast<char>(c);
  return text;
}

using Case = testing::ReflowCase;

// Defined ahead of worked_examples, which copies it while the file's globals are initialized in
// order of definition.
const std::string example_input =
    crlf_lines({"The quick brown fox jumps over the lazy dog", "and runs away.", "", "Short line.",
                "A much longer line that goes on and on"});

// A rest is carried with a joining blank. In Example3 the first ten characters hold no blank, so
// the cut is hard; "klmnopq rs" is then cut after its blank, and the rest "rs tu" joins "vw" as
// "rs tu vw". In Example4 the carried "five six " meets the empty line and absorbs it, so three
// lines read give four written and none is empty. With no line to follow, the flush writes the
// carry with its blank still on.
const std::vector<Case> worked_examples = {
    {"Example1", example_input, 20, false,
     crlf_lines({"The quick brown fox ", "jumps over the lazy ", "dog and runs away.", "",
                 "Short line.", "A much longer line ", "that goes on and on "}),
     5, 7},
    {"Example2WithB", example_input, 20, true,
     crlf_lines({"The quick brown fox ", "jumps over the lazy ", "dog and runs away.", "", "",
                 "Short line.", "", "", "A much longer line ", "that goes on and on "}),
     5, 10},
    {"Example3", crlf_lines({"abcdefghijklmnopq rs tu", "vw"}), 10, false,
     crlf_lines({"abcdefghij", "klmnopq ", "rs tu vw"}), 2, 3},
    {"Example4", crlf_lines({"one two three four five six", "", "seven"}), 12, false,
     crlf_lines({"one two ", "three four ", "five six ", "seven"}), 3, 4},
    {"Example4FlushCycle", crlf_lines({"one two three four five six"}), 12, false,
     crlf_lines({"one two ", "three four ", "five six "}), 1, 3},
};

// How the input is read: line ends, Ctrl-Z, piece borders and bytes.
const std::vector<Case> reading_cases = {
    {"EmptyFile", "", 78, false, "", 0, 0},
    {"LastLineWithoutLineEnd", "abc\r\ndef", 78, false, crlf_lines({"abc", "def"}), 2, 2},
    {"CtrlZEndsTheText",
     "ab\r\ncd\x1a"
     "ef\r\ngh",
     78, false, crlf_lines({"ab", "cd"}), 2, 2},
    {"CtrlZAtLineStart", "ab\r\n\x1azz\r\n", 78, false, crlf_lines({"ab"}), 1, 1},
    {"CtrlZFlushesTheCarry", "one two three four five six\x1arest", 12, false,
     crlf_lines({"one two ", "three four ", "five six "}), 1, 3},
    {"LoneCrEndsALine", "ab\rcd\r", 78, false, crlf_lines({"ab", "cd"}), 2, 2},
    {"LoneLfIsAnOrdinaryCharacter", "ab\ncd\r\nef\n", 78, false, "ab\ncd\r\nef\n\r\n", 2, 2},
    {"OnlyOneLfBelongsToTheLineEnd", "ab\r\n\ncd\r\n", 78, false, crlf_lines({"ab", "\ncd"}), 2, 2},
    {"LineOfExactly255IsComplete", crlf_lines({repeat("x", 255), "yyyyy"}), 10, false,
     repeat(crlf_lines({repeat("x", 10)}), 25) + crlf_lines({"xxxxx ", "yyyyy "}), 2, 27},
    {"EveryByteButCrAndCtrlZPassesThrough", every_content_byte() + "\r\n", 255, false,
     every_content_byte() + "\r\n", 1, 1},
};

// The cut falls after the last blank within the width, or at the width itself when there is none.
// A piece as long as the width is cut too: "abcd efghi" at 10 gives "abcd " and carries "efghi",
// which joins "jk". A piece border inside a long line adds no blank: 260 x's are read as 255 and
// 5, the 5 left over from the first piece meet the 5 of the second, and 26 full lines result. The
// s suffix on the high-byte literals keeps the text behind the NUL.
const std::vector<Case> breaking_cases = {
    {"PieceOfExactlyWidthIsCut", crlf_lines({"abcd efghi", "jk"}), 10, false,
     crlf_lines({"abcd ", "efghi jk"}), 2, 2},
    {"WordLongerThanWidthIsCutHard", crlf_lines({"abcdefghijkl"}), 5, false,
     crlf_lines({"abcde", "fghij", "kl "}), 1, 3},
    {"OnlyBlankAtPositionOne", crlf_lines({" abcdefg"}), 5, false,
     crlf_lines({" ", "abcde", "fg "}), 1, 3},
    {"TabIsNoBlank", crlf_lines({"ab\tcd\tef"}), 5, false, crlf_lines({"ab\tcd", "\tef "}), 1, 2},
    {"BlanksAreNeverSqueezed", crlf_lines({"  x  ", "ab     cdefgh"}), 8, false,
     crlf_lines({"  x  ", "ab     ", "cdefgh "}), 2, 3},
    // The rest of 9 and its joining blank fill the width: cut at once, nothing carried.
    {"JoiningBlankThatFillsTheWidthIsCutAtOnce", crlf_lines({"aaaa bbbbbbbbb", "cc"}), 10, false,
     crlf_lines({"aaaa ", "bbbbbbbbb ", "cc"}), 2, 3},
    {"RestEndingInBangIsWrittenOn", crlf_lines({"abcd efgh!", "ij"}), 10, false,
     crlf_lines({"abcd ", "efgh!", "ij"}), 2, 3},
    // Pieces of a long input line.
    {"PieceBorderAddsNoBlank", crlf_lines({repeat("x", 260)}), 10, false,
     repeat(crlf_lines({repeat("x", 10)}), 26), 1, 26},
    {"LineOf600ReadInThreePieces", crlf_lines({repeat("abcd ", 120)}), 10, false,
     repeat(crlf_lines({"abcd abcd "}), 60), 1, 60},
    {"SentenceEndAtPieceBorderIsWrittenOn", crlf_lines({repeat("abcd abcd ", 25) + "wxyz.more"}),
     10, false, repeat(crlf_lines({"abcd abcd "}), 25) + crlf_lines({"wxyz.", "more"}), 1, 27},
    {"WideCarryLosesNothing", crlf_lines({wide_line()}), 200, false,
     crlf_lines({wide_line().substr(0, 60), wide_line().substr(60, 170),
                 wide_line().substr(230, 200), wide_line().substr(430) + " "}),
     1, 4},
    {"HighBytesAndNulAroundACut", crlf_lines({"\xff\xa0\x80\x00 "s + repeat("\xe9", 8)}), 8, false,
     crlf_lines({"\xff\xa0\x80\x00 "s, repeat("\xe9", 8)}), 1, 2},
};

// Added empty lines count as written: three sentences with five empty lines make 8. A final
// sentence gets its empty line as well, although no text follows.
const std::vector<Case> blank_after_sentence_cases = {
    {"TwoSentencesInARunAreTwoEmptyLinesApart", crlf_lines({"First.", "Second.", "Third."}), 20,
     true, crlf_lines({"First.", "", "", "Second.", "", "", "Third.", ""}), 3, 8},
    {"BangEarnsNoEmptyLine", crlf_lines({"Wow!", "Yes!", "No."}), 20, true,
     crlf_lines({"Wow!", "", "Yes!", "", "No.", ""}), 3, 6},
    {"LongPieceRightAfterTheRunOpened", crlf_lines({"short", "a long line here"}), 10, true,
     crlf_lines({"short", "", "a long ", "line here "}), 2, 4},
    {"PieceOfExactlyWidthKeepsTheRun", crlf_lines({"a.", "xx", "abcd efghi", "b."}), 10, true,
     crlf_lines({"a.", "", "xx", "abcd ", "", "efghi b.", ""}), 4, 7},
    {"EmptyFirstLineOpensTheRun", crlf_lines({"", "x"}), 10, true, crlf_lines({"", "x"}), 2, 2},
    {"FlushedCarryOpensTheRun", crlf_lines({"one two three four five six"}), 12, true,
     crlf_lines({"one two ", "three four ", "five six ", ""}), 1, 4},
};

// What the program adds to the breaker: the files, the counters and the width of /C=0.
const std::vector<Case> file_cases = {
    {"ZeroWidthActsAsTheDefault", crlf_lines({repeat("a", 77) + " " + repeat("b", 22)}), 0, false,
     crlf_lines({repeat("a", 77) + " ", repeat("b", 22) + " "}), 1, 2},
};

// The test framework accepts only letters, digits and underscores here, and names must not repeat
// within one instantiation, so a new row needs a name of that form.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class BreakLines : public ::testing::TestWithParam<Case> {};

// Both ways of putting the carry in front give the same lines.
TEST_P(BreakLines, GivesTheExpectedLinesAndCounts) {
  const Case& c = GetParam();
  // Each join runs on the same row, and the trace tells which one failed.
  for (const testing::Join join : {testing::Join::in_place, testing::Join::copied}) {
    SCOPED_TRACE(join == testing::Join::in_place ? "carry put in place" : "carry copied");
    const testing::ReflowedText out =
        testing::reflow_text(c.input, c.width, c.blank_after_sentence, join);
    EXPECT_EQ(out.text, c.expected);
    EXPECT_EQ(out.lines_read, c.lines_read);
    EXPECT_EQ(out.lines_written, c.lines_written);
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, BreakLines, ::testing::ValuesIn(worked_examples),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Reading, BreakLines, ::testing::ValuesIn(reading_cases), case_name);
INSTANTIATE_TEST_SUITE_P(Breaking, BreakLines, ::testing::ValuesIn(breaking_cases), case_name);
INSTANTIATE_TEST_SUITE_P(BlankAfterSentence, BreakLines,
                         ::testing::ValuesIn(blank_after_sentence_cases), case_name);

// `reads` counts pieces taken from the input, not lines: a line of 600 characters is one line but
// three reads, of 255, 255 and 90.
struct ReadCase {
  std::string name;
  std::string input;
  std::uint8_t width;
  std::int64_t reads;
};

// The spinner's call comes once per read, and the flush cycles read nothing.
TEST(AfterRead, ComesOncePerRead) {
  // The widths are chosen so that some rows carry text and others do not; the carry must leave the
  // number of reads alone. The row at width 12 writes three lines from a single read.
  const ReadCase cases[] = {
      {"EmptyText", "", 78, 0},
      {"CarryFlushedAtTheEnd", "one two three four five six", 12, 1},
      {"TwoLines", crlf_lines({"ab", "cd"}), 78, 2},
      {"LineOf300InTwoPieces", crlf_lines({repeat("x", 300)}), 78, 2},
      {"LineOf600InThreePieces", crlf_lines({repeat("abcd ", 120)}), 10, 3},
      {"EmptyLinesAreReadToo", crlf_lines({"", "", ""}), 78, 3},
  };
  // The row's name is added to the message because all rows share this one expectation.
  for (const ReadCase& c : cases)
    EXPECT_EQ(testing::reflow_text(c.input, c.width, false).reads, c.reads) << c.name;
}

// Through the disk: the output file, the module's counters and the backup.
class ReflowFile : public testing::ReflowRun, public ::testing::WithParamInterface<Case> {};

TEST_P(ReflowFile, WritesTheExpectedBytesAndCounts) {
  const Case& c = GetParam();
  EXPECT_EQ(reflow(c.input, c.width, c.blank_after_sentence), c.expected);
  EXPECT_EQ(lines_read, c.lines_read);
  EXPECT_EQ(lines_written, c.lines_written);
  // A text that comes out as it went in is left as it is, with no backup.
  if (c.expected == c.input) {
    EXPECT_FALSE(folder.exists(backup_host_name("in")));
  } else {
    EXPECT_EQ(read_file(backup_host_name("in")), c.input);
  }
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, ReflowFile, ::testing::ValuesIn(worked_examples),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Reading, ReflowFile, ::testing::ValuesIn(reading_cases), case_name);
// The zero width is tested only here, through the program. The 77 letters and their blank form a
// first line of 78; the other 22 letters are carried and flushed with a joining blank.
INSTANTIATE_TEST_SUITE_P(Program, ReflowFile, ::testing::ValuesIn(file_cases), case_name);

}  // namespace
}  // namespace rewrap::reflow
