// The filter mode through the real binary: `rewrap -` reads standard input and writes
// the reflowed text to standard output, the very bytes the in-place mode writes into the
// file; nothing else on standard output, nothing touched on disk, errors on standard
// error, a closed pipe and a full device.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

struct BashRun {
  std::vector<int> statuses;  // of the last pipeline, stage by stage
  std::string out;            // what the command sent to $OUT
  std::string err;            // and to $ERR
};

// Runs `command` through bash in the folder, with $REWRAP the binary under test and
// $OUT and $ERR two files outside the folder for the command to send its output to.
BashRun run_bash(const TempDir& dir, const std::string& command) {
  const TempDir kept;
  kept.write_file("out", "");
  kept.write_file("err", "");
  kept.write_file("script", "cd '" + dir.path() + "' || exit 99\nREWRAP='" + rewrap_binary() +
                                "'\nOUT='" + kept.path("out") + "'\nERR='" + kept.path("err") +
                                "'\n" + command + "\necho \"${PIPESTATUS[*]}\" > '" +
                                kept.path("status") + "'\n");
  BashRun run;
  if (std::system(("bash '" + kept.path("script") + "'").c_str()) != 0) return run;
  std::istringstream statuses(kept.read_file("status"));
  for (int status; statuses >> status;) run.statuses.push_back(status);
  run.out = kept.read_file("out");
  run.err = kept.read_file("err");
  return run;
}

std::string sample_text() {
  std::ifstream in(std::string(REWRAP_SOURCE_DIR) + "/samples/harbour.txt", std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string with_lf_ends(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

// The switch words quoted for bash.
std::string quoted_words(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += " '" + word + "'";
  return line;
}

// What the in-place mode writes into a file of this text with these switches.
std::string reflowed_in_place(const std::string& text, const std::vector<std::string>& switches) {
  const TempDir dir;
  dir.write_file("t.txt", text);
  std::vector<std::string> arguments{"t.txt"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  const RunResult run = run_rewrap(dir.path(), arguments);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return dir.read_file("t.txt");
}

const std::string example =
    "The quick brown fox jumps over the lazy dog\r\nand runs away.\r\n\r\nShort line.\r\n"
    "A much longer line that goes on and on.\r\n";

struct SameCase {
  const char* name;
  std::string text;
  std::vector<std::string> switches;
};

std::ostream& operator<<(std::ostream& out, const SameCase& c) {
  return out << c.name;
}

const std::vector<SameCase> same_cases = {
    {"Example", example, {"/C=20"}},
    {"ExampleWithB", example, {"/C=20", "/B"}},
    {"Sample", sample_text(), {}},
    {"SampleAt40", sample_text(), {"/c=40"}},
    {"SampleAt1WithB", sample_text(), {"/C=1", "/b"}},
    {"SampleAt255", sample_text(), {"/C=255"}},
    {"SampleLfAsUnixText", with_lf_ends(sample_text()), {"/U", "/C=30"}},
    {"LfTextReadAsDosText", "a b c d e f\ng h i\n", {"/C=4"}},
    {"Utf8AsUnixText",
     "ääääääääää\nwide 漢字漢字漢字 text\ne\u0301e\u0301e\u0301\n",
     {"/u", "/C=7"}},
    {"CtrlZEndsTheText", "abc def ghi\r\nx\x1ay z\r\n", {"/C=5"}},
    {"LoneCrEndsALine", "one two three\rfour five six\r", {"/C=6"}},
    {"NoLastLineEnd", "one two three four five", {"/C=8"}},
    {"LongWordAndLongLine", std::string(600, 'x') + "\r\n" + std::string(300, 'y') + " z\r\n", {}},
    {"Empty", "", {}},
    {"EmptyAsUnixText", "", {"/U"}},
};

class SameBytes : public ::testing::TestWithParam<SameCase> {};

TEST_P(SameBytes, AsTheInPlaceModeWritesIntoTheFile) {
  const SameCase& c = GetParam();
  const std::string expected = reflowed_in_place(c.text, c.switches);
  TempDir dir;
  dir.write_file("in", c.text);
  const FolderSnapshot before = snapshot_of(dir.path());
  const BashRun run = run_bash(
      dir, "cat in | \"$REWRAP\" -" + quoted_words(c.switches) + " > \"$OUT\" 2> \"$ERR\"");
  EXPECT_EQ(run.statuses, (std::vector<int>{0, 0})) << run.err;
  EXPECT_TRUE(same_bytes(run.out, expected));
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(snapshot_of(dir.path()) == before) << differences(before, snapshot_of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Filter, SameBytes, ::testing::ValuesIn(same_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Several MiB, lines of every length, far past the first block and the buffers.
std::string large_text(const std::string& line_end) {
  const std::string words = with_lf_ends(sample_text());
  std::string text;
  std::size_t at = 0;
  for (std::size_t n = 0; text.size() < 6 * 1024 * 1024; ++n) {
    const std::size_t length = (n * 37) % 700;
    if (at + length > words.size()) at = 0;
    std::string line = words.substr(at, length);
    for (char& c : line)
      if (c == '\n') c = ' ';
    text += line + line_end;
    at += length;
  }
  return text;
}

TEST(Filter, TextsOfSeveralMegabytesThroughAPipeOrFromAFile) {
  for (const auto& [line_end, switches] :
       {std::pair<std::string, std::vector<std::string>>{"\r\n", {"/C=60"}},
        std::pair<std::string, std::vector<std::string>>{"\n", {"/U", "/B"}}}) {
    SCOPED_TRACE(quoted_words(switches));
    const std::string text = large_text(line_end);
    const std::string expected = reflowed_in_place(text, switches);
    TempDir dir;
    dir.write_file("in", text);
    for (const char* input : {"cat in | \"$REWRAP\" -", "\"$REWRAP\" - < in"}) {
      SCOPED_TRACE(input);
      const BashRun run =
          run_bash(dir, std::string(input) + quoted_words(switches) + " > \"$OUT\" 2> \"$ERR\"");
      EXPECT_EQ(run.statuses.back(), 0) << run.err;
      EXPECT_TRUE(same_bytes(run.out, expected));
      EXPECT_EQ(run.err, "");
    }
  }
}

// However the input arrives, the same bytes come out: from a file, through a pipe, in
// reads of one byte and of 64 KiB; the first block that decides the kind is read whole.
TEST(Filter, GivesTheSameBytesForAFileAPipeAndReadsOfAnySize) {
  std::string late_utf8;
  while (late_utf8.size() < 70 * 1024) late_utf8 += "plain words for a while and more\n";
  late_utf8 += "漢字漢字漢字漢字漢字 ä ö ü e\u0301 漢字漢字漢字\n";
  const std::string tab_runs = std::string(251, 'a') + " b" + std::string(1600, '\t') + "c\n";
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {std::string(300, 'x') + " a long first line\r\nthat ends in CR LF\r\n", {"/U", "/C=40"}},
      {late_utf8, {"/C=9"}},
      {tab_runs, {"/C=252"}},
      {example, {"/C=20", "/B"}},
      {"one long line without an end", {"/C=8"}},
      {"padded at its end\x1a\n\n\n", {"/C=7"}},
  };
  for (const auto& [text, switches] : cases) {
    SCOPED_TRACE(text.substr(0, 40) + quoted_words(switches));
    TempDir dir;
    dir.write_file("in", text);
    const std::string expected = reflowed_in_place(text, switches);
    for (const char* input : {"\"$REWRAP\" - < in", "cat in | \"$REWRAP\" -",
                              "dd if=in bs=1 status=none | \"$REWRAP\" -",
                              "dd if=in bs=64k status=none | \"$REWRAP\" -"}) {
      SCOPED_TRACE(input);
      const BashRun run =
          run_bash(dir, std::string(input) + quoted_words(switches) + " > \"$OUT\" 2> \"$ERR\"");
      EXPECT_EQ(run.statuses.back(), 0) << run.err;
      EXPECT_TRUE(same_bytes(run.out, expected));
    }
  }
}

// The reader has gone: the run ends by SIGPIPE, as a filter does, and says nothing.
TEST(Filter, ClosedPipeEndsTheRunQuietlyBySigpipe) {
  TempDir dir;
  dir.write_file("in", large_text("\r\n"));
  for (const char* before : {"", "trap '' PIPE; "}) {
    SCOPED_TRACE(before);
    const BashRun run = run_bash(dir, std::string(before) +
                                          "\"$REWRAP\" - /C=20 < in 2> \"$ERR\" | head -c 100 "
                                          "> \"$OUT\"");
    EXPECT_EQ(run.statuses, (std::vector<int>{141, 0}));
    EXPECT_EQ(run.out.size(), 100u);
    EXPECT_EQ(run.err, "");
  }
}

struct ErrorCase {
  const char* name;
  std::string command;  // after "$REWRAP"
  int status;
  std::string said;  // on standard error
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
  return out << c.command;
}

const std::vector<ErrorCase> error_cases = {
    {"FullDevice", " - < in > /dev/full", 101, "Runtime error 101 at "},
    {"OutputClosed", " - < in >&-", 6, "Runtime error 6 at open_write."},
    {"InputIsAFolder", " - < . > \"$OUT\"", 5, "Runtime error 5 at read_chunk."},
    {"UnknownSwitch", " - /x < in > \"$OUT\"", 1, "Command error no. 4: faulty switch."},
    {"WidthWithoutValue", " - /c < in > \"$OUT\"", 1, "The /C switch needs = and a width"},
    {"NameAfterTheDash", " - a.txt < in > \"$OUT\"", 1,
     "Command error no. 4: rewrap - reads standard input and takes no name: a.txt"},
    {"DashWord", " - -w 60 < in > \"$OUT\"", 1, "-w: switches are written with /"},
    {"Help", " - '/?' < in > \"$OUT\"", 0, "Usage: rewrap"},
};

class FilterErrors : public ::testing::TestWithParam<ErrorCase> {};

// Errors and the help go to standard error with their texts and statuses; standard
// output stays empty and nothing on disk changes.
TEST_P(FilterErrors, GoToStandardError) {
  const ErrorCase& c = GetParam();
  TempDir dir;
  dir.write_file("in", example);
  dir.write_file("a.txt", example);
  const FolderSnapshot before = snapshot_of(dir.path());
  const BashRun run = run_bash(dir, "\"$REWRAP\"" + c.command + " 2> \"$ERR\"");
  EXPECT_EQ(run.statuses, std::vector<int>{c.status}) << run.err;
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(snapshot_of(dir.path()) == before) << differences(before, snapshot_of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Filter, FilterErrors, ::testing::ValuesIn(error_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file named "-" is no name for the filter's dash: it stays as it is.
TEST(Filter, FileNamedDashIsLeftAlone) {
  TempDir dir;
  dir.write_file("-", example);
  const BashRun run = run_bash(dir, "printf 'one two three\\r\\n' | \"$REWRAP\" - /C=4 > \"$OUT\"");
  EXPECT_EQ(run.statuses, (std::vector<int>{0, 0}));
  EXPECT_EQ(run.out, reflowed_in_place("one two three\r\n", {"/C=4"}));
  EXPECT_EQ(dir.read_file("-"), example);
  EXPECT_FALSE(dir.exists("-.bak"));
}

// Typed at a terminal: the terminal keeps its modes (the typed lines echo, a line is
// sent at Enter) and shows no page; the reflowed text comes once the input ends.
TEST(Filter, TypedAtATerminalLeavesItsModesAlone) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  TempDir dir;
  TmuxSession tmux(dir.path(), "stty -a > modes-before; '" + rewrap_binary() + "' - /C=10 /U");
  tmux.send_keys({"one two three four five", "Enter"});
  ASSERT_TRUE(tmux.wait_for_text("one two three four five")) << tmux.screen();
  tmux.send_keys({"C-d"});
  EXPECT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  // The lines as the terminal shows them, without their trailing blanks.
  std::string shown;
  std::istringstream lines(reflowed_in_place("one two three four five\n", {"/C=10", "/U"}));
  for (std::string line; std::getline(lines, line);)
    shown += "\n" + line.substr(0, line.find_last_not_of(' ') + 1);
  const std::string screen = tmux.screen();
  EXPECT_NE(screen.find("one two three four five" + shown + "\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("rewrap"), std::string::npos) << screen;  // no banner
  EXPECT_EQ(tmux.stty_after(), dir.read_file("modes-before"));
  EXPECT_EQ(tmux.tmux("display-message -p -t " + tmux.name() + " '#{alternate_on}'"), "0\n");
}

}  // namespace
}  // namespace rewrap::testing
