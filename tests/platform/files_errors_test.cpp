// Failures and their error numbers, a full disk among them.

#include "files_fixture.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/moves.hpp"

namespace rewrap::platform {
namespace {

using reflow::bytes_of;
using reflow::ShortString;

// --- Errors ---

struct ErrorCase {
  const char* what;
  // Prepares the file, then runs the failing operation.
  void (*op)(TextFile&);
  int number;
  // The operation named in the report, which may be an inner one: a line with text fails in
  // write_text, and read_line_piece fails in at_file_end.
  const char* location;
};

void open_output_file(TextFile& f) {
  open_for(f, "out.txt", FileMode::output);
}

// Creates the file first, empty, because opening a missing file for input would itself fail and
// hide the error under test.
void open_input_file(TextFile& f) {
  ::close(::open("in.txt", O_WRONLY | O_CREAT, 0600));
  open_for(f, "in.txt", FileMode::input);
}

const ErrorCase error_cases[] = {
    {"close a file never opened", [](TextFile& f) { close_file(f); }, 103, "close_file"},
    {"close twice",
     [](TextFile& f) {
       open_output_file(f);
       close_file(f);
       close_file(f);
     },
     103, "close_file"},
    {"write to a closed file", [](TextFile& f) { DosLines::write_line(f); }, 105, "write_line"},
    {"write a line to a closed file", [](TextFile& f) { DosLines::write_line(f, bytes_of("y")); },
     105, "write_text"},
    {"write to an input file",
     [](TextFile& f) {
       open_input_file(f);
       DosLines::write_line(f, bytes_of("y"));
     },
     105, "write_text"},
    {"write a Unix line to an input file",
     [](TextFile& f) {
       open_input_file(f);
       UnixLines::write_line(f, bytes_of("y"));
     },
     105, "write_line"},
    {"read from an output file",
     [](TextFile& f) {
       open_output_file(f);
       ShortString<255> spare;
       DosLines::read_line_piece(f, spare);
     },
     104, "at_file_end"},
    {"read from a closed file",
     [](TextFile& f) {
       ShortString<255> spare;
       DosLines::read_line_piece(f, spare);
     },
     104, "at_file_end"},
    {"read Unix text from an output file",
     [](TextFile& f) {
       open_output_file(f);
       ShortString<255> spare;
       UnixLines::read_part(f, spare, 255);
     },
     104, "read_chunk"},
    {"test the end of a closed file", [](TextFile& f) { DosLines::at_file_end(f); }, 104,
     "at_file_end"},
    {"test the line end of an output file",
     [](TextFile& f) {
       open_output_file(f);
       DosLines::at_line_end(f);
     },
     104, "at_line_end"},
    {"skip a line end of a closed file", [](TextFile& f) { DosLines::skip_line_end(f); }, 104,
     "skip_line_end"},
};

void PrintTo(const ErrorCase& row, std::ostream* os) {
  *os << row.what;
}

class Errors : public FilesTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, FailureEndsTheProgramWithItsNumberAndOperation) {
  const ErrorCase& row = GetParam();
  TextFile f;
  const RuntimeError error = runtime_error_of([&] { row.op(f); });
  EXPECT_EQ(error.number, row.number) << row.what;
  // The full stop is part of the search, so that a longer operation name with the same beginning
  // does not match.
  EXPECT_NE(error.report.find("Runtime error " + std::to_string(row.number) + " at " +
                              row.location + "."),
            std::string::npos)
      << row.what << "\n"
      << error.report;
}

INSTANTIATE_TEST_SUITE_P(Files, Errors, ::testing::ValuesIn(error_cases));

TEST_F(FilesTest, FailedCloseStillClosesAndReportsTheError) {
  file_calls.close = [](int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
  };
  TextFile f;
  open_for(f, "out.txt", FileMode::output);
  DosLines::write_line(f, bytes_of("x"));
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
  EXPECT_EQ(f.mode, FileMode::closed);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(dir.read_file("out.txt"), "x\r\n");
}

// Another user swaps a link on the way between the look at its owner and its reading:
// the folder it now leads to was never judged, and is not taken.
TEST_F(FilesTest, ALinkSwappedWhileItIsFollowedLeadsNowhere) {
  ASSERT_EQ(::mkdir("judged", 0700), 0);
  ASSERT_EQ(::mkdir("other", 0700), 0);
  ASSERT_EQ(::symlink("judged", "way"), 0);
  const int followed = open_folder_by_rule("way", nullptr);  // unswapped, it is followed
  EXPECT_GE(followed, 0);
  ::close(followed);
  file_calls.readlinkat = [](int dir, const char* name, char* buffer, std::size_t size) {
    ::unlink("way");
    ::symlink("other", "way");
    return ::readlinkat(dir, name, buffer, size);
  };
  bool stranger_link = false;
  EXPECT_LT(open_folder_by_rule("way", &stranger_link), 0);
  EXPECT_TRUE(stranger_link);
}

TEST_F(FilesTest, NoRoomForTheBufferIsAHeapOverflow) {
#ifdef REWRAP_ASAN
  GTEST_SKIP() << "AddressSanitizer ends the program on a huge allocation instead of failing it";
#endif
  dir.write_file("in.txt", "x");
  // No allocation of this size can succeed, so the failure comes from the buffer and not from the
  // file, which exists.
  test_buffer_size = SIZE_MAX / 2;
  TextFile f;
  const RuntimeError error = runtime_error_of([&] { open_for(f, "in.txt", FileMode::input); });
  EXPECT_EQ(error.number, error_heap_overflow);
  EXPECT_NE(error.report.find("at open_input."), std::string::npos) << error.report;
}

// --- A full disk ---

TEST_F(FilesTest, WritingToAFullDeviceIsADiskWriteError) {
  // /dev/full answers every write with ENOSPC.
  TextFile f;
  open_for(f, "/dev/full", FileMode::output);
  DosLines::write_line(f, bytes_of("lost"));
  const RuntimeError at_close = runtime_error_of([&] { close_file(f); });
  EXPECT_EQ(at_close.number, error_disk_write);
  EXPECT_NE(at_close.report.find("Runtime error 101 at close_file."), std::string::npos);
  EXPECT_EQ(f.mode, FileMode::closed);

  test_buffer_size = 4;
  open_for(f, "/dev/full", FileMode::output);
  const RuntimeError at_write =
      runtime_error_of([&] { DosLines::write_line(f, bytes_of("four")); });
  EXPECT_EQ(at_write.number, error_disk_write);
  EXPECT_NE(at_write.report.find("Runtime error 101 at write_line."), std::string::npos);
}

// A small tmpfs mounted for one test, unmounted after it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path) : path_(path) {
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    // Read at once, before another call can change errno.
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // Detaches the file system even if a file on it is still open, as may be the case after a
    // failed write.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
};

TEST_F(FilesTest, AFullFileSystemIsADiskWriteError) {
  dir.make_dir("small");
  SmallFileSystem small(dir.path("small"));
  if (!small.mounted())
    GTEST_SKIP() << "*** NOT TESTED: cannot mount a tmpfs to fill (" << small.error()
                 << "); run as root to test ENOSPC on a real file system ***";
  const std::string line(200, 'f');
  TextFile f;
  open_for(f, "small/out.txt", FileMode::output);
  const RuntimeError error = runtime_error_of([&] {
    for (int i = 0; i < 10000; ++i) DosLines::write_line(f, bytes_of(line));
    close_file(f);
  });
  EXPECT_EQ(error.number, error_disk_write);

  // The same disk, full at close: the number is reported and the file is closed.
  TextFile g;
  open_for(g, "small/more.txt", FileMode::output);
  DosLines::write_line(g, bytes_of(line));
  EXPECT_EQ(runtime_error_of([&] { close_file(g); }).number, error_disk_write);
  EXPECT_EQ(g.mode, FileMode::closed);
}

TEST_F(FilesTest, MoveToAnotherFileSystemIsNotSameDevice) {
  dir.make_dir("other");
  SmallFileSystem other(dir.path("other"));
  if (!other.mounted())
    GTEST_SKIP() << "*** NOT TESTED: cannot mount a second file system (" << other.error()
                 << "); run as root to test a rename across devices ***";
  dir.write_file("a.txt", "a");
  // move_entry returns the error number instead of ending the program. The checks after it show
  // that it does not fall back to copying: the source is intact and no target appears.
  EXPECT_EQ(move_entry(AT_FDCWD, "a.txt", AT_FDCWD, "other/a.txt"), error_not_same_device);
  EXPECT_EQ(dir.read_file("a.txt"), "a");
  EXPECT_FALSE(dir.exists("other/a.txt"));
}

TEST_F(FilesTest, FailedReadIsADiskReadErrorOfTheOperationThatRead) {
  file_calls.read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  dir.write_file("in.txt", "text");
  TextFile f;
  open_for(f, "in.txt", FileMode::input);
  ShortString<255> spare;
  const RuntimeError error = runtime_error_of([&] { DosLines::read_line_piece(f, spare); });
  EXPECT_EQ(error.number, error_disk_read);
  EXPECT_NE(error.report.find("Runtime error 100 at at_file_end."), std::string::npos)
      << error.report;
}

}  // namespace
}  // namespace rewrap::platform
