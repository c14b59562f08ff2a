// Faults through the real binary on real files: whatever happens, every byte of the
// user's text still exists under the input's name or the backup's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "support/asked_key.hpp"
#include "support/polling.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

std::string words(std::size_t bytes) {
  std::string text;
  std::size_t n = 0;
  while (text.size() < bytes) {
    text += "word" + std::to_string(n++ % 97);
    text += n % 23 == 0 ? "\r\n" : " ";
  }
  return text + "\r\n";
}

// A small tmpfs of its own; false when this machine will not mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir, const char* options) : dir_(dir) {
    mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool remount_read_only() {
    return mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

#define REQUIRE_MOUNT(disk)                                                               \
  if (!(disk).mounted())                                                                  \
  GTEST_SKIP() << "\n*** NOT TESTED: this machine cannot mount a tmpfs here (needs root " \
                  "and mount rights) ***\n"

TEST(Faults, DiskFullWhileWritingGivesTheFileBack) {
  TempDir dir;
  dir.make_dir("disk");
  SmallDisk disk(dir.path("disk"), "size=64k");
  REQUIRE_MOUNT(disk);
  // Width 8 turns every word into a line of its own, so the new text is larger.
  const std::string text = words(40 * 1024);
  dir.write_file("disk/big.txt", text);
  const RunResult run = run_rewrap(dir.path("disk"), {"big.txt", "/c=8"});
  EXPECT_EQ(run.exit_code, 101) << run.output;
  EXPECT_NE(run.output.find("Runtime error 101 at "), std::string::npos) << run.output;
  EXPECT_TRUE(same_bytes(dir.read_file("disk/big.txt"), text));
  EXPECT_FALSE(dir.exists("disk/big.bak"));
}

TEST(Faults, ReadOnlyFileSystemStopsBeforeAnythingIsTouched) {
  TempDir dir;
  dir.make_dir("disk");
  SmallDisk disk(dir.path("disk"), "size=1m");
  REQUIRE_MOUNT(disk);
  const std::string text = words(3000);
  dir.write_file("disk/notes.txt", text);
  ASSERT_TRUE(disk.remount_read_only());
  const RunResult run = run_rewrap(dir.path("disk"), {"notes.txt"});
  // Refused before the title page.
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("Its folder takes no new file: notes.txt"), std::string::npos)
      << run.output;
  EXPECT_TRUE(same_bytes(dir.read_file("disk/notes.txt"), text));
  EXPECT_FALSE(dir.exists("disk/notes.bak"));
}

TEST(Faults, DirectoryWithoutWritePermissionForAnOrdinaryUser) {
  if (geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
    GTEST_SKIP() << "\n*** NOT TESTED: needs root and setpriv to run as another user ***\n";
  TempDir dir;
  const std::string text = words(3000);
  dir.write_file("notes.txt", text);
  chmod(dir.path().c_str(), 0755);  // owned by root: others may read but not write
  chmod(dir.path("notes.txt").c_str(), 0666);
  // A copy the other user can run wherever the build tree lies.
  ASSERT_EQ(std::system(("cp '" + rewrap_binary() + "' '" + dir.path("rewrap") + "'").c_str()), 0);
  chmod(dir.path("rewrap").c_str(), 0755);
  // Refused before the title screen, which the keys would pass.
  const std::string keyed =
      "cd '" + dir.path() + "' && printf '" + "\\r\\033OP\\033OQ\\033OR" +
      "\\033OS\\033[15~\\033[17~\\033[18~\\033[19~\\033[20~\\033[21~' | " +
      "setpriv --reuid=65534 --regid=65534 --clear-groups ./rewrap notes.txt > out.log 2>&1; " +
      "echo $? > status";
  ASSERT_EQ(std::system(keyed.c_str()), 0);
  EXPECT_EQ(dir.read_file("status"), "1\n") << dir.read_file("out.log");
  EXPECT_NE(dir.read_file("out.log").find("Its folder takes no new file: notes.txt"),
            std::string::npos);
  EXPECT_TRUE(same_bytes(dir.read_file("notes.txt"), text));
  EXPECT_FALSE(dir.exists("notes.bak"));
}

// Refused before the page when the first look finds it; an old backup that becomes
// a folder or read-only while the page waits stops the run before the input is touched.
TEST(Faults, OldBackupThatCannotBeErasedStopsBeforeTheInputIsTouched) {
  if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
  for (const bool as_directory : {true, false}) {
    TempDir dir;
    const std::string text = words(2000);
    dir.write_file("notes.txt", text);
    dir.write_file("notes.bak", "old backup\r\n");
    TmuxSession tmux(dir.path(), "'" + rewrap_binary() + "' notes.txt");
    ASSERT_TRUE(tmux.wait_for_text("replaces notes.bak")) << tmux.screen();
    const std::optional<int> key = asked_key(tmux.screen());
    ASSERT_TRUE(key.has_value()) << tmux.screen();
    if (as_directory) {
      ASSERT_EQ(unlink(dir.path("notes.bak").c_str()), 0);
      dir.make_dir("notes.bak");
    } else {
      chmod(dir.path("notes.bak").c_str(), 0444);
    }
    tmux.send_keys({key_name(*key)});
    EXPECT_EQ(tmux.wait_for_exit(), 5) << tmux.screen();
    EXPECT_NE(tmux.screen().find("Runtime error 5 at "), std::string::npos) << tmux.screen();
    EXPECT_TRUE(same_bytes(dir.read_file("notes.txt"), text))
        << (as_directory ? "directory" : "read-only");
  }
}

TEST(Faults, ReadOnlyInputIsReflowedAndStaysReadOnly) {
  TempDir dir;
  const std::string text = words(2000);
  dir.write_file("notes.txt", text);
  chmod(dir.path("notes.txt").c_str(), 0444);
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(same_bytes(dir.read_file("notes.bak"), text));
  struct stat st {};
  ASSERT_EQ(stat(dir.path("notes.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(Faults, SymbolicLinkIsMovedAndItsTargetLeftAlone) {
  TempDir dir;
  const std::string text = words(2000);
  dir.write_file("target.txt", text);
  ASSERT_EQ(symlink("target.txt", dir.path("link.txt").c_str()), 0);
  const RunResult run = run_rewrap(dir.path(), {"link.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(same_bytes(dir.read_file("target.txt"), text));
  char target[64] = {};
  ASSERT_GT(readlink(dir.path("link.bak").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "target.txt");
  struct stat st {};
  ASSERT_EQ(lstat(dir.path("link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(Faults, HardLinkedNamesKeepTheOriginal) {
  TempDir dir;
  const std::string text = words(2000);
  dir.write_file("notes.txt", text);
  ASSERT_EQ(link(dir.path("notes.txt").c_str(), dir.path("other.txt").c_str()), 0);
  const RunResult run = run_rewrap(dir.path(), {"notes.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(same_bytes(dir.read_file("other.txt"), text));
  EXPECT_TRUE(same_bytes(dir.read_file("notes.bak"), text));
  EXPECT_FALSE(same_bytes(dir.read_file("notes.txt"), text));
}

// The run is writing its new text: it holds a file that has no name yet.
bool holds_new_text(pid_t pid) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
  for (int fd = 3; fd < 64; ++fd) {
    char target[512] = {};
    if (readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1) > 0 &&
        std::string(target).find("(deleted)") != std::string::npos)
      return true;
  }
  return false;
}

TEST(Faults, KilledInTheMiddleOfTheReflowKeepsTheTextAndARunAgainCompletes) {
  TempDir dir;
  // The first thousand lines each take a millisecond, so the kill lands mid-work.
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "line " + std::to_string(i) + " of a long text\r\n";
  dir.write_file("big.txt", text);
  const std::string binary = rewrap_binary();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int keys[2];
    if (pipe(keys) != 0) _exit(127);
    const std::string k = every_challenge_key();
    if (write(keys[1], k.data(), k.size()) < 0) _exit(127);
    close(keys[1]);
    dup2(keys[0], 0);
    dup2(out, 1);
    dup2(out, 2);
    close(in);
    execl(binary.c_str(), binary.c_str(), "big.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  // The kill lands while the new text is written: the name still holds the original.
  wait_until([&] { return holds_new_text(pid); }, std::chrono::seconds(10),
             std::chrono::milliseconds(2));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be killed";
  EXPECT_TRUE(same_bytes(dir.read_file("big.txt"), text));
  EXPECT_FALSE(dir.exists("big.bak"));
  // As anyone does after a crash: the same run again, to the end.
  const RunResult again = run_rewrap(dir.path(), {"big.txt"});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  // Short lines stay as they are: the run changes nothing, and says so.
  EXPECT_TRUE(same_bytes(dir.read_file("big.txt"), text));
  EXPECT_FALSE(dir.exists("big.bak"));
  EXPECT_NE(again.output.find("big.txt already fits; nothing was changed."), std::string::npos)
      << again.output;
}

}  // namespace
}  // namespace rewrap::testing
