// The user's files through the real binary, run by root and by a second user: what the
// change itself would be refused for is refused before the title page, with the file's
// name and the reason, exit code 1 and nothing touched; a run that would change nothing
// changes nothing; and an entry swapped for a link to a device as fast as another user
// can is never opened.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::testing {
namespace {

// Its first line is cut at the default width, so the new text differs from it.
const std::string original =
    "A first line that is long enough to be cut at the default width of seventy-eight "
    "characters, surely.\r\nShort.\r\n";
const std::string fitting = "Short lines.\r\n\r\nThey fit as they are.\r\n";
const std::string other_text = "Another user's text, which must stay as it is.\r\n";

constexpr uid_t second_user = 65534;
constexpr uid_t third_user = 65533;

bool as_root() {
  return geteuid() == 0;
}

bool have(const char* command) {
  return std::system(("command -v " + std::string(command) + " >/dev/null").c_str()) == 0;
}

void own(const TempDir& dir, const std::string& name, uid_t user) {
  ASSERT_EQ(lchown(dir.path(name).c_str(), user, user), 0) << name;
}

// `flags` for chattr, as "+i"; false where the file system keeps no such flags.
bool chattr(const std::string& flags, const std::string& path) {
  return std::system(("chattr " + flags + " '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The binary, run in `dir` with every key on its input, by root or by the second user;
// `wrapper` goes in front of it (a shell word list).
RunResult run_in(const TempDir& dir, bool by_second_user, const std::string& arguments,
                 const std::string& wrapper = "") {
  TempDir kept;
  const std::string user =
      by_second_user ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string command = "cd '" + dir.path() + "' && printf '" +
                              "\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~\\033[18~" +
                              "\\033[19~\\033[20~\\033[21~' | " + user + wrapper + "./rewrap " +
                              arguments + " > '" + kept.path("out") + "' 2>&1; echo $? > '" +
                              kept.path("status") + "'";
  RunResult result;
  if (std::system(command.c_str()) != 0) return result;
  result.output = kept.read_file("out");
  result.exit_code = std::stoi(kept.read_file("status"));
  return result;
}

// --- Refused before the page ---

struct RefusalCase {
  std::string name;
  bool by_second_user;
  // Lays out the folder (the binary is there already); a reason to skip, or empty.
  std::function<std::string(const TempDir&)> lay_out;
  std::string line;  // the refusal, or the line of a run that changes nothing
  int exit_code = 1;
  std::string arguments = "notes.txt";
  std::string wrapper;
  std::function<void(const TempDir&)> clean_up;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
  return out << c.name;
}

void nothing_to_clean(const TempDir&) {}

RefusalCase row(std::string name, bool by_second_user,
                std::function<std::string(const TempDir&)> lay_out, std::string line,
                int exit_code = 1, std::string arguments = "notes.txt", std::string wrapper = "",
                std::function<void(const TempDir&)> clean_up = nothing_to_clean) {
  RefusalCase c;
  c.name = std::move(name);
  c.by_second_user = by_second_user;
  c.lay_out = std::move(lay_out);
  c.line = std::move(line);
  c.exit_code = exit_code;
  c.arguments = std::move(arguments);
  c.wrapper = std::move(wrapper);
  c.clean_up = std::move(clean_up);
  return c;
}

// notes.txt with the original, the second user's when the second user runs.
std::string notes_for(const TempDir& dir, bool by_second_user) {
  dir.write_file("notes.txt", original);
  if (by_second_user) {
    own(dir, "notes.txt", second_user);
    EXPECT_EQ(chmod(dir.path().c_str(), 0777), 0);
  }
  return {};
}

std::string flag_on(const TempDir& dir, bool by_second_user, const std::string& flag,
                    const std::string& name) {
  notes_for(dir, by_second_user);
  if (name != "notes.txt" && name != ".") dir.write_file(name, other_text);
  if (!chattr(flag, dir.path(name)))
    return "this file system keeps no " + flag + " flag (set TMPDIR to a folder on a disk)";
  return {};
}

void flags_off(const TempDir& dir) {
  for (const char* name : {".", "notes.txt", "notes.bak"}) chattr("-ia", dir.path(name));
}

// A mapping of the file that another program writes through: it changes neither the
// file's size nor its times while the run reads.
struct Mapping {
  void* at = MAP_FAILED;
  std::size_t size = 0;
} mapping;

std::string map_for_writing(const TempDir& dir, bool by_second_user) {
  notes_for(dir, by_second_user);
  const int fd = ::open(dir.path("notes.txt").c_str(), O_RDWR | O_CLOEXEC);
  mapping.size = original.size();
  mapping.at = mmap(nullptr, mapping.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  return mapping.at == MAP_FAILED ? "the file cannot be mapped" : "";
}

void unmap(const TempDir&) {
  if (mapping.at != MAP_FAILED) munmap(mapping.at, mapping.size);
  mapping.at = MAP_FAILED;
}

std::vector<RefusalCase> refusal_cases() {
  std::vector<RefusalCase> cases;
  for (const bool second : {false, true}) {
    const std::string by = second ? "BySecondUser" : "ByRoot";
    const auto flagged = [second](const std::string& flag, const std::string& name) {
      return [second, flag, name](const TempDir& d) { return flag_on(d, second, flag, name); };
    };
    struct Flagged {
      const char* name;
      const char* flag;
      const char* entry;
      const char* line;
    };
    for (const Flagged& f : {
             Flagged{"ImmutableFile", "+i", "notes.txt",
                     "notes.txt cannot be replaced: it is marked immutable"},
             Flagged{"AppendOnlyFile", "+a", "notes.txt",
                     "notes.txt cannot be replaced: it is marked append-only"},
             Flagged{"ImmutableOldBackup", "+i", "notes.bak",
                     "notes.bak cannot be replaced: it is marked immutable"},
             Flagged{"AppendOnlyOldBackup", "+a", "notes.bak",
                     "notes.bak cannot be replaced: it is marked append-only"},
             Flagged{"AppendOnlyFolder", "+a", ".",
                     "notes.txt cannot be replaced: its folder is marked append-only"},
             Flagged{"ImmutableFolder", "+i", ".", "Its folder takes no new file: notes.txt"},
         })
      cases.push_back(row(f.name, second, flagged(f.flag, f.entry), f.line));
    const std::string long_name(253, 'n');  // its backup's name has 257 bytes
    cases.push_back(row(
        "BackupNameTooLong", second,
        [second, long_name](const TempDir& d) {
          d.write_file(long_name, original);
          if (second) own(d, long_name, second_user);
          EXPECT_EQ(chmod(d.path().c_str(), 0777), 0);
          return std::string();
        },
        long_name + " cannot be replaced: its file system takes no name as long as " + long_name +
            ".bak",
        1, long_name));
    cases.push_back(row(
        "BackupNameLeadsBackToTheFile", second,
        [second](const TempDir& d) {
          d.write_file("README", original);
          EXPECT_EQ(symlink("README", d.path("README.BAK").c_str()), 0);
          if (second) {
            own(d, "README", second_user);
            own(d, "README.BAK", second_user);
          }
          EXPECT_EQ(chmod(d.path().c_str(), 0777), 0);
          return std::string();
        },
        "Its backup's name leads back to it: README.BAK", 1, "README"));
    cases.push_back(row(
        "OpenForWritingThroughAMapping", second,
        [second](const TempDir& d) { return map_for_writing(d, second); },
        "notes.txt is open for writing by another program", 1, "notes.txt", "", unmap));
    cases.push_back(row(
        "AlreadyFits", second,
        [second](const TempDir& d) {
          d.write_file("notes.txt", fitting);
          d.write_file("notes.bak", other_text);
          if (second) {
            own(d, "notes.txt", second_user);
            own(d, "notes.bak", second_user);
          }
          EXPECT_EQ(chmod(d.path().c_str(), 0777), 0);
          return std::string();
        },
        " notes.txt already fits; nothing was changed.", 0));
    for (RefusalCase& c : cases)
      if (c.by_second_user == second) c.name += by;
  }
  // Only root may mount, and only a user who may not replace another's entry meets the
  // sticky folder's rule.
  cases.push_back(row(
      "MountPointByRoot", false,
      [](const TempDir& d) {
        d.write_file("notes.txt", original);
        d.write_file("other.txt", other_text);
        return have("unshare") ? "" : "unshare is not installed";
      },
      "notes.txt cannot be replaced: something is mounted on it", 1, "notes.txt",
      "unshare -m sh -c 'mount --bind other.txt notes.txt && exec \"$@\"' sh "));
  cases.push_back(row(
      "AnotherUsersFileInAStickyFolderBySecondUser", true,
      [](const TempDir& d) {
        d.write_file("notes.txt", original);
        own(d, "notes.txt", third_user);
        EXPECT_EQ(chmod(d.path("notes.txt").c_str(), 0666), 0);
        EXPECT_EQ(chmod(d.path().c_str(), 01777), 0);
        return std::string();
      },
      "notes.txt cannot be replaced: it is another user's, in a folder where only "
      "its owner may replace it"));
  cases.push_back(row(
      "NoProcByRoot", false,
      [](const TempDir& d) {
        d.write_file("notes.txt", original);
        return have("unshare") ? "" : "unshare is not installed";
      },
      "notes.txt cannot be opened safely: /proc is not mounted", 1, "notes.txt",
      "unshare -m sh -c 'umount -l /proc && exec \"$@\"' sh "));
  return cases;
}

std::string without_breaks(std::string text) {
  std::erase(text, '\n');
  return text;
}

class BeforeThePage : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(BeforeThePage, WhatTheChangeWouldBeRefusedForIsRefusedAndNothingIsTouched) {
  const RefusalCase& c = GetParam();
  if (!as_root() || !have("setpriv"))
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  const std::string skip = c.lay_out(dir);
  if (!skip.empty()) {
    c.clean_up(dir);
    flags_off(dir);
    GTEST_SKIP() << "\n*** NOT TESTED: " << skip << " ***\n";
  }
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_in(dir, c.by_second_user, c.arguments, c.wrapper);
  const FolderSnapshot after = snapshot_of(dir.path());
  c.clean_up(dir);
  flags_off(dir);
  EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
  // A line longer than the screen is cut into rows.
  EXPECT_NE(without_breaks(run.output).find(without_breaks(c.line)), std::string::npos)
      << run.output;
  if (c.exit_code != 0) {
    EXPECT_EQ(run.output.find("Press"), std::string::npos) << "refused after the page";
  }
  EXPECT_TRUE(after == before) << differences(before, after);
}

INSTANTIATE_TEST_SUITE_P(Safety, BeforeThePage, ::testing::ValuesIn(refusal_cases()),
                         [](const auto& info) { return info.param.name; });

// --- What a stopped run left, where the file's name is missing ---

struct LeftCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> lines;  // after "No such file: notes.txt"
};

std::ostream& operator<<(std::ostream& out, const LeftCase& c) {
  return out << c.name;
}

const std::vector<LeftCase> left_cases = {
    {"BackupAndNewText",
     {{"notes.bak", original}, {".notes.txt.rewrap-new", fitting}},
     {"A stopped run left the original in notes.bak", "and the new text in .notes.txt.rewrap-new",
      "Rename the one to keep to notes.txt"}},
    {"BackupAlone",
     {{"notes.bak", original}},
     {"A stopped run left the original in notes.bak", "Rename it back to notes.txt"}},
    {"NewTextAlone",
     {{".notes.txt.rewrap-new", fitting}},
     {"A stopped run left only the new text in .notes.txt.rewrap-new",
      "Rename it back to notes.txt"}},
    {"BackupAndAnOldOneSetAside",
     {{"notes.bak", original}, {".notes.bak.rewrap-old", other_text}},
     {"A stopped run left the original in notes.bak", "Rename it back to notes.txt",
      "An earlier backup was set aside in .notes.bak.rewrap-old",
      "It is older than notes.bak; remove it once you no longer need it."}},
    {"AnOldBackupSetAsideAlone",
     {{".notes.bak.rewrap-old", other_text}},
     {"An earlier backup was set aside in .notes.bak.rewrap-old", "Rename it back to notes.bak"}},
};

class StoppedRun : public ::testing::TestWithParam<LeftCase> {};

TEST_P(StoppedRun, ARunAgainOnTheMissingNameNamesEachLeftoverAndTouchesNothing) {
  const LeftCase& c = GetParam();
  TempDir dir;
  for (const auto& [name, text] : c.files) dir.write_file(name, text);
  const FolderSnapshot before = snapshot_of(dir.path());
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  std::string expected = "No such file: notes.txt\n";
  for (const std::string& line : c.lines) expected += line + "\n";
  EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
  EXPECT_TRUE(snapshot_of(dir.path()) == before) << differences(before, snapshot_of(dir.path()));
}

INSTANTIATE_TEST_SUITE_P(Safety, StoppedRun, ::testing::ValuesIn(left_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// After a crash in the second of two files, the same command again redoes only what was
// not done: the first file fits already and keeps its backup, the original.
TEST(Safety, ARunOfSeveralFilesAgainRedoesOnlyWhatWasNotDone) {
  TempDir dir;
  dir.write_file("a.txt", original);
  dir.write_file("b.txt", original);
  ASSERT_EQ(run_rewrap(dir.path(), {"a.txt"}).exit_code, 0);
  const std::string a_new = dir.read_file("a.txt");
  ASSERT_NE(a_new, original);
  const RunResult again = run_rewrap(dir.path(), {"a.txt", "b.txt"});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  EXPECT_NE(again.output.find(" a.txt already fits; nothing was changed.\n"), std::string::npos)
      << again.output;
  EXPECT_EQ(dir.read_file("a.txt"), a_new);
  EXPECT_EQ(dir.read_file("a.bak"), original);
  EXPECT_EQ(dir.read_file("b.txt"), a_new);
  EXPECT_EQ(dir.read_file("b.bak"), original);
}

// --- Another user swaps the entry as fast as he can ---

// In a world-writable folder the second user exchanges his own file under the input's
// name with his own link to /dev/zero, without pause, while root runs; strace records
// every open. Not one opens the device for reading: a path open (O_PATH) of it has no
// effect and is allowed.
TEST(Safety, AnEntrySwappedForALinkToADeviceIsNeverOpened) {
  if (!as_root() || !have("strace"))
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and strace ***\n";
  constexpr int runs = 100;
  constexpr int at_once = 10;
  int device_opens = 0;
  int completed = 0;
  for (int first = 0; first < runs; first += at_once) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<pid_t> swappers;
    std::vector<pid_t> rewraps;
    for (int i = 0; i < at_once; ++i) {
      dirs.push_back(std::make_unique<TempDir>());
      const TempDir& dir = *dirs.back();
      ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
      dir.write_file("notes.txt", original);
      own(dir, "notes.txt", second_user);
      ASSERT_EQ(symlink("/dev/zero", dir.path("trap").c_str()), 0);
      own(dir, "trap", second_user);
      const pid_t swapper = fork();
      if (swapper == 0) {
        if (setgid(second_user) != 0 || setuid(second_user) != 0) _exit(127);
        const std::string a = dir.path("notes.txt"), b = dir.path("trap");
        for (;;) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
      }
      swappers.push_back(swapper);
      const std::string command =
          "cd '" + dir.path() + "' && printf '\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~" +
          "\\033[18~\\033[19~\\033[20~\\033[21~' | strace -f -qq -y -e trace=open,openat,openat2 " +
          "-e status=successful -o ../strace-" + std::to_string(getpid()) + "-" +
          std::to_string(first + i) + " '" + rewrap_binary() + "' notes.txt >/dev/null 2>&1";
      const pid_t rewrap = fork();
      if (rewrap == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      rewraps.push_back(rewrap);
    }
    for (int i = 0; i < at_once; ++i) {
      int status = 0;
      waitpid(rewraps[i], &status, 0);
      kill(swappers[i], SIGKILL);
      waitpid(swappers[i], nullptr, 0);
      const TempDir& dir = *dirs[i];
      const std::string log =
          dir.path() + "/../strace-" + std::to_string(getpid()) + "-" + std::to_string(first + i);
      std::ifstream in(log);
      for (std::string line; std::getline(in, line);)
        if (line.find("</dev/zero>") != std::string::npos &&
            line.find("O_PATH") == std::string::npos) {
          ++device_opens;
          ADD_FAILURE() << line;
        }
      std::remove(log.c_str());
      // The text is whole under one of the names.
      bool kept = false;
      for (const char* name : {"notes.txt", "trap", "notes.bak"}) {
        struct stat st {};
        kept = kept || (lstat(dir.path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                        dir.read_file(name) == original);
      }
      EXPECT_TRUE(kept) << differences({}, snapshot_of(dir.path()));
      completed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0;
    }
  }
  EXPECT_EQ(device_opens, 0);
  std::cout << "swap loop: " << runs << " runs, " << completed << " completed, " << device_opens
            << " opens of the device\n";
}

}  // namespace
}  // namespace rewrap::testing
