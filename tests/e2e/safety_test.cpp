// The user's files through the real binary: which file a name means, which kinds of file
// are reflowed, two runs at once, and every way a run can fail. After each run the folder
// holds exactly what it held before, or the run completed: the input's name holds the new
// text, the backup the original, and nothing else changed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/polling.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

// Its first line is cut at the default width, so the new text differs from it.
const std::string original =
    "A first line that is long enough to be cut at the default width of seventy-eight "
    "characters, surely.\r\nShort.\r\n";
// Differs from the original text, so a run that takes the wrong file shows up as a changed entry
// or a wrong backup.
const std::string other_text = "Another user's text, which must stay as it is.\r\n";

::testing::AssertionResult is_reflowed(const std::string& snapshot_entry) {
  // A snapshot entry opens with the kind of the file. A link, a fifo or a socket under the input's
  // name fails here, before its entry is read as text.
  if (snapshot_entry.rfind("file ", 0) != 0)
    return ::testing::AssertionFailure() << "not a file: " << snapshot_entry.substr(0, 40);
  // Skips the five characters of "file ", so what remains is the file's text.
  const std::string text = snapshot_entry.substr(5);
  if (text == original) return ::testing::AssertionFailure() << "still the original";
  std::istringstream lines(text);
  // getline splits at the LF and leaves the CR on the line. A full line of 78 characters therefore
  // measures 79, and 80 is the first size that fails. The limit is the default width, so a run
  // with a smaller /c passes too.
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 79) return ::testing::AssertionFailure() << "a line too long: " << line;
  return ::testing::AssertionSuccess();
}

// The run completed on `input`: it holds the new text, `backup` what it held, and
// nothing else in the folder changed.
void expect_completed(const FolderSnapshot& before, const FolderSnapshot& after,
                      const std::string& input, const std::string& backup) {
  // These three checks guard the at() calls below, which throw on a missing name. A failed ASSERT
  // returns from this helper and not from the test that called it.
  ASSERT_TRUE(before.count(input)) << input;
  ASSERT_TRUE(after.count(input)) << input << " is gone";
  ASSERT_TRUE(after.count(backup)) << "no backup " << backup << "\n" << differences(before, after);
  EXPECT_TRUE(is_reflowed(after.at(input))) << input;
  // Whole entries are compared, kind included. If the input was a link, its backup must be that
  // same link and not a copy of the text behind it.
  EXPECT_EQ(after.at(backup), before.at(input)) << backup;
  // The two names that may change are erased from copies, and the rest must be equal. Erasing a
  // name that is absent does nothing, so it makes no difference whether a backup existed before
  // the run.
  FolderSnapshot rest_before = before, rest_after = after;
  for (const std::string& name : {input, backup}) {
    rest_before.erase(name);
    rest_after.erase(name);
  }
  EXPECT_TRUE(rest_after == rest_before) << differences(rest_before, rest_after);
}

void expect_untouched(const FolderSnapshot& before, const FolderSnapshot& after) {
  EXPECT_TRUE(after == before) << differences(before, after);
}

// --- Which file a name means ---

struct NameCase {
  // Becomes part of the gtest test name, so it must be unique in the table and hold just letters,
  // digits and underscores.
  const char* name;
  // Name and text of each file put in the folder before the run.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> arguments;
  int exit_code;
  std::string input;   // the file reflowed; empty when the run must touch nothing
  std::string backup;  // the backup it gets
};

// gtest prints a parameter through this operator when a case fails; without it the struct would
// appear as raw bytes.
std::ostream& operator<<(std::ostream& out, const NameCase& c) {
  return out << c.name;
}

// Defined above the table because globals of one source file are initialised in order, and the
// table copies it. As one word of 130 blanks between "w.txt" and "/C=20" it brings the command
// line to at least 140 characters.
const std::string long_blanks(130, ' ');

// The rows fix the order of the lookup: the spelling as typed, then all upper case, then a match
// that ignores case if it is the sole one. "notes.TXT" thus means NOTES.TXT although Notes.txt is
// there too, while two inexact matches end in exit code 1. They also fix the backup's name: the
// last extension is replaced, chapter.2.txt giving chapter.2.bak, and README gets .BAK in
// capitals. Twins such as README and readme need a file system that tells case apart.
const std::vector<NameCase> name_cases = {
    {"CaseTwinIsNotTheOutput",
     {{"README", original}, {"readme", other_text}},
     {"README"},
     0,
     "README",
     "README.BAK"},
    {"TypedSpellingComesFirst",
     {{"notes.txt", original}, {"NOTES.TXT", other_text}},
     {"notes.txt"},
     0,
     "notes.txt",
     "notes.bak"},
    {"UpperCasedSpellingComesNext",
     {{"NOTES.TXT", original}, {"Notes.txt", other_text}},
     {"notes.TXT"},
     0,
     "NOTES.TXT",
     "NOTES.BAK"},
    {"OneCaseMatchIsFound", {{"Notes.Txt", original}}, {"notes.txt"}, 0, "Notes.Txt", "Notes.bak"},
    {"SeveralCaseMatchesAreNoMatch",
     {{"Notes.txt", original}, {"notes.TXT", other_text}},
     {"NOTES.txt"},
     1,
     "",
     ""},
    {"OldBackupOfAnotherSpellingStays",
     {{"notes.txt", original}, {"NOTES.BAK", other_text}},
     {"notes.txt"},
     0,
     "notes.txt",
     "notes.bak"},
    {"MultiDotNamesKeepTheirOwnBackups",
     {{"chapter.1.txt", other_text}, {"chapter.1.bak", other_text}, {"chapter.2.txt", original}},
     {"chapter.2.txt"},
     0,
     "chapter.2.txt",
     "chapter.2.bak"},
    {"DotFileKeepsItsName", {{".profile", original}}, {".profile"}, 0, ".profile", ".profile.bak"},
    {"BlankInsideOneWordIsPartOfTheName",
     {{"my notes.txt", original}, {"mynotes.txt", other_text}},
     {"my notes.txt"},
     0,
     "my notes.txt",
     "my notes.bak"},
    {"BlankInsideAMissingNameNamesNoOtherFile",
     {{"mynotes.txt", other_text}},
     {"my notes.txt"},
     1,
     "",
     ""},
    {"NameInTwoWordsIsJoined",
     {{"mynotes.txt", original}},
     {"my", "notes.txt"},
     0,
     "mynotes.txt",
     "mynotes.bak"},
    {"SwitchWithBlanksInOneWordStays",
     {{"notes.txt", original}},
     {"notes.txt", "/C = 60"},
     0,
     "notes.txt",
     "notes.bak"},
    {"CommandLineLongerThanTheTailIsRefused",
     {{"w.txt", original}},
     {"w.txt", long_blanks, "/C=20"},
     1,
     "",
     ""},
};

class Names : public ::testing::TestWithParam<NameCase> {};

TEST_P(Names, TheRunTouchesOnlyTheNamedFileAndItsBackup) {
  const NameCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, text] : c.files) dir.write_file(name, text);
  // Taken after the row's files are written and before the run, so every difference found later
  // comes from the run.
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), c.arguments);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  const FolderSnapshot after = snapshot_of(dir.path());
  // An empty input name marks a row whose run must fail without changing the folder; there is no
  // backup to look for then.
  if (c.input.empty()) return expect_untouched(before, after);
  expect_completed(before, after, c.input, c.backup);
  EXPECT_NE(run.output.find(c.backup), std::string::npos) << "the summary names " << c.backup;
}

// The last argument names each test after its row instead of a number, so a failure or a filter
// points at the row.
INSTANTIATE_TEST_SUITE_P(Safety, Names, ::testing::ValuesIn(name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Names of the run's own that another entry holds ---

struct InTheWayCase {
  const char* name;
  std::vector<std::string> folders;  // entries that are no leftover of a run
  bool old_backup;
  std::string line;
  int exit_code = 5;  // 1: the first look finds it, and the run is refused before the page
};

std::ostream& operator<<(std::ostream& out, const InTheWayCase& c) {
  return out << c.name;
}

const std::vector<InTheWayCase> in_the_way_cases = {
    {"NewTextName", {".notes.txt.rewrap-new"}, false, "In the way: .notes.txt.rewrap-new\n"},
    {"SetAsideName", {".notes.bak.rewrap-old"}, true, "In the way: .notes.bak.rewrap-old\n"},
    {"BackupName", {"notes.bak"}, false, "notes.bak cannot be replaced: it is a folder\n", 1},
};

class InTheWay : public ::testing::TestWithParam<InTheWayCase> {};

TEST_P(InTheWay, AnEntryThatBlocksTheRunIsNamedAndNothingChanges) {
  const InTheWayCase& c = GetParam();
  TempDir dir;
  dir.write_file("notes.txt", original);
  if (c.old_backup) dir.write_file("notes.bak", other_text);
  for (const std::string& folder : c.folders) dir.make_dir(folder);
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
  expect_untouched(before, snapshot_of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Safety, InTheWay, ::testing::ValuesIn(in_the_way_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Kinds of file ---

bool as_root() {
  // The effective user id is what decides about chown and mknod. Mounting can fail even for id 0,
  // in a container for example, so the disk tests check the mount itself instead.
  return geteuid() == 0;
}

// Binding is what creates the socket's entry in the folder.
void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // string::copy writes no terminator. The zeroed address supplies it, and the -1 keeps its last
  // byte free. The path has to fit in what is left, since a longer one would be cut.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  // Closing the descriptor leaves the name in the folder, so the run meets a socket that nobody
  // listens on.
  close(fd);
}

struct RefusedKind {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes notes.txt
  // Making a device node takes privileges; the other kinds, a link to an existing device among
  // them, do not.
  bool needs_root;
};

std::ostream& operator<<(std::ostream& out, const RefusedKind& c) {
  return out << c.name;
}

const std::vector<RefusedKind> refused_kinds = {
    {"Fifo", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.path("notes.txt").c_str(), 0644), 0); },
     false},
    {"LinkToAFifo",
     [](const TempDir& d) {
       // The link below names its target without a folder, which resolves against the folder of
       // the link, so the pipe has to lie next to it.
       ASSERT_EQ(mkfifo(d.path("pipe").c_str(), 0644), 0);
       ASSERT_EQ(symlink("pipe", d.path("notes.txt").c_str()), 0);
     },
     false},
    {"Device",
     [](const TempDir& d) {
       ASSERT_EQ(mknod(d.path("notes.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
     },
     true},
    {"LinkToADevice",
     [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", d.path("notes.txt").c_str()), 0); },
     false},
    {"Socket", [](const TempDir& d) { make_socket(d.path("notes.txt")); }, false},
};

class Kinds : public ::testing::TestWithParam<RefusedKind> {};

TEST_P(Kinds, OnlyRegularFilesAreReflowed) {
  if (GetParam().needs_root && !as_root()) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  TempDir dir;
  GetParam().make(dir);
  dir.write_file("notes.bak", other_text);  // an old backup that must not be erased for it
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  // Refused before the page, with the name and the reason.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("notes.txt is not a regular file\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Press"), std::string::npos) << run.output;
  expect_untouched(before, snapshot_of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Safety, Kinds, ::testing::ValuesIn(refused_kinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Safety, LinkToItsOwnBackupNameKeepsTheText) {
  TempDir dir;
  dir.write_file("x.bak", original);
  // The name the backup would usually get, x.bak, is here the file that holds the text. Moving the
  // link onto that name would destroy the one copy.
  ASSERT_EQ(symlink("x.bak", dir.path("x.txt").c_str()), 0);
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), {"x.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const FolderSnapshot after = snapshot_of(dir.path());
  // The link itself is the backup, under the name that carries the extension once more.
  expect_completed(before, after, "x.txt", "x.txt.bak");
}

// A second name of the input is its backup already: what a run that ended between
// making the backup and putting the new text in place leaves, too.
TEST(Safety, HardLinkUnderTheBackupNameIsTheBackup) {
  TempDir dir;
  dir.write_file("x.txt", original);
  // Both names now lead to the same inode. New text written into that inode would appear under
  // x.bak as well, so the check at the end also shows that x.txt got a file of its own.
  ASSERT_EQ(link(dir.path("x.txt").c_str(), dir.path("x.bak").c_str()), 0);
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), {"x.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  expect_completed(before, snapshot_of(dir.path()), "x.txt", "x.bak");
}

// The word struct is needed in the return type because a function of the same name hides the type.
// lstat looks at a link itself and not at its target.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

TEST(Safety, AnotherUsersFileRunByRootKeepsItsOwnerAndLosesSetId) {
  if (!as_root()) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  // The permission bits stay and the set-id bits go: 0600 stays 0600, 04755 becomes 0755 and 02750
  // becomes 0750.
  for (const mode_t mode : {mode_t{0600}, mode_t{04755}, mode_t{02750}}) {
    TempDir dir;
    dir.write_file("notes.txt", original);
    // The owner is changed before the mode, since chown can clear the set-id bits that chmod is
    // about to set.
    ASSERT_EQ(chown(dir.path("notes.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(dir.path("notes.txt").c_str(), mode), 0);
    const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    const struct stat st = stat_of(dir.path("notes.txt"));
    EXPECT_EQ(st.st_uid, 65534u) << std::oct << mode;
    EXPECT_EQ(st.st_gid, 65534u) << std::oct << mode;
    EXPECT_EQ(st.st_mode & 07777, mode & 0777) << std::oct << mode;
    EXPECT_EQ(dir.read_file("notes.bak"), original);
  }
}

// --- Runs in the background, for signals and races ---

// A run started in the background with every key on its standard input; `wrapper`
// goes in front of the binary (setpriv, say), `limits` are set for it first.
class BackgroundRun {
 public:
  BackgroundRun(const std::string& dir, const std::vector<std::string>& arguments,
                const std::vector<std::string>& wrapper = {},
                const std::string& binary = rewrap_binary(),
                const std::vector<std::pair<int, rlim_t>>& limits = {}, bool keys_now = true) {
    std::vector<std::string> words = wrapper;
    words.push_back(binary);
    words.insert(words.end(), arguments.begin(), arguments.end());
    int keys[2];
    if (pipe(keys) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);  // a core file would change the folder
      for (const auto& [resource, value] : limits) {
        const rlimit limit{value, value};
        setrlimit(resource, &limit);
      }
      const int null = open("/dev/null", O_WRONLY);
      dup2(keys[0], 0);
      dup2(null, 1);
      dup2(null, 2);
      close(keys[0]);
      close(keys[1]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(keys[0]);
    keys_ = keys[1];
    if (keys_now) send_keys();
  }
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // 128 + n when signal n ended it, as a shell reports it.
  int wait() {
    // Call it once, and send signals before it: it reaps the child, after which the system may
    // give the id to another process. SIGTERM, number 15, comes back as 143.
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void signal(int signo) { kill(pid_, signo); }
  pid_t pid() const { return pid_; }

  // Every key the title page may ask for; then the input ends.
  void send_keys() {
    if (keys_ < 0) return;
    // A run that ends before it reads its keys (refused early) closes the pipe: that is
    // no failure of the test.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    const std::string k = every_challenge_key();
    if (write(keys_, k.data(), k.size()) < 0 && errno != EPIPE) ADD_FAILURE() << "keys not sent";
    std::signal(SIGPIPE, old_handler);
    close(keys_);
    keys_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
};

// The run holds the folder at `path` open: it has looked at the file and waits on the page.
bool holds_folder(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 3; fd < 64; ++fd) {
    char target[512] = {};
    if (readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 &&
        path == target)
      return true;
  }
  return false;
}

// Root runs on a file in another user's folder; while the title page waits, that user
// swaps the folder for a link to one of root's own. The run changes what it looked at,
// in the folder it looked at, wherever that is now, and nothing in root's folder.
TEST(Safety, FolderSwappedWhileThePageWaitsLeadsNowhereElse) {
  if (!as_root()) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  for (const bool same_file : {true, false}) {
    SCOPED_TRACE(same_file ? "the file moved with its folder" : "another file in its place");
    TempDir dir;
    dir.make_dir("pub");
    dir.write_file("pub/conf", original);
    dir.make_dir("root");
    dir.write_file("root/conf", other_text);
    ASSERT_EQ(chown(dir.path("pub").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.path("pub/conf").c_str(), 65534, 65534), 0);
    const FolderSnapshot root_before = snapshot_of(dir.path("root"));
    TempDir kept;
    BackgroundRun run(dir.path(), {"pub/conf"},
                      {"sh", "-c", "exec \"$@\" >\"$0\" 2>&1", kept.path("out")}, rewrap_binary(),
                      {}, false);
    ASSERT_TRUE(wait_until([&] { return holds_folder(run.pid(), dir.path("pub")); }));
    ASSERT_EQ(rename(dir.path("pub").c_str(), dir.path("away").c_str()), 0);
    if (!same_file) {
      ASSERT_EQ(rename(dir.path("away/conf").c_str(), dir.path("away/old-conf").c_str()), 0);
      dir.write_file("away/conf", original);
    }
    ASSERT_EQ(symlink("root", dir.path("pub").c_str()), 0);
    ASSERT_EQ(lchown(dir.path("pub").c_str(), 65534, 65534), 0);
    const FolderSnapshot away_before = snapshot_of(dir.path("away"));
    run.send_keys();
    const int code = run.wait();
    EXPECT_TRUE(snapshot_of(dir.path("root")) == root_before)
        << differences(root_before, snapshot_of(dir.path("root")));
    if (same_file) {
      EXPECT_EQ(code, 0);
      expect_completed(away_before, snapshot_of(dir.path("away")), "conf", "conf.bak");
      // The summary names where the file is now, not the path that leads elsewhere.
      EXPECT_NE(kept.read_file("out").find(dir.path("away/conf.bak")), std::string::npos)
          << kept.read_file("out");
    } else {
      EXPECT_EQ(code, 5);  // at open_input: not the file looked at
      expect_untouched(away_before, snapshot_of(dir.path("away")));
    }
  }
}

// A link on the way to the file is followed only for its owner or the owner of what it
// leads to, wherever on the path it stands.
TEST(Safety, AStrangersLinkToAFolderOnTheWayIsRefused) {
  if (!as_root()) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  for (const bool strangers : {true, false}) {
    SCOPED_TRACE(strangers ? "another user's link" : "root's own link");
    TempDir dir;
    dir.make_dir("root");
    dir.write_file("root/conf", original);
    dir.make_dir("pub");
    ASSERT_EQ(symlink("../root", dir.path("pub/link").c_str()), 0);
    if (strangers) {
      ASSERT_EQ(lchown(dir.path("pub/link").c_str(), 65534, 65534), 0);
    }
    const FolderSnapshot before = snapshot_of(dir.path("root"));
    const RunResult run = run_rewrap(dir.path(), {"pub/link/conf"});
    if (strangers) {
      EXPECT_EQ(run.exit_code, 5) << run.output;
      EXPECT_NE(run.output.find("Runtime error 5 at open_input."), std::string::npos) << run.output;
      expect_untouched(before, snapshot_of(dir.path("root")));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
      expect_completed(before, snapshot_of(dir.path("root")), "conf", "conf.bak");
    }
  }
}

// Each of the first thousand lines costs the spinner a millisecond: seconds of work.
std::string long_text(int lines) {
  // The number makes each line different, so a lost, doubled or swapped line cannot go unnoticed
  // in a comparison.
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "line " + std::to_string(i) +
            " of a text that goes on and on past the width so that every line is cut\r\n";
  return text;
}

class Signals : public ::testing::TestWithParam<int> {};

// The run is writing its new text: it holds a file that has no name yet.
bool holds_new_text(pid_t pid) {
  // Linux lists a process's open files as links in this folder and adds "(deleted)" to the target
  // of one that has no name.
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 3; fd < 64; ++fd) {
    // readlink adds no terminator, so the array starts zeroed and its last byte is kept out of the
    // size passed.
    char target[512] = {};
    if (readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 &&
        std::string_view(target).find("(deleted)") != std::string_view::npos)
      return true;
  }
  // Also the answer for a process that has not opened the file yet or has already ended, as
  // readlink then fails for each number. The caller has to poll with a time limit.
  return false;
}

TEST_P(Signals, TerminatingSignalInTheMiddleGivesTheFileBack) {
  TempDir dir;
  // Long enough that the run is still at work when the poll sees its new file and the signal
  // arrives.
  dir.write_file("big.txt", long_text(3000));
  dir.write_file("other.txt", other_text);
  const FolderSnapshot before = snapshot_of(dir.path());
  BackgroundRun run(dir.path(), {"big.txt"});
  // Every moment of the run gives the same result; this one is in the middle of it.
  ASSERT_TRUE(wait_until([&] { return holds_new_text(run.pid()); }, std::chrono::seconds(10)));
  run.signal(GetParam());
  // The value is the same whether the signal killed the run or the run cleaned up and exited with
  // 128 + n itself; either passes.
  EXPECT_EQ(run.wait(), 128 + GetParam());
  expect_untouched(before, snapshot_of(dir.path()));
}

// The tests are named after the signal without its prefix, TERM for SIGTERM. SIGQUIT normally
// dumps core, which the limit set in BackgroundRun prevents, so the folder comparison stays valid.
INSTANTIATE_TEST_SUITE_P(Safety, Signals,
                         ::testing::Values(SIGTERM, SIGQUIT, SIGHUP, SIGUSR1, SIGALRM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// How far the run has read the file at `path`, from its open descriptor; -1 when it
// has none open.
long read_position(pid_t pid, const std::string& path) {
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int fd = 3; fd < 64; ++fd) {
    char target[512] = {};
    if (readlink((proc + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1) <= 0 ||
        path != target)
      continue;
    TempDir scratch;
    if (std::system(
            ("cp " + proc + "/fdinfo/" + std::to_string(fd) + " '" + scratch.path("info") + "'")
                .c_str()) != 0)
      return -1;
    const std::string info = scratch.read_file("info");
    return std::stol(info.substr(info.find("pos:") + 4));
  }
  return -1;
}

// Another program appends to the file while the run reads it: the run is stopped in the
// middle of its reading, the lines are appended, and it goes on.
TEST(Safety, LinesWrittenDuringTheRunAreNotLeftInTheBackupAlone) {
  TempDir dir, kept;
  const std::string text = long_text(400000);  // about 30 MB
  dir.write_file("notes.txt", text);
  dir.write_file("other.txt", other_text);
  BackgroundRun run(dir.path(), {"notes.txt"},
                    {"sh", "-c", "exec \"$@\" 2>\"$0\"", kept.path("err")});
  const std::string input = dir.path("notes.txt");
  bool stopped_while_reading = false;
  ASSERT_TRUE(wait_until([&] {
    const long at = read_position(run.pid(), input);
    if (at <= 0 || at >= static_cast<long>(text.size())) return false;
    run.signal(SIGSTOP);
    const long still = read_position(run.pid(), input);
    stopped_while_reading = still > 0 && still < static_cast<long>(text.size());
    if (!stopped_while_reading) run.signal(SIGCONT);
    return stopped_while_reading;
  }));
  const std::string appended = "A line another program wrote meanwhile.\r\n";
  {
    std::ofstream out(input, std::ios::app | std::ios::binary);
    out << appended;
  }
  const FolderSnapshot before = snapshot_of(dir.path());
  run.signal(SIGCONT);
  EXPECT_EQ(run.wait(), 1);
  expect_untouched(before, snapshot_of(dir.path()));
  EXPECT_NE(kept.read_file("err").find("notes.txt changed while it was read; nothing was changed"),
            std::string::npos)
      << kept.read_file("err");
}

TEST(Safety, TwoRunsAtOnceNeverLoseTheOriginal) {
  const std::string text = long_text(1500) + std::string(5 * 1024 * 1024, 'x') + "\r\n";
  for (const int apart_ms : {0, 0, 0, 300}) {
    TempDir dir;
    dir.write_file("notes.txt", text);
    BackgroundRun first(dir.path(), {"notes.txt"});
    std::this_thread::sleep_for(std::chrono::milliseconds(apart_ms));
    BackgroundRun second(dir.path(), {"notes.txt"});
    const int codes[] = {first.wait(), second.wait()};
    // One run does the work; the other finds the file held (before its page, or after
    // it when both looked at once) or already moved away.
    EXPECT_TRUE((codes[0] == 0) != (codes[1] == 0)) << codes[0] << " " << codes[1];
    for (const int code : codes)
      EXPECT_TRUE(code == 0 || code == 1 || code == 5 || code == 2) << code;
    EXPECT_TRUE(same_bytes(dir.read_file("notes.bak"), text)) << apart_ms << " ms apart";
    EXPECT_NE(dir.read_file("notes.txt"), text);
  }
}

// --- Failures ---

class SmallDisk {
 public:
  // Mounts over a folder that must already exist. A failure is remembered rather than reported, so
  // the test can skip.
  SmallDisk(const std::string& dir, const std::string& options) : dir_(dir) {
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallDisk() {
    // Detaching works even while a file there is still open. The disk is declared after its
    // TempDir and so destroyed first, which unmounts it before the folder is removed.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, and inside a helper the
// test would carry on without its disk.
#define REQUIRE_MOUNT(disk) \
  if (!(disk).mounted())    \
  GTEST_SKIP() << "\n*** NOT TESTED: this machine cannot mount a tmpfs here (needs root) ***\n"

// Returns at least the bytes asked for and slightly more, since the last word is finished and a
// line end added. Each line holds 23 words: the first runs from word0 to word22.
std::string words(std::size_t bytes) {
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n)
    text += "word" + std::to_string(n % 97) + (n % 23 == 22 ? "\r\n" : " ");
  return text + "\r\n";
}

TEST(Safety, FullDiskAtAnyMomentGivesTheFileBack) {
  // Width 8 turns every word into a line of its own, so the new text is larger.
  for (const std::size_t size_kib : {48, 64, 96, 160}) {
    TempDir dir;
    dir.make_dir("disk");
    SmallDisk disk(dir.path("disk"), "size=" + std::to_string(size_kib) + "k");
    REQUIRE_MOUNT(disk);
    // The input takes a little under half the disk, 20480 bytes and a few more out of 49152 at 48
    // KiB. It fits by itself, while the larger new text beside it is meant to run out of room.
    dir.write_file("disk/big.txt", words(size_kib * 1024 / 2 - 4096));
    const FolderSnapshot before = snapshot_of(dir.path("disk"));
    const RunResult run = run_rewrap(dir.path("disk"), {"big.txt", "/c=8"});
    EXPECT_EQ(run.exit_code, 101) << size_kib << " KiB: " << run.output;
    expect_untouched(before, snapshot_of(dir.path("disk")));
    // Run again on what is there: the same failure, and the file is still whole.
    EXPECT_EQ(run_rewrap(dir.path("disk"), {"big.txt", "/c=8"}).exit_code, 101);
    expect_untouched(before, snapshot_of(dir.path("disk")));
  }
}

TEST(Safety, NoInodeLeftStopsBeforeAnythingIsTouched) {
  TempDir dir;
  dir.make_dir("disk");
  SmallDisk disk(dir.path("disk"), "size=1m,nr_inodes=4");
  REQUIRE_MOUNT(disk);
  dir.write_file("disk/notes.txt", original);
  // Eight tries are more than the four inodes allow, so the loop stops at the first refusal with
  // none left, however many the mount itself uses.
  for (int i = 0; i < 8; ++i) {
    const int fd =
        open(dir.path("disk/fill" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0) break;
    close(fd);
  }
  // Taken after the filling, so the fill files count as part of the folder that must stay the
  // same.
  const FolderSnapshot before = snapshot_of(dir.path("disk"));
  const RunResult run = run_rewrap(dir.path("disk"), {"notes.txt"});
  EXPECT_EQ(run.exit_code, 101) << run.output;
  EXPECT_NE(run.output.find("Runtime error 101 at open_input."), std::string::npos) << run.output;
  expect_untouched(before, snapshot_of(dir.path("disk")));
}

TEST(Safety, FileSizeLimitIsAWriteErrorAndGivesTheFileBack) {
  TempDir dir;
  dir.write_file("big.txt", words(200 * 1024));
  const FolderSnapshot before = snapshot_of(dir.path());
  // The limit, 102400 bytes, is half the size of the input, which the test wrote without it.
  // Passing the limit raises SIGXFSZ, which kills a process by default. Code 101 means the run
  // must survive that and treat it as a failed write.
  BackgroundRun run(dir.path(), {"big.txt", "/c=8"}, {}, rewrap_binary(),
                    {{RLIMIT_FSIZE, 100 * 1024}});
  EXPECT_EQ(run.wait(), 101);
  expect_untouched(before, snapshot_of(dir.path()));
}

TEST(Safety, TooFewDescriptorsCompleteTheRunOrChangeNothing) {
  bool refused = false, completed = false;
  // A limit of n permits descriptors up to n - 1, so 4 leaves just number 3 beside the three
  // standard streams.
  for (rlim_t limit = 4; limit <= 16; ++limit) {
    TempDir dir;
    dir.write_file("notes.txt", original);
    const FolderSnapshot before = snapshot_of(dir.path());
    BackgroundRun run(dir.path(), {"notes.txt"}, {}, rewrap_binary(), {{RLIMIT_NOFILE, limit}});
    const int code = run.wait();
    const FolderSnapshot after = snapshot_of(dir.path());
    SCOPED_TRACE("at most " + std::to_string(limit) + " descriptors, exit " + std::to_string(code));
    if (code == 0) {
      completed = true;
      expect_completed(before, after, "notes.txt", "notes.bak");
    } else {
      refused = true;
      expect_untouched(before, after);
    }
  }
  // Without this, a range of limits that all fail or all succeed would pass while testing one side
  // of the rule.
  EXPECT_TRUE(refused && completed) << "the limits tried never reached both outcomes";
}

TEST(Safety, UnreadableInputStopsBeforeAnythingIsTouched) {
  // Root reads files whatever their mode, so the refusal can be seen only by running as another
  // user.
  if (!as_root() || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  dir.write_file("notes.txt", original);
  ASSERT_EQ(chown(dir.path("notes.txt").c_str(), 65534, 65534), 0);
  // The owner may write but not read.
  ASSERT_EQ(chmod(dir.path("notes.txt").c_str(), 0200), 0);
  // The other user can enter the folder and create files in it, so a refusal comes from the input
  // and not from the folder.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // That user may be unable to reach the folder the binary was built in. The copy is made before
  // the snapshot, so it counts as unchanged.
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  const FolderSnapshot before = snapshot_of(dir.path());
  BackgroundRun run(dir.path(), {"notes.txt"},
                    {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, "./rewrap");
  EXPECT_EQ(run.wait(), 1);  // refused before the title page
  expect_untouched(before, snapshot_of(dir.path()));
}

// In a sticky folder only an entry's owner (or the folder's) may replace it: another
// user's entry under the backup's name is refused before the page, for root as well.
struct StickyCase {
  const char* name;
  bool as_files_owner;  // run by the file's owner, else by root
  uid_t backup_owner;
  int exit_code;
};

std::ostream& operator<<(std::ostream& out, const StickyCase& c) {
  return out << c.name;
}

class Sticky : public ::testing::TestWithParam<StickyCase> {};

TEST_P(Sticky, AnotherUsersEntryUnderTheBackupNameIsRefusedForEveryone) {
  const StickyCase& c = GetParam();
  if (!as_root() || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
  dir.write_file("notes.txt", original);
  dir.write_file("notes.bak", other_text);
  ASSERT_EQ(chown(dir.path("notes.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chown(dir.path("notes.bak").c_str(), c.backup_owner, c.backup_owner), 0);
  const FolderSnapshot before = snapshot_of(dir.path());
  const std::string run_as =
      c.as_files_owner ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string command =
      "cd '" + dir.path() + "' && printf '" +
      "\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~\\033[18~" +
      "\\033[19~\\033[20~\\033[21~' | " + run_as +
      "./rewrap notes.txt > ../sticky-out-$$ 2>&1; echo $? > ../sticky-status-$$;" +
      " cat ../sticky-out-$$ ../sticky-status-$$; rm -f ../sticky-out-$$ ../sticky-status-$$";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  const std::string status = out.substr(out.rfind('\n', out.size() - 2) + 1);
  EXPECT_EQ(std::stoi(status), c.exit_code) << out;
  if (c.exit_code == 0) {
    expect_completed(before, snapshot_of(dir.path()), "notes.txt", "notes.bak");
  } else {
    EXPECT_NE(out.find("Its backup's name is another user's: notes.bak"), std::string::npos) << out;
    expect_untouched(before, snapshot_of(dir.path()));
  }
}

const std::vector<StickyCase> sticky_cases = {
    {"RootOnTheFilesOwnersBackup", false, 65534, 0},
    {"RootOnAnotherUsersEntry", false, 65533, 1},
    {"OwnerOnAnotherUsersEntry", true, 65533, 1},
};

INSTANTIATE_TEST_SUITE_P(Safety, Sticky, ::testing::ValuesIn(sticky_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Safety, FailedDisplayNeverDecidesTheRun) {
  // Writes to /dev/full fail as on a full disk, and true ends without reading, which breaks the
  // pipe under the run's output.
  for (const char* output : {">/dev/full", "| true"}) {
    TempDir dir;
    dir.write_file("notes.txt", original);
    const FolderSnapshot before = snapshot_of(dir.path());
    // The text passes through sh and then bash, which is needed for PIPESTATUS. The backslash
    // before the dollar keeps sh from expanding it first. Index 1 is the binary, after printf at
    // 0; the plain status of the pipeline would be that of true in the second case.
    const std::string command = "cd '" + dir.path() + "' && printf '" +
                                "\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~\\033[18~" +
                                "\\033[19~\\033[20~\\033[21~' | '" + rewrap_binary() +
                                "' notes.txt " + output + "; echo \\${PIPESTATUS[1]} > status";
    ASSERT_EQ(std::system(("bash -c \"" + command + "\"").c_str()), 0);
    EXPECT_EQ(dir.read_file("status"), "0\n") << output;
    FolderSnapshot after = snapshot_of(dir.path());
    // The shell wrote this file into the folder, not the run, so it is left out of the comparison.
    after.erase("status");
    expect_completed(before, after, "notes.txt", "notes.bak");
  }
}

}  // namespace
}  // namespace rewrap::testing
