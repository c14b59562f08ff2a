// The rewrite in place stopped at every file-system call of a whole run: killed there
// (nothing undone, as a kill or a power cut leaves it), ended there by a signal it
// catches, or failed there. After each, the folder holds the whole text under the
// input's name, and a run again on the same name loses no word of it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/console/test_hooks.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/hidden_names.hpp"
#include "platform/files/in_place.hpp"
#include "platform/terminal/terminal_signals.hpp"
#include "reflow/backup.hpp"
#include "reflow_run.hpp"
#include "support/folder_snapshot.hpp"

namespace rewrap::reflow {
namespace {

using platform::file_calls;
using platform::FileCalls;

// --- Every file-system call of the run, counted, and the k-th one acted on ---

enum class AtCall : std::uint8_t { nothing, kill, signal, fault, grow, open_for_writing };
// Whether the file system takes direct writes, and where it says it does not.
enum class Direct : std::uint8_t { taken, refused_at_open, refused_at_write };

struct CallPlan {
  AtCall action = AtCall::nothing;
  long at = 0;                     // the k-th call, counted from 1
  const char* only = nullptr;      // count only the calls of this name
  int fault = EIO;                 // what a faulting call reports
  bool refuse_unnamed = false;     // the file system has no unnamed files
  bool refuse_hard_links = false;  // nor hard links
  Direct direct = Direct::taken;
  int signo = SIGTERM;
};

FileCalls system_calls;  // as the system makes them
FileCalls real_calls;    // as this file system makes them
CallPlan plan;
long calls_seen;
std::string growing_path;  // the input, for a plan that makes it grow
const std::string grown_text = "Written by another program meanwhile.\r\n";
int report_fd = -1;  // the count goes here at the end of a run

// True when the call is to fail instead of being made.
bool step(const char* name) {
  if (plan.only != nullptr && std::strcmp(plan.only, name) != 0) return false;
  if (++calls_seen != plan.at) return false;
  switch (plan.action) {
    case AtCall::kill:
      _exit(99);  // no handler, no undo
    case AtCall::signal:
      // Sent by another process, as kill(1) sends it; a fault signal too.
      kill(getpid(), plan.signo);
      return false;
    case AtCall::fault:
      return true;
    case AtCall::grow: {
      // Another program appends to the input, as a log writer would.
      const int fd = ::open(growing_path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      [[maybe_unused]] const ssize_t n = ::write(fd, grown_text.data(), grown_text.size());
      ::close(fd);
      return false;
    }
    case AtCall::open_for_writing: {
      // Another program opens the input to write to it: not waiting, it is turned away
      // while the run holds its lease, and the lease is broken.
      const int fd = ::open(growing_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      return false;
    }
    case AtCall::nothing:
      break;
  }
  return false;
}

template <auto Member, const char* Name>
struct Counted;
template <typename R, typename... A, R (*FileCalls::*Member)(A...), const char* Name>
struct Counted<Member, Name> {
  static R call(A... arguments) {
    if (step(Name)) {
      errno = plan.fault;
      if constexpr (std::is_pointer_v<R>) {
        return nullptr;
      } else {
        return -1;
      }
    }
    return (real_calls.*Member)(arguments...);
  }
};

#define COUNTED(member)                            \
  static constexpr char member##_name[] = #member; \
  calls.member = Counted<&FileCalls::member, member##_name>::call

int refusing_openat(int dir, const char* name, int flags, mode_t mode) {
  if (plan.refuse_unnamed && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return system_calls.openat(dir, name, flags, mode);
}

int refusing_linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  if (plan.refuse_hard_links) {
    errno = EPERM;
    return -1;
  }
  return system_calls.linkat(from_dir, from, to_dir, to, flags);
}

int refusing_fcntl(int fd, int command, int argument) {
  if (plan.direct == Direct::refused_at_open && command == F_SETFL && (argument & O_DIRECT) != 0) {
    errno = EINVAL;
    return -1;
  }
  return system_calls.fcntl(fd, command, argument);
}

ssize_t refusing_write(int fd, const void* data, std::size_t size) {
  if (plan.direct == Direct::refused_at_write && (system_calls.fcntl(fd, F_GETFL, 0) & O_DIRECT)) {
    errno = EINVAL;
    return -1;
  }
  return system_calls.write(fd, data, size);
}

void install_counted_calls() {
  system_calls = platform::system_file_calls();
  real_calls = system_calls;
  real_calls.openat = refusing_openat;
  real_calls.linkat = refusing_linkat;
  real_calls.fcntl = refusing_fcntl;
  real_calls.write = refusing_write;
  FileCalls calls = real_calls;
  COUNTED(read);
  COUNTED(write);
  COUNTED(close);
  COUNTED(renameat2);
  COUNTED(renameat);
  COUNTED(linkat);
  COUNTED(openat);
  COUNTED(fstat);
  COUNTED(fstatat);
  COUNTED(unlinkat);
  COUNTED(fchmod);
  COUNTED(fchown);
  COUNTED(fsync);
  COUNTED(flock);
  COUNTED(faccessat);
  COUNTED(fcntl);
  COUNTED(opendir);
  COUNTED(readdir);
  COUNTED(closedir);
  COUNTED(pread);
  COUNTED(flistxattr);
  COUNTED(fgetxattr);
  COUNTED(fsetxattr);
  COUNTED(fremovexattr);
  COUNTED(readlinkat);
  file_calls = calls;
}

// --- The texts and the folder ---

// Long lines that the reflow cuts, so that the new text differs from the original.
std::string text_of(std::size_t bytes) {
  std::string text;
  for (std::size_t n = 0; text.size() < bytes; ++n)
    text += "word" + std::to_string(n) + (n % 19 == 18 ? "\r\n" : " ");
  return text + "end.\r\n";
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

const std::string old_backup_text = "An old backup of another day.\r\n";
const std::string other_text = "A file beside it that no run touches.\r\n";

struct Scene {
  const char* name;
  std::size_t text_bytes;
  bool old_backup;
  bool refuse_unnamed;
  bool refuse_hard_links;
  Direct direct = Direct::taken;
};

std::ostream& operator<<(std::ostream& out, const Scene& s) {
  return out << s.name;
}

constexpr std::size_t block = 4096;  // the text files' buffer in these runs

const std::vector<Scene> scenes = {
    {"OneBlock", 1500, false, false, false},
    {"OneBlockOldBackup", 1500, true, false, false},
    {"SeveralBlocks", 5 * block, false, false, false},
    {"SeveralBlocksOldBackup", 5 * block, true, false, false},
    {"NoUnnamedFiles", 3 * block, false, true, false},
    {"NoUnnamedFilesOldBackup", 3 * block, true, true, false},
    {"NoHardLinks", 3 * block, true, true, true},
};

// The same scenes on a file system that refuses direct writes, when the new file is set
// to them or at its first direct write.
std::vector<Scene> refusing_direct_writes(Direct refusal) {
  std::vector<Scene> refused;
  for (Scene s : scenes) {
    s.direct = refusal;
    refused.push_back(s);
  }
  return refused;
}

const std::vector<Scene> scenes_refused_at_open = refusing_direct_writes(Direct::refused_at_open);
const std::vector<Scene> scenes_refused_at_write = refusing_direct_writes(Direct::refused_at_write);

class InPlace : public testing::ReflowRun, public ::testing::WithParamInterface<Scene> {
 protected:
  const std::string input = "in.txt";
  const std::string new_name = platform::new_text_name("in.txt");
  std::string backup;  // the extension is known once the modules have started
  std::string aside_name;

  void SetUp() override {
    ReflowRun::SetUp();
    backup = backup_host_name("in");
    aside_name = platform::set_aside_name(backup);
    original = text_of(GetParam().text_bytes);
    lay_out();
    before = testing::snapshot_of(folder.path());
    // One run to the end shows the new text and how many calls a whole run makes.
    const Child whole = run_child({});
    ASSERT_EQ(whole.exit_code, 0);
    new_text = read_file(input);
    ASSERT_NE(new_text, original);
    ASSERT_EQ(words_of(new_text), words_of(original));
    calls_in_a_run = whole.calls;
    ASSERT_GT(calls_in_a_run, 20);
  }

  // The folder as every case starts: the input, a file beside it, maybe an old backup.
  void lay_out() const {
    for (const auto& [name, entry] : testing::snapshot_of(folder.path()))
      unlink(folder.path(name).c_str());
    write_file(input, original);
    write_file("other.txt", other_text);
    if (GetParam().old_backup) write_file(backup, old_backup_text);
  }

  struct Child {
    int exit_code = -1;  // or 128 + the signal that ended it
    long calls = 0;
  };

  // The run of the file in a process of its own, with the calls planned.
  Child run_child(CallPlan call_plan) const {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      close(pipe_fds[0]);
      call_plan.refuse_unnamed = GetParam().refuse_unnamed;
      call_plan.refuse_hard_links = GetParam().refuse_hard_links;
      call_plan.direct = GetParam().direct;
      plan = call_plan;
      growing_path = folder.path(input);
      report_fd = pipe_fds[1];
      platform::test_buffer_size = block;
      platform::catch_signals();
      cmdline::line_width = 30;
      install_counted_calls();
      const std::optional<std::uint8_t> halted = const_cast<InPlace*>(this)->run("IN.TXT");
      file_calls = platform::system_file_calls();
      const long seen = calls_seen;
      [[maybe_unused]] const ssize_t n = ::write(report_fd, &seen, sizeof seen);
      _exit(halted.value_or(0));
    }
    close(pipe_fds[1]);
    Child child;
    int status = 0;
    waitpid(pid, &status, 0);
    child.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (::read(pipe_fds[0], &child.calls, sizeof child.calls) != sizeof child.calls)
      child.calls = -1;
    close(pipe_fds[0]);
    return child;
  }

  bool completed(const testing::FolderSnapshot& after) const {
    testing::FolderSnapshot expected = before;
    expected[input] = "file " + new_text;
    expected[backup] = "file " + original;
    return after == expected;
  }

  // What a kill may leave: the whole text under the input's name (or, without hard
  // links, for one instant, under the backup's alone), the original in the backup once
  // the new text stands, only the run's own hidden names besides, nothing else changed.
  void expect_whole_text(const testing::FolderSnapshot& after) const {
    const std::string old_backup = "file " + old_backup_text;
    testing::FolderSnapshot rest = after;
    const auto take = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = rest.find(name);
      if (found == rest.end()) return std::nullopt;
      std::string entry = found->second;
      rest.erase(found);
      return entry;
    };
    const std::optional<std::string> in = take(input), bak = take(backup);
    const std::optional<std::string> fresh = take(new_name), aside = take(aside_name);
    if (!in) {
      EXPECT_TRUE(GetParam().refuse_hard_links) << "the input's name is vacant";
      EXPECT_EQ(bak, "file " + original);
    } else if (*in == "file " + new_text) {
      EXPECT_EQ(bak, "file " + original) << "the new text stands without its backup";
    } else {
      EXPECT_EQ(*in, "file " + original);
    }
    // The new file's hidden name holds the new text so far.
    if (fresh) {
      EXPECT_EQ(("file " + new_text).rfind(*fresh, 0), 0u) << "not a start of the new text";
    }
    // The old backup is where it was, set aside, or replaced by the original.
    if (GetParam().old_backup) {
      EXPECT_TRUE(bak == old_backup || bak == "file " + original || aside == old_backup);
      if (aside) {
        EXPECT_EQ(*aside, old_backup);
      }
    } else {
      EXPECT_FALSE(aside);
      EXPECT_TRUE(!bak || bak == "file " + original);
    }
    testing::FolderSnapshot rest_before = before;
    rest_before.erase(input);
    rest_before.erase(backup);
    EXPECT_TRUE(rest == rest_before) << testing::differences(rest_before, rest);
  }

  // A run again to the end keeps every word and leaves none of the hidden names. Where
  // the new text stood already, the run again at the same width changes nothing: the
  // original stays in the backup.
  void expect_run_again_keeps_every_word() const {
    if (!folder.exists(input)) return expect_both_named();
    const bool new_text_stood = read_file(input) == new_text;
    const Child again = run_child({});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(words_of(read_file(input)), words_of(original));
    EXPECT_TRUE(folder.exists(backup));
    EXPECT_FALSE(folder.exists(new_name));
    EXPECT_FALSE(folder.exists(aside_name));
    if (new_text_stood) {
      EXPECT_EQ(read_file(input), new_text);
      EXPECT_EQ(read_file(backup), original) << "the only original was replaced";
    }
  }

  // Without hard links, stopped between its renames: a run again on the name finds it
  // missing and names where the original and the whole new text are, touching nothing.
  void expect_both_named() const {
    const testing::FolderSnapshot left = testing::snapshot_of(folder.path());
    using namespace messages;
    std::vector<std::string> note = {MSG_STOPPED_RUN_ORIGINAL.str() + backup,
                                     MSG_STOPPED_RUN_NEW.str() + new_name,
                                     MSG_STOPPED_RUN_RENAME.str() + input};
    // An old backup set aside and still waiting is named too.
    if (folder.exists(aside_name)) {
      note.push_back(MSG_STOPPED_RUN_ASIDE.str() + aside_name);
      note.push_back(MSG_STOPPED_RUN_OLDER.str() + backup + MSG_STOPPED_RUN_REMOVE.str());
    }
    EXPECT_EQ(what_a_stopped_run_left(input), note);
    EXPECT_EQ(read_file(backup), original);
    EXPECT_EQ(read_file(new_name), new_text);
    EXPECT_TRUE(testing::snapshot_of(folder.path()) == left);
  }

  std::string original;
  std::string new_text;
  testing::FolderSnapshot before;
  long calls_in_a_run = 0;
};

TEST_P(InPlace, KilledAtAnyCallTheWholeTextSurvivesAndARunAgainLosesNoWord) {
  for (long k = 1; k <= calls_in_a_run; ++k) {
    SCOPED_TRACE("killed at call " + std::to_string(k) + " of " + std::to_string(calls_in_a_run));
    lay_out();
    EXPECT_EQ(run_child({AtCall::kill, k}).exit_code, 99);
    expect_whole_text(testing::snapshot_of(folder.path()));
    expect_run_again_keeps_every_word();
    if (HasFailure()) break;
  }
}

TEST_P(InPlace, SignalAtAnyCallGivesTheFolderBackOrCompletesAsDone) {
  const int signals[] = {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS};
  for (long k = 1; k <= calls_in_a_run; ++k) {
    const int signo = signals[k % std::size(signals)];
    SCOPED_TRACE("signal " + std::string(sigabbrev_np(signo)) + " at call " + std::to_string(k));
    lay_out();
    CallPlan at_k{AtCall::signal, k};
    at_k.signo = signo;
    const int code = run_child(at_k).exit_code;
    const testing::FolderSnapshot after = testing::snapshot_of(folder.path());
    EXPECT_TRUE(after == before || completed(after)) << testing::differences(before, after);
    // Once the new text stands the change is done: the run ends as a run that is done.
    EXPECT_EQ(code, after == before ? 128 + signo : 0);
    expect_run_again_keeps_every_word();
    if (HasFailure()) break;
  }
}

// Whether this folder's file system gives read leases to this process.
bool leases_here(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool given = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) ::close(fd);
  return given;
}

// Another program at the run's k-th read: one that appends to the input, and one that
// opens it for writing (seen by the run's lease alone, for it changes nothing yet).
TEST_P(InPlace, AWriterDuringTheRunEndsItWithNothingChanged) {
  for (const AtCall writer : {AtCall::grow, AtCall::open_for_writing}) {
    const bool appends = writer == AtCall::grow;
    if (!appends && !leases_here(folder.path(input))) {
      std::cout << "*** NOT TESTED: a writer seen by a lease; this file system gives none\n";
      continue;
    }
    for (long k = 1;; ++k) {
      SCOPED_TRACE(std::string(appends ? "the input grows" : "a writer opens the input") +
                   " at its read " + std::to_string(k));
      lay_out();
      const Child child = run_child({writer, k, "read"});
      if (child.calls < k) break;  // the run reads fewer times
      EXPECT_EQ(child.exit_code, 1);
      testing::FolderSnapshot expected = before;
      if (appends) expected[input] = "file " + original + grown_text;
      const testing::FolderSnapshot after = testing::snapshot_of(folder.path());
      EXPECT_TRUE(after == expected) << testing::differences(expected, after);
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Crash, InPlace, ::testing::ValuesIn(scenes),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(CrashNoDirectAtOpen, InPlace, ::testing::ValuesIn(scenes_refused_at_open),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(CrashNoDirectAtWrite, InPlace,
                         ::testing::ValuesIn(scenes_refused_at_write),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A call that fails gives the folder back as it was ---

struct FaultCase {
  const char* call;
  int fault;
};

class FaultAtAnyCall : public InPlace {};

TEST_P(FaultAtAnyCall, FailedCallGivesTheFolderBackOrTheRunCompletes) {
  const FaultCase faults[] = {{"renameat2", EIO}, {"renameat", EIO},    {"linkat", EMLINK},
                              {"linkat", ENOSPC}, {"write", ENOSPC},    {"fsync", EIO},
                              {"unlinkat", EIO},  {"fsetxattr", EPERM}, {"openat", EMFILE},
                              {"read", EIO},      {"fchmod", EIO},      {"fstatat", EIO}};
  for (const FaultCase& f : faults) {
    for (long k = 1; k <= calls_in_a_run; ++k) {
      SCOPED_TRACE(std::string(f.call) + " fails (" + strerrorname_np(f.fault) + ") at its call " +
                   std::to_string(k));
      lay_out();
      CallPlan at_k{AtCall::fault, k, f.call, f.fault};
      const Child child = run_child(at_k);
      if (child.calls < k) break;  // the run makes fewer calls of that name
      const testing::FolderSnapshot after = testing::snapshot_of(folder.path());
      if (child.exit_code == 0) {
        // An old backup that could not be removed once the new one stood is removed by
        // the next run; nothing else may be left.
        testing::FolderSnapshot rest = after;
        if (rest.count(aside_name) && rest.at(aside_name) == "file " + old_backup_text)
          rest.erase(aside_name);
        EXPECT_TRUE(completed(rest)) << testing::differences(before, after);
      } else {
        EXPECT_TRUE(after == before) << "exit " << child.exit_code << "\n"
                                     << testing::differences(before, after);
      }
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAtAnyCall, ::testing::ValuesIn(scenes),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(FaultsNoDirectAtOpen, FaultAtAnyCall,
                         ::testing::ValuesIn(scenes_refused_at_open),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(FaultsNoDirectAtWrite, FaultAtAnyCall,
                         ::testing::ValuesIn(scenes_refused_at_write),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rewrap::reflow
