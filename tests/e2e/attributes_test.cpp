// What the new file carries over from the original through the real binary, which
// links a run follows, and how a run on a stopped terminal ends: one row per case,
// checked with the system's own tools.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/folder_snapshot.hpp"
#include "support/polling.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

// Cut at the default width, so that the new file is another file.
const std::string text =
    "A line long enough to be cut at the default width of seventy-eight characters, "
    "surely so.\r\n";

std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool has_tool(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()) == 0;
}

struct AttributeCase {
  const char* name;
  const char* tool;                             // needed to prepare and check the case
  std::function<bool(const TempDir&)> prepare;  // false: this folder cannot hold the case
  // What the system's tool says about the file; the same before and after the run.
  std::function<std::string(const TempDir&, const std::string&)> facts;
};

std::ostream& operator<<(std::ostream& out, const AttributeCase& c) {
  return out << c.name;
}

std::string quoted(const std::string& path) {
  return "'" + path + "'";
}

const std::vector<AttributeCase> attribute_cases = {
    {"AclWithAMaskWiderThanTheGroup", "setfacl",
     [](const TempDir& d) {
       chmod(d.path("notes.txt").c_str(), 0640);
       return std::system(("setfacl -m g::---,m::rw-,u:65534:r-- " + quoted(d.path("notes.txt")) +
                           " 2>/dev/null")
                              .c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfacl -c -p " + quoted(d.path(name)) + " 2>/dev/null");
     }},
    // The folder's default ACL would give user 65534 the text through the new file.
    {"NoAclInAFolderWithADefaultAcl", "setfacl",
     [](const TempDir& d) {
       chmod(d.path("notes.txt").c_str(), 0640);
       return std::system(
                  ("setfacl -d -m u:65534:rwx " + quoted(d.path()) + " 2>/dev/null").c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfacl -c -p " + quoted(d.path(name)) + " 2>/dev/null");
     }},
    {"AclOfItsOwnInAFolderWithADefaultAcl", "setfacl",
     [](const TempDir& d) {
       chmod(d.path("notes.txt").c_str(), 0600);
       return std::system(("setfacl -m u:65533:r-- " + quoted(d.path("notes.txt")) +
                           " && setfacl -d -m u:65534:rwx,g::rwx,o::rwx " + quoted(d.path()) +
                           " 2>/dev/null")
                              .c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfacl -c -p " + quoted(d.path(name)) + " 2>/dev/null");
     }},
    {"ExtendedAttributes", "setfattr",
     [](const TempDir& d) {
       return std::system(("setfattr -n user.origin -v notebook " + quoted(d.path("notes.txt")) +
                           " 2>/dev/null")
                              .c_str()) == 0;
     },
     [](const TempDir& d, const std::string& name) {
       return output_of("getfattr -d --absolute-names " + quoted(d.path(name)) +
                        " 2>/dev/null | tail -n +2");
     }},
};

class Attributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(Attributes, TheNewFileCarriesThemOver) {
  const AttributeCase& c = GetParam();
  if (!has_tool(c.tool)) GTEST_SKIP() << "\n*** NOT TESTED: " << c.tool << " is missing ***\n";
  TempDir dir;
  dir.write_file("notes.txt", text);
  if (!c.prepare(dir))
    GTEST_SKIP() << "\n*** NOT TESTED: this folder's file system refuses it ***\n";
  const std::string before = c.facts(dir, "notes.txt");
  ASSERT_FALSE(before.empty());
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(dir.read_file("notes.txt"), text);
  EXPECT_EQ(c.facts(dir, "notes.txt"), before);
  EXPECT_EQ(c.facts(dir, "notes.bak"), before);
}

INSTANTIATE_TEST_SUITE_P(Safety, Attributes, ::testing::ValuesIn(attribute_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root runs on a link that another user planted to root's private file: a readable
// copy of it would land in that user's folder.
TEST(Links, AStrangersLinkToAnotherOwnersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  for (const bool strangers : {true, false}) {
    TempDir dir;
    dir.write_file("private.txt", text);
    chmod(dir.path("private.txt").c_str(), 0600);
    ASSERT_EQ(symlink("private.txt", dir.path("notes.txt").c_str()), 0);
    if (strangers) {
      ASSERT_EQ(lchown(dir.path("notes.txt").c_str(), 65534, 65534), 0);
    }
    const FolderSnapshot before = snapshot_of(dir.path());
    const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
    SCOPED_TRACE(strangers ? "another user's link" : "root's own link");
    if (strangers) {
      EXPECT_EQ(run.exit_code, 5) << run.output;
      EXPECT_NE(run.output.find("Runtime error 5 at open_input."), std::string::npos) << run.output;
      EXPECT_TRUE(snapshot_of(dir.path()) == before);
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
    }
  }
}

// A user who is not in the file's group cannot give the new file that group: the group
// bits, meant for it, are dropped rather than granted to the user's own group.
TEST(Links, GroupThatCannotBeKeptLosesItsBits) {
  if (geteuid() != 0 || !has_tool("setpriv"))
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  dir.write_file("notes.txt", text);
  ASSERT_EQ(chown(dir.path("notes.txt").c_str(), 65534, 0), 0);
  ASSERT_EQ(chmod(dir.path("notes.txt").c_str(), 0664), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  const std::string keyed = "cd '" + dir.path() +
                            "' && printf '\\r\\033OP\\033OQ\\033OR\\033OS\\033[15~\\033[17~"
                            "\\033[18~\\033[19~\\033[20~\\033[21~' | setpriv --reuid=65534 "
                            "--regid=65534 --clear-groups ./rewrap notes.txt >/dev/null 2>&1; "
                            "echo $? > status";
  ASSERT_EQ(std::system(keyed.c_str()), 0);
  EXPECT_EQ(dir.read_file("status"), "0\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.path("notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_NE(st.st_gid, 0u);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

// --- A terminal stopped with Ctrl-S ---

std::string link_target(const std::string& path) {
  char target[512] = {};
  return readlink(path.c_str(), target, sizeof target - 1) > 0 ? target : "";
}

// The run is writing its new text: it holds a file that has no name yet.
bool holds_new_text(pid_t pid) {
  for (int fd = 3; fd < 64; ++fd)
    if (link_target("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd))
            .find("(deleted)") != std::string::npos)
      return true;
  return false;
}

// The process waits in write(2) on its terminal: the call in progress and its first
// argument, as the kernel shows them.
bool blocked_writing_to_terminal(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream in(proc + "/syscall");
  long number = -1;
  std::string fd;
  if (!(in >> number >> fd) || number != SYS_write) return false;
  return link_target(proc + "/fd/" + std::to_string(std::stoul(fd, nullptr, 16)))
             .rfind("/dev/pts/", 0) == 0;
}

// Gone or a zombie: the signal has ended it.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  const std::size_t paren = line.rfind(')');
  return paren == std::string::npos || line.compare(paren + 2, 1, "Z") == 0;
}

std::string one_line(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// Each of the first thousand lines costs the spinner a millisecond: the run lasts.
std::string long_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i)
    text += "line " + std::to_string(i) + " of a text that runs on past the width, so cut\r\n";
  return text;
}

class StoppedTerminal : public ::testing::TestWithParam<int> {};

// The spinner's write waits on a terminal stopped with Ctrl-S; a signal sent then still
// ends the run by that signal, the folder as before and the terminal's modes as found.
TEST_P(StoppedTerminal, AnEndIsNotKeptWaiting) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  const int signo = GetParam();
  TempDir dir;
  dir.make_dir("work");
  dir.write_file("work/big.txt", long_text(3000));
  const FolderSnapshot before = snapshot_of(dir.path("work"));
  // The inner shell becomes rewrap and tells its number first; no core file in the folder.
  TmuxSession tmux(dir.path(),
                   "ulimit -c 0; stty -a > modes-before; cd work && sh -c 'echo $$ "
                   "> ../pid; exec \"$0\" big.txt' '" +
                       rewrap_binary() + "'");
  ASSERT_TRUE(tmux.wait_for_text("Press")) << tmux.screen();
  const pid_t pid = std::stoi(dir.read_file("pid"));
  tmux.send_keys({"Enter", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"});
  ASSERT_TRUE(wait_until([&] { return holds_new_text(pid); })) << tmux.screen();
  tmux.send_keys({"C-s"});
  ASSERT_TRUE(wait_until([&] { return blocked_writing_to_terminal(pid); })) << tmux.screen();
  kill(pid, signo);
  if (!wait_until([&] { return ended(pid); })) {
    kill(pid, SIGKILL);
    FAIL() << "still running after the signal";
  }
  tmux.send_keys({"C-q"});
  EXPECT_EQ(tmux.wait_for_exit(), 128 + signo);
  const FolderSnapshot after = snapshot_of(dir.path("work"));
  EXPECT_TRUE(after == before) << differences(before, after);
  EXPECT_EQ(tmux.stty_after(), dir.read_file("modes-before"));
  EXPECT_EQ(one_line(tmux.tmux("display-message -p -t " + tmux.name() + " '#{alternate_on}'")),
            "0");
  EXPECT_EQ(one_line(tmux.tmux("display-message -p -t " + tmux.name() + " '#{cursor_flag}'")), "1");
}

INSTANTIATE_TEST_SUITE_P(Safety, StoppedTerminal, ::testing::Values(SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace rewrap::testing
