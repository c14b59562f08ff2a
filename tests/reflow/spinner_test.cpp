#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "reflow/backup.hpp"
#include "reflow/reflow.hpp"
#include "reflow/spinner.hpp"
#include "reflow_run.hpp"
#include "screen/exits.hpp"
#include "support/folder_snapshot.hpp"

namespace rewrap::reflow {
namespace {

using namespace messages;
using testing::crlf_lines;

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Nothing stands between the two messages, so a comparison with this text fails if a spinner
// character is left over.
std::string processing_line() {
  return MSG_PROCESSING.str() + MSG_DONE.str();
}

class Spinner : public testing::ReflowRun {
 protected:
  // cell_char counts columns and rows from 0, the cursor and spinner_column from 1. The row is the
  // cursor's, so the cursor must still be on the processing line.
  std::uint8_t spinner_cell() const {
    return platform::cell_char(static_cast<std::uint8_t>(spinner_column - 1),
                               static_cast<std::uint8_t>(platform::where_y() - 1));
  }
};

TEST_F(Spinner, DrawsEveryTenthLineAndStepsThroughItsFourCharacters) {
  struct Step {
    std::int64_t line;
    std::uint8_t drawn;  // 32: the cell stays blank
  };
  // The first drawing call of a run only moves the cursor.
  const Step steps[] = {{10, ' '}, {20, '\\'}, {30, 179}, {40, '/'}, {50, 196}, {60, '\\'}};
  show_processing_line();
  const std::uint16_t column = spinner_column;
  std::int64_t line = 0;
  for (const Step& step : steps) {
    // Also calls the spinner for the lines between two steps, and leaves `line` at the step's own
    // number.
    for (++line; line < step.line; ++line) {
      lines_read = line;
      advance_spinner();
    }
    // Parking the cursor at column 1 makes a move visible: a call that only positions it ends at
    // the spinner's column, one that draws ends one further.
    platform::goto_xy(1, platform::where_y());
    lines_read = line;
    advance_spinner();
    EXPECT_EQ(spinner_cell(), step.drawn) << "line " << line;
    EXPECT_EQ(platform::where_x(), step.drawn == ' ' ? column : column + 1) << "line " << line;
  }
  EXPECT_EQ(spinner_column, column);
}

TEST_F(Spinner, BetweenTheTenthLinesTheConsoleIsLeftAlone) {
  show_processing_line();
  lines_read = 10;
  advance_spinner();
  platform::goto_xy(1, platform::where_y());
  for (std::int64_t line = 11; line < 20; ++line) {
    lines_read = line;
    advance_spinner();
    EXPECT_EQ(platform::where_x(), 1) << "line " << line;
  }
}

TEST_F(Spinner, TwentyFiveLinesPauseOnEveryReadAndDrawTwice) {
  console->delays.clear();
  reflow(numbered_lines(25), 78, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(25, 1));
  EXPECT_EQ(spinner_phase, 2);
}

TEST_F(Spinner, PausesOnlyWhileFewerThanAThousandLinesHaveBeenRead) {
  console->delays.clear();
  reflow(numbered_lines(1005), 78, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(999, 1));
}

TEST_F(Spinner, ALineWithoutEndPausesOnlyOnItsFirstThousandReads) {
  // 10 MB in pieces of 255 characters are about 41,000 reads.
  console->delays.clear();
  // The line count never gets near a thousand here, so only the count of pauses can end them.
  reflow(std::string(10'000'000, 'x'), 78, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(1000, 1));
}

TEST_F(Spinner, ManyLongLinesPauseAThousandTimesInAll) {
  console->delays.clear();
  std::string text;
  // Each line takes three reads, 1800 in all, yet only 600 lines are read: again the count of
  // pauses sets the limit.
  for (int i = 0; i < 600; ++i) text += std::string(600, 'y') + "\r\n";
  reflow(text, 78, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(1000, 1));
}

TEST_F(Spinner, AFirstLineLongerThanAPieceMakesTheFirstCallADrawingCall) {
  console->delays.clear();
  reflow(crlf_lines({std::string(300, 'x')}), 78, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(2, 1));
  // At the first read the line has not ended, so lines_read is still 0, a multiple of ten, and the
  // call counts as a drawing call. The second read sees 1.
  EXPECT_EQ(spinner_phase, 1);
}

TEST_F(Spinner, TheFlushCycleReadsNothingAndLeavesTheSpinnerAlone) {
  console->delays.clear();
  reflow("one two three four five six", 12, false);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>(1, 1));
  EXPECT_EQ(lines_written, 3);
}

TEST_F(Spinner, TheDoneMarkCoversTheSpinner) {
  reflow(numbered_lines(25), 78, false);
  const std::vector<std::string> lines = console->lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], processing_line());
}

using Summary = testing::ReflowRun;

// The names are the files' own spellings, as the folder shows them, not as typed.
TEST_F(Summary, NamesBothFilesAndGivesTheCounts) {
  // At width 12 the carried "five six " and "seven" make 14 characters, so they are cut apart and
  // four lines are written.
  reflow(crlf_lines({"one two three four five six", "seven"}), 12, false, "Letter.txt",
         "LETTER.TXT");
  const std::string backup = backup_host_name("Letter");
  const std::vector<std::string> expected = {
      processing_line(),
      MSG_SUMMARY_1.str() + "Letter.txt" + MSG_SUMMARY_2.str() + backup,
      " 2" + MSG_SUMMARY_3.str() + backup,
      " 4" + MSG_SUMMARY_4.str() + "Letter.txt",
      " ",
      "",
  };
  EXPECT_EQ(console->lines(), expected);
}

// A replaced old backup is said, in the summary's colour (with none, nothing is said:
// the exact lines above).
TEST_F(Summary, SaysWhichOldBackupItReplaced) {
  write_file("in.bak", "an earlier original\r\n");
  reflow(crlf_lines({"some text"}), 5, false);
  const std::vector<std::string> lines = console->lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[4], MSG_SUMMARY_REPLACED_1.str() + "in.bak" + MSG_SUMMARY_REPLACED_2.str());
  const int said_row = platform::where_y() - 1;
  for (int x = 1; x <= 3; ++x) EXPECT_EQ(attr_at(x, said_row), 0x0A) << x;
  EXPECT_EQ(read_file("in.bak"), crlf_lines({"some text"}));
}

// A text that comes out as it went in changes nothing: no backup, the old one kept,
// the file itself untouched, down to its inode and times; the summary says so alone.
TEST_F(Summary, ATextThatAlreadyFitsChangesNothing) {
  for (const std::string& text : {std::string(), crlf_lines({"text", "", "more text"})}) {
    SCOPED_TRACE(text.empty() ? "empty" : "short lines");
    console = std::make_unique<platform::TestConsole>();
    platform::use_device(*console);
    write_file("in.txt", text);
    write_file("in.bak", "an earlier original\r\n");
    struct stat before {};
    ASSERT_EQ(stat(folder.path("in.txt").c_str(), &before), 0);
    EXPECT_FALSE(run("IN.TXT").has_value());
    EXPECT_EQ(read_file("in.txt"), text);
    struct stat after {};
    ASSERT_EQ(stat(folder.path("in.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(read_file("in.bak"), "an earlier original\r\n");
    const std::vector<std::string> lines = console->lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], processing_line());
    EXPECT_EQ(lines[1], " in.txt" + MSG_ALREADY_FITS.str());
    EXPECT_EQ(testing::snapshot_of(folder.path()).size(), 2u) << "no hidden name is left";
  }
}

TEST_F(Summary, IsLightGreenAndEndsOnTheFinalBlankInTheSavedAttribute) {
  screen::saved_text_attr = 0x1E;
  platform::text_attr = 0x07;
  reflow(crlf_lines({"some text"}), 5, false);
  const int blank_row = platform::where_y();
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(row_text(blank_row, 1, 2), "  ");
  EXPECT_EQ(attr_at(1, blank_row), 0x1E);
  for (int row = blank_row - 3; row < blank_row; ++row) EXPECT_EQ(attr_at(1, row), 0x0A) << row;
  EXPECT_EQ(platform::text_attr, 0x1E);
}

}  // namespace
}  // namespace rewrap::reflow
