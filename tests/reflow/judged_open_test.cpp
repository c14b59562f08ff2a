// What is opened for reading is what was judged: another program swaps the input's entry
// at one system call after another of the look before the page and of the run, for a
// FIFO or for a link to a device or a FIFO, and nothing but regular files and folders is
// ever opened for reading, and the text stays whole in the folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "cmdline/switches.hpp"
#include "platform/console/test_console.hpp"
#include "platform/files/file_calls.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/leases.hpp"
#include "reflow/kind_of_text.hpp"
#include "reflow/reflow.hpp"
#include "reflow/run.hpp"
#include "reflow/text_kind.hpp"
#include "reflow_run.hpp"
#include "support/folder_snapshot.hpp"

namespace rewrap::reflow {
namespace {

using platform::file_calls;

platform::FileCalls system_calls;
std::string folder_path;
long opens_seen;
long swap_at;
std::vector<std::string> opened_wrongly;  // what was opened for reading that is no file

const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// At the k-th open, just before it, the entry and the trap change places.
int swapping_openat(int dir, const char* name, int flags, mode_t mode) {
  if (++opens_seen == swap_at)
    renameat2(AT_FDCWD, (folder_path + "/notes.txt").c_str(), AT_FDCWD,
              (folder_path + "/trap").c_str(), RENAME_EXCHANGE);
  const int fd = system_calls.openat(dir, name, flags, mode);
  struct stat st {};
  if (fd >= 0 && (flags & O_PATH) == 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode))
    opened_wrongly.push_back(std::string(kind_of(st.st_mode)) + " through " + name);
  return fd;
}

struct Trap {
  const char* name;
  std::function<void(const testing::TempDir&)> make;  // makes "trap"
};

std::ostream& operator<<(std::ostream& out, const Trap& t) {
  return out << t.name;
}

const std::string original =
    "A first line that is long enough to be cut at the default width of seventy-eight "
    "characters, surely.\r\nShort.\r\n";

class JudgedOpen : public testing::ReflowRun, public ::testing::WithParamInterface<Trap> {
 protected:
  void lay_out() const {
    for (const auto& [name, entry] : testing::snapshot_of(folder.path()))
      unlink(folder.path(name).c_str());
    write_file("notes.txt", original);
    GetParam().make(folder);
  }

  // The look before the page and the run, as the program makes them.
  void look_and_run() {
    platform::HostName found = platform::find_host_name(bytes_of("NOTES.TXT"));
    if (found.exists && platform::check_input(found) == platform::InputCheck::fine) {
      kind_of_text(found);
      cmdline::found_input = found;
      try {
        backup_and_reflow();
      } catch (const platform::Halted&) {
      }
    }
    for (platform::TextFile* f : {&input_file, &output_file}) {
      try {
        if (f->mode != platform::FileMode::closed) platform::close_file(*f);
      } catch (const platform::Halted&) {
      }
    }
    if (found.held >= 0 && fcntl(found.held, F_GETFD) >= 0) platform::let_go(found.held);
    if (found.folder >= 0) ::close(found.folder);
  }

  // The original is whole under one of the names, whatever the run did.
  bool original_kept() const {
    for (const char* name : {"notes.txt", "trap", "notes.bak"}) {
      struct stat st {};
      if (lstat(folder.path(name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          read_file(name) == original)
        return true;
    }
    return false;
  }
};

TEST_P(JudgedOpen, AnEntrySwappedAtAnyOpenIsNeverOpenedUnlessItIsAFile) {
  system_calls = platform::system_file_calls();
  folder_path = folder.path();
  cmdline::line_width = cmdline::default_line_width;
  lay_out();
  file_calls.openat = swapping_openat;
  opens_seen = 0;
  swap_at = 0;
  look_and_run();
  const long opens_in_a_run = opens_seen;
  ASSERT_GT(opens_in_a_run, 4);
  for (swap_at = 1; swap_at <= opens_in_a_run + 1; ++swap_at) {
    SCOPED_TRACE("swapped at open " + std::to_string(swap_at));
    lay_out();
    opens_seen = 0;
    opened_wrongly.clear();
    look_and_run();
    EXPECT_TRUE(opened_wrongly.empty()) << opened_wrongly.front();
    EXPECT_TRUE(original_kept()) << testing::differences({}, testing::snapshot_of(folder.path()));
    if (HasFailure()) break;
  }
  file_calls = platform::system_file_calls();
}

const std::vector<Trap> traps = {
    {"Fifo", [](const testing::TempDir& d) { ASSERT_EQ(mkfifo(d.path("trap").c_str(), 0644), 0); }},
    {"LinkToAFifo",
     [](const testing::TempDir& d) {
       ASSERT_EQ(mkfifo(d.path("pipe").c_str(), 0644), 0);
       ASSERT_EQ(symlink("pipe", d.path("trap").c_str()), 0);
     }},
    {"LinkToADevice",
     [](const testing::TempDir& d) { ASSERT_EQ(symlink("/dev/null", d.path("trap").c_str()), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Swaps, JudgedOpen, ::testing::ValuesIn(traps),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rewrap::reflow
