// The command line as a Linux user types it, through the real binary: names as the shell
// gives them, several files in one run, words starting with "-", files refused before the
// title page, and error lines on standard error when the output goes to a file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/asked_key.hpp"
#include "support/folder_snapshot.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

// Its first line is cut at the default width and at 60.
const std::string text =
    "A first line that is long enough to be cut at the default width of seventy-eight "
    "characters, surely.\r\nShort.\r\n";

// True only if the file now differs from the shared text and the backup holds that text byte for
// byte. The width used is not checked, so a row with /C=60 passes at another width too. Both
// exists() calls come first, so a missing file gives false before it is read.
bool reflowed(const TempDir& dir, const std::string& name, const std::string& backup) {
  return dir.exists(name) && dir.read_file(name) != text && dir.exists(backup) &&
         dir.read_file(backup) == text;
}

// Runs a command line through sh in the folder, standard output and error apart.
struct ShellRun {
  // Stays -1 when sh itself fails. No test expects that value, so such a run cannot pass for a
  // real exit status.
  int status = -1;
  std::string out;
  std::string err;
};

// The arguments go into the command unquoted, so sh splits words and expands globs, ~ and $PWD as
// at a prompt. The environment text goes ahead of the pipeline and must end its own statement with
// ";": ~ takes HOME from the shell itself, so an assignment in front of a single command would
// come too late.
ShellRun shell_run(const TempDir& dir, const std::string& arguments,
                   const std::string& folder = ".", const std::string& environment = "") {
  // Snapshots compare the test folder before and after a run; the three result files would show up
  // there as changes.
  const TempDir kept;  // outside the folder the run works in
  // printf feeds Enter and F1 to F10, so whichever key the title page asks for is among them. $?
  // after the pipeline is the status of its last command, the binary, not that of printf. Folder
  // names stand in single quotes and so must not contain one.
  const std::string command =
      "cd '" + dir.path() + "/" + folder + "' && " + environment + "printf '" +
      "\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~\\033[18~" +
      "\\033[19~\\033[20~\\033[21~' | '" + rewrap_binary() + "' " + arguments + " > '" +
      kept.path("out") + "' 2> '" + kept.path("err") + "'; echo $? > '" + kept.path("status") + "'";
  ShellRun run;
  // The final echo sets the exit status of sh, so a non-zero value here means the shell failed,
  // not the binary. The binary's own status is read from the file.
  if (std::system(command.c_str()) != 0) return run;
  run.status = std::stoi(kept.read_file("status"));
  run.out = kept.read_file("out");
  run.err = kept.read_file("err");
  return run;
}

// --- What a Linux user types ---

struct TypedCase {
  const char* name;
  std::vector<std::string> files;  // made with the text; "d/" makes a folder, "l->t" a link
  std::string folder;              // where the command runs, inside the test folder
  std::string typed;               // as typed at a shell prompt
  int status;
  std::vector<std::string> done;  // "name|backup" pairs, reflowed
  std::string said;               // a line the output holds
  // Before the run: the first file held as a run in progress holds it, or a change.
  bool hold_first = false;
  std::function<void(const TempDir&)> prepare = {};
  std::size_t width = 0;  // when set, no line of a reflowed file is longer
};

// GoogleTest prints the parameter of a failing test with this, which then shows the command as
// typed.
std::ostream& operator<<(std::ostream& out, const TypedCase& c) {
  return out << c.typed;
}

// Must stand above typed_cases, which copies it while being initialised. The LongPath name comes
// to 80 + 1 + 84 = 165 characters, with each part still below the usual limit of 255.
const std::string long_folder = std::string(80, 'd');

const std::vector<TypedCase> typed_cases = {
    {"Relative", {"docs/a.txt"}, "", "docs/a.txt", 0, {"docs/a.txt|docs/a.bak"}, ""},
    {"DotSlash", {"a.txt"}, "", "./a.txt", 0, {"a.txt|a.bak"}, ""},
    {"DotDot", {"x/a.txt", "w/"}, "w", "../x/a.txt", 0, {"x/a.txt|x/a.bak"}, ""},
    {"Absolute", {"a.txt"}, "", "\"$PWD/a.txt\" /C=60", 0, {"a.txt|a.bak"}, ""},
    {"HomeRelative", {"a.txt"}, "", "~/a.txt", 0, {"a.txt|a.bak"}, ""},
    {"BlankInside", {"my notes.txt"}, "", "'my notes.txt'", 0, {"my notes.txt|my notes.bak"}, ""},
    {"Several", {"a.txt", "b.txt"}, "", "a.txt b.txt /C=60", 0, {"a.txt|a.bak", "b.txt|b.bak"}, ""},
    {"Glob", {"a.txt", "b.txt", "c.md"}, "", "*.txt", 0, {"a.txt|a.bak", "b.txt|b.bak"}, ""},
    {"LongPath",
     {long_folder + "/" + long_folder + ".txt"},
     "",
     long_folder + "/" + long_folder + ".txt",
     0,
     {long_folder + "/" + long_folder + ".txt|" + long_folder + "/" + long_folder + ".bak"},
     ""},
    {"FolderAndC", {"sub/c.txt"}, "", "sub/c.txt /c=60", 0, {"sub/c.txt|sub/c.bak"}, ""},
    // A word after a whole switch is one more name, and the switches hold for every file.
    {"NameAfterSwitch",
     {"a.txt", "b.txt"},
     "",
     "a.txt /C=60 b.txt",
     0,
     {"a.txt|a.bak", "b.txt|b.bak"},
     "",
     false,
     {},
     60},
    {"NameAfterSwitchAcrossWords",
     {"a.txt", "b.txt", "c.txt"},
     "",
     "a.txt /c = 60 b.txt /b c.txt",
     0,
     {"a.txt|a.bak", "b.txt|b.bak", "c.txt|c.bak"},
     "",
     false,
     {},
     60},
    {"MissingAfterSwitch", {"a.txt"}, "", "a.txt /C=60 gone.txt", 1, {}, "No such file: gone.txt"},
    {"NameAfterDash",
     {"notes.txt"},
     "",
     "- /C=60 notes.txt",
     1,
     {},
     "Command error no. 4: rewrap - reads standard input and takes no name: notes.txt"},
    {"NameRightAfterDash",
     {"notes.txt"},
     "",
     "- notes.txt /b",
     1,
     {},
     "Command error no. 4: rewrap - reads standard input and takes no name: notes.txt"},
    {"MissingInAFolder", {"d/"}, "", "d/nothere.txt", 1, {}, "No such file: d/nothere.txt"},
    {"MissingFolder", {}, "", "d/nothere.txt /b", 1, {}, "No such file: d/nothere.txt"},
    {"DashW", {"a.txt"}, "", "-w 60 a.txt", 1, {}, "-w: switches are written with /"},
    {"DashH", {}, "", "-h", 1, {}, "-h: switches are written with /"},
    {"Missing", {"a.txt"}, "", "gone.txt /c=60", 1, {}, "No such file: gone.txt"},
    {"Folder", {"docs/"}, "", "docs", 1, {}, "A folder, not a file: docs"},
    {"SharedBackup",
     {"notes.txt", "notes.md"},
     "",
     "notes.txt notes.md",
     1,
     {},
     "notes.txt and notes.md would share one backup: notes.bak"},
    {"NamedTwice", {"a.txt"}, "", "a.txt ./a.txt", 1, {}, "a.txt is named twice"},
    {"HeldByAnotherRun",
     {"notes.txt"},
     "",
     "notes.txt",
     1,
     {},
     "notes.txt is being reflowed by another run",
     true},
    {"BackupIsAFolder",
     {"notes.txt", "notes.bak/"},
     "",
     "notes.txt",
     1,
     {},
     "notes.bak cannot be replaced: it is a folder"},
    {"BackupIsReadOnly",
     {"a.txt", "p.txt", "p.bak"},
     "",
     "a.txt p.txt",
     1,
     {},
     "p.bak cannot be replaced: it is read-only",
     false,
     [](const TempDir& d) { ASSERT_EQ(chmod(d.path("p.bak").c_str(), 0444), 0); }},
    {"BackupHeldByAnotherRun",
     {"notes.bak", "notes.txt"},
     "",
     "notes.txt",
     1,
     {},
     "notes.bak cannot be replaced: another run reads it as its original",
     true},
    {"DevNull", {}, "", "/dev/null", 1, {}, "/dev/null is not a regular file"},
    {"Fifo",
     {},
     "",
     "pipe.txt",
     1,
     {},
     "pipe.txt is not a regular file",
     false,
     [](const TempDir& d) { ASSERT_EQ(mkfifo(d.path("pipe.txt").c_str(), 0644), 0); }},
    // A run stopped between its renames on a file system without hard links.
    {"StoppedRunBetweenItsRenames",
     {"notes.bak", ".notes.txt.rewrap-new"},
     "",
     "notes.txt",
     1,
     {},
     "No such file: notes.txt\nA stopped run left the original in notes.bak\n"
     "and the new text in .notes.txt.rewrap-new\n"},
    // a.bak leads to a.txt, so a.txt's backup is a.txt.bak: the second file's own name.
    {"SharedFallbackBackup",
     {"a.txt", "a.bak->a.txt", "a.txt.bak"},
     "",
     "a.txt a.txt.bak",
     1,
     {},
     "a.txt and a.txt.bak would share one backup: a.txt.bak"},
};

void make_files(const TempDir& dir, const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    for (std::size_t cut = file.find('/'); cut != std::string::npos && cut + 1 < file.size();
         cut = file.find('/', cut + 1))
      if (!dir.exists(file.substr(0, cut))) dir.make_dir(file.substr(0, cut));
    if (const std::size_t arrow = file.find("->"); arrow != std::string::npos)
      EXPECT_EQ(symlink(file.substr(arrow + 2).c_str(), dir.path(file.substr(0, arrow)).c_str()),
                0);
    else if (file.back() == '/')
      dir.make_dir(file.substr(0, file.size() - 1));
    else
      dir.write_file(file, text);
  }
}

class Typed : public ::testing::TestWithParam<TypedCase> {};

TEST_P(Typed, DoesWhatALinuxUserExpects) {
  const TypedCase& c = GetParam();
  TempDir dir;
  make_files(dir, c.files);
  if (c.prepare) c.prepare(dir);
  // A run in progress holds its input, which is also the original it reads.
  const int held = c.hold_first ? open(dir.path(c.files.front()).c_str(), O_RDONLY) : -1;
  if (c.hold_first) {
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  const FolderSnapshot before = snapshot_of(dir.path());
  // HOME is the test folder, for ~/.
  const ShellRun run = shell_run(dir, c.typed, c.folder.empty() ? "." : c.folder,
                                 "export HOME='" + dir.path() + "'; ");
  if (held >= 0) close(held);
  EXPECT_EQ(run.status, c.status) << run.out;
  // The filter's standard output is the text alone: its reports go to standard error.
  const bool filter = c.typed.rfind("- ", 0) == 0;
  if (filter) {
    EXPECT_EQ(run.out, "");
  } else if (!c.said.empty()) {
    EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
  }
  if (c.status != 0) {
    EXPECT_TRUE(snapshot_of(dir.path()) == before) << differences(before, snapshot_of(dir.path()));
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("Press"), std::string::npos) << "refused after the page: " << run.out;
  }
  for (const std::string& pair : c.done) {
    const std::size_t blank = pair.find('|');
    EXPECT_TRUE(reflowed(dir, pair.substr(0, blank), pair.substr(blank + 1))) << pair;
    if (c.width == 0 || !dir.exists(pair.substr(0, blank))) continue;
    std::istringstream lines(dir.read_file(pair.substr(0, blank)));
    for (std::string line; std::getline(lines, line);)
      EXPECT_LE(line.size(), c.width + 1) << pair << ": " << line;  // the CR counts one
  }
  if (c.name == std::string("Glob")) {
    EXPECT_EQ(dir.read_file("c.md"), text);
  }
}

INSTANTIATE_TEST_SUITE_P(CommandLine, Typed, ::testing::ValuesIn(typed_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Several files ---

TEST(SeveralFiles, AMissingOneIsRefusedBeforeThePage) {
  TempDir dir;
  dir.write_file("a.txt", text);
  dir.write_file("c.txt", text);
  const FolderSnapshot before = snapshot_of(dir.path());
  // The missing name stands between two good ones: a.txt unchanged shows that all names are
  // checked before the first file is reflowed.
  const RunResult run = run_rewrap(dir.path(), {"a.txt", "gone.txt", "c.txt"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("No such file: gone.txt\n"), std::string::npos) << run.output;
  EXPECT_TRUE(snapshot_of(dir.path()) == before) << differences(before, snapshot_of(dir.path()));
}

// What changes while the page waits can only fail during the run: an old backup that
// became a folder stops the second file with its runtime error.
TEST(SeveralFiles, AFailureInTheSecondLeavesTheFirstDoneAndTheThirdUntouched) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write_file(name, text);
  const TempDir kept;  // outside the folder the run works in
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' a.txt b.txt c.txt /C=60 > '" +
                                   kept.path("out") + "' 2> '" + kept.path("err") + "'");
  ASSERT_TRUE(tmux.wait_for_text("Press")) << tmux.screen();
  const std::optional<int> key = asked_key(tmux.screen());
  ASSERT_TRUE(key.has_value()) << tmux.screen();
  dir.make_dir("b.bak");
  tmux.send_keys({key_name(*key)});
  EXPECT_EQ(tmux.wait_for_exit(), 5) << tmux.screen();
  EXPECT_TRUE(reflowed(dir, "a.txt", "a.bak"));
  EXPECT_EQ(dir.read_file("b.txt"), text);
  EXPECT_EQ(dir.read_file("c.txt"), text);
  EXPECT_FALSE(dir.exists("c.bak"));
  const std::string end = "Done: a.txt\nStopped at: b.txt\nNot touched: c.txt\n";
  const std::string out = kept.read_file("out");
  const std::string err = kept.read_file("err");
  EXPECT_NE(out.find(end), std::string::npos) << out;
  // Standard error gets the report too, the output being a file.
  EXPECT_EQ(err.rfind("Runtime error 5 at ", 0), 0u) << err;
  EXPECT_NE(err.find(end), std::string::npos) << err;
}

TEST(SeveralFiles, OneTitlePageForAllInATerminal) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.write_file(name, text);
  TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' *.txt /C=60");
  // Waits for both the frame's corner at the top left and the prompt, so that the key is not
  // looked for on a half-drawn screen.
  const auto page = [](const std::string& screen) {
    return screen.rfind("╔", 0) == 0 && screen.find("Press") != std::string::npos;
  };
  ASSERT_TRUE(tmux.wait_for(page)) << tmux.screen();
  const std::vector<std::string> rows = tmux.rows();
  std::string key;
  // The prompt is expected in the 24th row. The blank after the name keeps "Press F1 " from
  // matching "Press F10 ".
  for (const char* name : {"Enter", "F10", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9"})
    if (rows.size() > 23 && rows[23].find(std::string("Press ") + name + " ") != std::string::npos)
      key = name;
  ASSERT_FALSE(key.empty()) << tmux.screen();
  // Just one key is sent for three files: a second title page would wait for a key that never
  // comes, and the run would not end with 0.
  tmux.send_keys({key});
  ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
  for (const char* name : {"a", "b", "c"})
    EXPECT_TRUE(reflowed(dir, std::string(name) + ".txt", std::string(name) + ".bak")) << name;
  const std::string screen = tmux.screen();
  for (const char* backup : {"a.bak", "b.bak", "c.bak"})
    EXPECT_NE(screen.find(std::string("saved as ") + backup), std::string::npos) << screen;
}

// --- Standard error ---

TEST(ErrorOutput, ErrorLinesReachTheUserWhenTheOutputIsRedirected) {
  TempDir dir;
  dir.write_file("a.txt", text);
  const ShellRun missing = shell_run(dir, "missing.txt");
  EXPECT_EQ(missing.status, 1);
  // Compared whole, not searched: standard error must hold this line and nothing else.
  EXPECT_EQ(missing.err, "No such file: missing.txt\n");
  EXPECT_NE(missing.out.find("No such file: missing.txt\n"), std::string::npos) << missing.out;
  const ShellRun faulty = shell_run(dir, "a.txt /x");
  EXPECT_EQ(faulty.status, 1);
  EXPECT_EQ(faulty.err, "Command error no. 4: faulty switch.\n");
  const ShellRun help = shell_run(dir, "/?");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Output and error into one file: each line once.
  const RunResult together = run_rewrap(dir.path(), {"missing.txt"});
  const std::string line = "No such file: missing.txt";
  // A second search starts one character past the first hit, so any repeat of the line fails the
  // test.
  const std::size_t first = together.output.find(line);
  ASSERT_NE(first, std::string::npos) << together.output;
  EXPECT_EQ(together.output.find(line, first + 1), std::string::npos) << together.output;
}

// An error line reads the same on both streams: a text's padding blanks go on neither.
TEST(ErrorOutput, AnErrorLineReadsTheSameOnBothStreams) {
  TempDir dir;
  const ShellRun run = shell_run(dir, "");
  EXPECT_EQ(run.status, 1);
  const std::string line = "Command error no. 1: no file name was given.\n";
  EXPECT_EQ(run.err, line);
  EXPECT_NE(run.out.find("\n" + line), std::string::npos) << run.out;
}

TEST(ErrorOutput, ControlBytesOfANameDoNotReachTheTerminal) {
  TempDir dir;
  // The inner printf puts a real escape byte into the name, and the double quotes keep it one
  // word. Printed raw, ESC [2J would clear the screen; the report must show "?" for that byte and
  // leave the printable "[2J" as it is.
  const ShellRun run = shell_run(dir, "\"$(printf 'gone\\033[2J.txt')\"");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "No such file: gone?[2J.txt\n");
}

}  // namespace
}  // namespace rewrap::testing
