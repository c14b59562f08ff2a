// The judged open on real entries: each kind of entry gets its verdict, and only a
// regular file (or a link to one that the rule lets be followed) is opened for reading.

#include "platform/files/judged_open.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/file_calls.hpp"
#include "platform/files/leases.hpp"
#include "support/temp_dir.hpp"

namespace rewrap::platform {
namespace {

using testing::TempDir;

struct JudgedCase {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes "entry"
  Links links;
  Judged verdict;
};

std::ostream& operator<<(std::ostream& out, const JudgedCase& c) {
  return out << c.name;
}

void make_file(const TempDir& d) {
  d.write_file("entry", "text\n");
}

const std::vector<JudgedCase> judged_cases = {
    {"File", make_file, Links::followed, Judged::opened},
    {"FileWithLinksRefused", make_file, Links::refused, Judged::opened},
    {"LinkToAFile",
     [](const TempDir& d) {
       d.write_file("file", "text\n");
       ASSERT_EQ(symlink("file", d.path("entry").c_str()), 0);
     },
     Links::followed, Judged::opened},
    {"LinkWhereNoneIsTaken",
     [](const TempDir& d) {
       d.write_file("file", "text\n");
       ASSERT_EQ(symlink("file", d.path("entry").c_str()), 0);
     },
     Links::refused, Judged::not_regular},
    {"Missing", [](const TempDir&) {}, Links::followed, Judged::missing},
    {"LinkThatLeadsNowhere",
     [](const TempDir& d) { ASSERT_EQ(symlink("nowhere", d.path("entry").c_str()), 0); },
     Links::followed, Judged::missing},
    {"Folder", [](const TempDir& d) { d.make_dir("entry"); }, Links::followed, Judged::not_regular},
    {"Fifo", [](const TempDir& d) { ASSERT_EQ(mkfifo(d.path("entry").c_str(), 0644), 0); },
     Links::followed, Judged::not_regular},
    {"LinkToADevice",
     [](const TempDir& d) { ASSERT_EQ(symlink("/dev/null", d.path("entry").c_str()), 0); },
     Links::followed, Judged::not_regular},
};

class JudgedOpen : public ::testing::TestWithParam<JudgedCase> {};

TEST_P(JudgedOpen, EachEntryGetsItsVerdictAndOnlyAFileIsOpened) {
  const JudgedCase& c = GetParam();
  TempDir dir;
  c.make(dir);
  const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  const JudgedFile judged = open_judged(folder, "entry", c.links);
  EXPECT_EQ(static_cast<int>(judged.verdict), static_cast<int>(c.verdict));
  EXPECT_EQ(judged.fd >= 0, c.verdict == Judged::opened);
  if (judged.fd >= 0) {
    // Open for reading, the very file judged.
    struct stat st {};
    ASSERT_EQ(::fstat(judged.fd, &st), 0);
    EXPECT_EQ(st.st_ino, judged.file.st_ino);
    char byte = 0;
    EXPECT_EQ(::read(judged.fd, &byte, 1), 1);
    EXPECT_EQ(byte, 't');
    ::close(judged.fd);
  }
  ::close(folder);
}

INSTANTIATE_TEST_SUITE_P(Files, JudgedOpen, ::testing::ValuesIn(judged_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Root follows another user's link only to that user's own file.
TEST(JudgedOpenRule, AStrangersLinkToAnotherOwnersFileIsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "\n*** NOT TESTED: needs root ***\n";
  TempDir dir;
  dir.write_file("file", "text\n");
  ASSERT_EQ(symlink("file", dir.path("entry").c_str()), 0);
  ASSERT_EQ(lchown(dir.path("entry").c_str(), 65534, 65534), 0);
  const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(static_cast<int>(open_judged(folder, "entry", Links::followed).verdict),
            static_cast<int>(Judged::stranger_link));
  ASSERT_EQ(chown(dir.path("file").c_str(), 65534, 65534), 0);
  const JudgedFile judged = open_judged(folder, "entry", Links::followed);
  EXPECT_EQ(static_cast<int>(judged.verdict), static_cast<int>(Judged::opened));
  if (judged.fd >= 0) ::close(judged.fd);
  ::close(folder);
}

int no_proc(int dir, const char* name, int flags, mode_t mode) {
  if (std::strncmp(name, "/proc/", 6) == 0) {
    errno = ENOENT;
    return -1;
  }
  return system_file_calls().openat(dir, name, flags, mode);
}

// Without the process's view of its descriptors there is no way to the object held: it
// is not opened by name instead.
TEST(JudgedOpenRule, WithoutProcNothingIsOpened) {
  TempDir dir;
  make_file(dir);
  const int folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  file_calls.openat = no_proc;
  const JudgedFile judged = open_judged(folder, "entry", Links::followed);
  file_calls = system_file_calls();
  EXPECT_EQ(static_cast<int>(judged.verdict), static_cast<int>(Judged::no_proc));
  EXPECT_LT(judged.fd, 0);
  ::close(folder);
}

// A read lease: refused while another description holds the file open for writing,
// broken (and given up at once) when one opens it for writing later.
TEST(Leases, AWriterBeforeIsRefusedAndAWriterLaterBreaksTheLease) {
  TempDir dir;
  make_file(dir);
  const int reader = ::open(dir.path("entry").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const Lease first = take_read_lease(reader);
  if (first == Lease::not_taken) {
    ::close(reader);
    GTEST_SKIP() << "\n*** NOT TESTED: this file system gives no read leases ***\n";
  }
  EXPECT_EQ(static_cast<int>(first), static_cast<int>(Lease::held));
  EXPECT_FALSE(lease_broken(reader));
  // Not waiting: turned away while the lease stands, and the lease is broken.
  const int writer = ::open(dir.path("entry").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_LT(writer, 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_TRUE(lease_broken(reader));
  // The lease was given up: the writer gets in now, and no new lease is had meanwhile.
  const int later = ::open(dir.path("entry").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(later, 0);
  EXPECT_EQ(static_cast<int>(take_read_lease(reader)), static_cast<int>(Lease::writer));
  if (later >= 0) ::close(later);
  EXPECT_EQ(static_cast<int>(take_read_lease(reader)), static_cast<int>(Lease::held));
  let_go(reader);
}

}  // namespace
}  // namespace rewrap::platform
