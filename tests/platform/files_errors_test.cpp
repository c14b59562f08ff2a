// Failures and their error numbers, a full disk among them.

#include "files_fixture.hpp"

namespace rewrap::platform {
namespace {

// --- Errors ---

struct ErrorCase {
  const char* what;
  // Prepares the directory and the file variable, then runs the failing operation.
  std::function<void(TempDir&, TextFile&, Check)> op;
  int number;
  const char* location;
  bool has_check;  // the operation also runs unchecked
};

void assign_name(TextFile& f, const char* name) {
  assign_file(f, bytes_of(name));
}

const ErrorCase error_cases[] = {
    {"open a missing file",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "MISSING.TXT");
       open_read(f, c);
     },
     2, "open_read", true},
    {"open in a missing directory",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "NODIR\\A.TXT");
       open_read(f, c);
     },
     3, "open_read", true},
    {"open a directory for reading",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       assign_name(f, "SUB");
       open_read(f, c);
     },
     5, "open_read", true},
    {"a name with a slash cannot exist",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       d.write_file("sub/a.txt", "x");
       assign_name(f, "SUB/A.TXT");
       open_read(f, c);
     },
     2, "open_read", true},
    {"create in a missing directory",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "NODIR\\A.TXT");
       open_write(f, c);
     },
     3, "open_write", true},
    {"create over a directory",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       assign_name(f, "SUB");
       open_write(f, c);
     },
     5, "open_write", true},
    {"close a file never opened", [](TempDir&, TextFile& f, Check c) { close_file(f, c); }, 103,
     "close_file", true},
    {"close twice",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "OUT.TXT");
       open_write(f);
       close_file(f);
       close_file(f, c);
     },
     103, "close_file", true},
    {"write to a closed file", [](TempDir&, TextFile& f, Check) { write_line(f); }, 105,
     "write_line", false},
    {"write to an input file",
     [](TempDir& d, TextFile& f, Check) {
       d.write_file("in.txt", "x");
       assign_name(f, "IN.TXT");
       open_read(f);
       write_text(f, bytes_of("y"));
     },
     105, "write_text", false},
    {"read from an output file",
     [](TempDir&, TextFile& f, Check) {
       assign_name(f, "OUT.TXT");
       open_write(f);
       ShortString<255> s;
       read_chunk(f, s);
     },
     104, "read_chunk", false},
    {"test the end of a closed file", [](TempDir&, TextFile& f, Check) { at_file_end(f); }, 104,
     "at_file_end", false},
    {"test the line end of an output file",
     [](TempDir&, TextFile& f, Check) {
       assign_name(f, "OUT.TXT");
       open_write(f);
       at_line_end(f);
     },
     104, "at_line_end", false},
    {"skip a line end of a closed file", [](TempDir&, TextFile& f, Check) { skip_line_end(f); },
     104, "skip_line_end", false},
    {"rename onto an existing file",
     [](TempDir& d, TextFile& f, Check c) {
       d.write_file("a.txt", "a");
       d.write_file("b.txt", "b");
       assign_name(f, "A.TXT");
       rename_file(f, bytes_of("B.TXT"), c);
     },
     5, "rename_file", true},
    {"rename onto a name that differs in case only",
     [](TempDir& d, TextFile& f, Check c) {
       d.write_file("a.txt", "a");
       d.write_file("A.BAK", "b");
       assign_name(f, "A.TXT");
       rename_file(f, bytes_of("a.bak"), c);
     },
     5, "rename_file", true},
    {"rename a missing file",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "MISSING.TXT");
       rename_file(f, bytes_of("B.TXT"), c);
     },
     2, "rename_file", true},
    {"rename a directory",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       assign_name(f, "SUB");
       rename_file(f, bytes_of("OTHER"), c);
     },
     5, "rename_file", true},
    {"rename into a missing directory",
     [](TempDir& d, TextFile& f, Check c) {
       d.write_file("a.txt", "a");
       assign_name(f, "A.TXT");
       rename_file(f, bytes_of("NODIR\\A.TXT"), c);
     },
     3, "rename_file", true},
    {"erase a read-only file",
     [](TempDir& d, TextFile& f, Check c) {
       d.write_file("ro.txt", "keep");
       ASSERT_EQ(::chmod(d.path("ro.txt").c_str(), 0444), 0);
       assign_name(f, "RO.TXT");
       erase_file(f, c);
     },
     5, "erase_file", true},
    {"erase a directory",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       assign_name(f, "SUB");
       erase_file(f, c);
     },
     5, "erase_file", true},
    {"erase a missing file",
     [](TempDir&, TextFile& f, Check c) {
       assign_name(f, "MISSING.TXT");
       erase_file(f, c);
     },
     2, "erase_file", true},
    {"erase never follows wildcards",
     [](TempDir& d, TextFile& f, Check c) {
       d.write_file("a.txt", "a");
       assign_name(f, "*.TXT");
       erase_file(f, c);
     },
     2, "erase_file", true},
};

void PrintTo(const ErrorCase& row, std::ostream* os) {
  *os << row.what;
}

class Errors : public FilesTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(Errors, CheckedFailureEndsTheProgramWithItsNumberAndOperation) {
  const ErrorCase& row = GetParam();
  TextFile f;
  const RuntimeError error = runtime_error_of([&] { row.op(dir, f, Check::checked); });
  EXPECT_EQ(error.number, row.number) << row.what;
  EXPECT_NE(error.report.find("Runtime error " + std::to_string(row.number) + " at " +
                              row.location + "."),
            std::string::npos)
      << row.what << "\n"
      << error.report;
}

class UncheckedErrors : public Errors {};

TEST_P(UncheckedErrors, FailureIsKeptForIoResultOnly) {
  const ErrorCase& row = GetParam();
  TextFile f;
  row.op(dir, f, Check::unchecked);
  EXPECT_EQ(io_result(), row.number) << row.what;
  EXPECT_EQ(io_result(), 0) << "reading clears it";
  EXPECT_EQ(f.mode, FileMode::closed) << row.what;
  EXPECT_EQ(f.fd, -1) << row.what;
}

std::vector<ErrorCase> cases_with_check() {
  std::vector<ErrorCase> rows;
  for (const ErrorCase& row : error_cases)
    if (row.has_check) rows.push_back(row);
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Files, Errors, ::testing::ValuesIn(error_cases));
INSTANTIATE_TEST_SUITE_P(Files, UncheckedErrors, ::testing::ValuesIn(cases_with_check()));

TEST_F(FilesTest, RefusedOperationsLeaveTheFilesAsTheyWere) {
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  dir.write_file("ro.txt", "keep");
  ASSERT_EQ(::chmod(dir.path("ro.txt").c_str(), 0444), 0);
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  assign(f, "RO.TXT");
  erase_file(f, unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("a.txt"), "a");
  EXPECT_EQ(dir.read_file("b.txt"), "b");
  EXPECT_EQ(dir.read_file("ro.txt"), "keep");
}

TEST_F(FilesTest, UncheckedSuccessClearsTheResult) {
  TextFile f;
  assign(f, "MISSING.TXT");
  open_read(f, unchecked);
  dir.write_file("missing.txt", "now here");
  open_read(f, unchecked);
  EXPECT_EQ(io_result(), 0);
  EXPECT_EQ(f.mode, FileMode::input);
  close_file(f);
}

TEST_F(FilesTest, FailedCloseStillClosesAndReportsTheError) {
  file_calls.close = [](int fd) {
    ::close(fd);
    errno = EIO;
    return -1;
  };
  TextFile f;
  assign(f, "OUT.TXT");
  open_write(f);
  write_text(f, bytes_of("x"));
  close_file(f, unchecked);
  EXPECT_EQ(io_result(), error_disk_write);
  EXPECT_EQ(f.mode, FileMode::closed);
  EXPECT_EQ(dir.read_file("out.txt"), "x");
  open_write(f);
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
}

TEST_F(FilesTest, NoRoomForTheBufferIsAHeapOverflow) {
#ifdef REWRAP_ASAN
  GTEST_SKIP() << "AddressSanitizer ends the program on a huge allocation instead of failing it";
#endif
  dir.write_file("in.txt", "x");
  test_buffer_size = SIZE_MAX / 2;
  TextFile f;
  assign(f, "IN.TXT");
  const RuntimeError error = runtime_error_of([&] { open_read(f); });
  EXPECT_EQ(error.number, error_heap_overflow);
  EXPECT_NE(error.report.find("at open_read."), std::string::npos) << error.report;
}

// --- A full disk ---

TEST_F(FilesTest, WritingToAFullDeviceIsADiskWriteError) {
  // /dev/full answers every write with ENOSPC.
  TextFile f;
  assign(f, "X:\\DEV\\FULL");
  open_write(f);
  write_text(f, bytes_of("lost"));
  const RuntimeError at_close = runtime_error_of([&] { close_file(f); });
  EXPECT_EQ(at_close.number, error_disk_write);
  EXPECT_NE(at_close.report.find("Runtime error 101 at close_file."), std::string::npos);
  EXPECT_EQ(f.mode, FileMode::closed);

  test_buffer_size = 4;
  open_write(f);
  write_text(f, bytes_of("four"));
  const RuntimeError at_write = runtime_error_of([&] { write_line(f); });
  EXPECT_EQ(at_write.number, error_disk_write);
  EXPECT_NE(at_write.report.find("Runtime error 101 at write_line."), std::string::npos);
}

// A small tmpfs mounted for one test, unmounted after it.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& path) : path_(path) {
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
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
  assign(f, "SMALL\\OUT.TXT");
  open_write(f);
  const RuntimeError error = runtime_error_of([&] {
    for (int i = 0; i < 10000; ++i) {
      write_text(f, bytes_of(line));
      write_line(f);
    }
    close_file(f);
  });
  EXPECT_EQ(error.number, error_disk_write);

  // The same disk, unchecked at close: the number is kept and the file is closed.
  TextFile g;
  assign(g, "SMALL\\MORE.TXT");
  open_write(g);
  write_text(g, bytes_of(line));
  close_file(g, unchecked);
  EXPECT_EQ(io_result(), error_disk_write);
  EXPECT_EQ(g.mode, FileMode::closed);
}

TEST_F(FilesTest, RenameToAnotherFileSystemIsNotSameDevice) {
  dir.make_dir("other");
  SmallFileSystem other(dir.path("other"));
  if (!other.mounted())
    GTEST_SKIP() << "*** NOT TESTED: cannot mount a second file system (" << other.error()
                 << "); run as root to test a rename across devices ***";
  dir.write_file("a.txt", "a");
  TextFile f;
  assign(f, "A.TXT");
  const RuntimeError error = runtime_error_of([&] { rename_file(f, bytes_of("OTHER\\A.TXT")); });
  EXPECT_EQ(error.number, error_not_same_device);
  EXPECT_EQ(dir.read_file("a.txt"), "a");
}

TEST_F(FilesTest, FailedReadIsADiskReadErrorOfTheOperationThatRead) {
  file_calls.read = [](int, void*, std::size_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  dir.write_file("in.txt", "text");
  TextFile f;
  assign(f, "IN.TXT");
  open_read(f);
  const RuntimeError error = runtime_error_of([&] { at_file_end(f); });
  EXPECT_EQ(error.number, error_disk_read);
  EXPECT_NE(error.report.find("Runtime error 100 at at_file_end."), std::string::npos)
      << error.report;
}

}  // namespace
}  // namespace rewrap::platform
