/*
 * Tests text files from opening to closing, with renaming, erasing, searching and path splitting,
 * on real files in a fresh directory. A test typically assigns a DOS name to a TextFile, opens it,
 * reads or writes, and compares the bytes on disk or the pieces read with the expected ones.
 * Failures come from real file states or from fakes put into the global file_calls, which together
 * with test_buffer_size last until the fixture's TearDown. A checked failure arrives as a Halted
 * exception, while an unchecked one leaves a number that io_result returns once and clears.
 */
#include "platform/files.hpp"
#include "platform/test_hooks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/system.hpp"
#include "platform/test_console.hpp"
#include "support/console_fixture.hpp"
#include "support/temp_dir.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define REWRAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// This question sits in an #if of its own because a preprocessor without __has_feature could not
// parse it in the outer condition.
#define REWRAP_ASAN 1
#endif
#endif

namespace rewrap::platform {
namespace {

using testing::ScopedWorkingDirectory;
using testing::TempDir;

// Every test works in a fresh directory that is also the current one, so the DOS names
// stay short whatever $TMPDIR is.
class FilesTest : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // Reading the result clears it, so a number left by an earlier test cannot be taken for one of
    // this test.
    io_result();
  }
  void TearDown() override {
    // The calls and the buffer size are globals; a fake left in place would break the tests that
    // follow.
    file_calls = system_file_calls();
    test_buffer_size = 0;
  }

  static void assign(TextFile& f, std::string_view dos_name) { assign_file(f, bytes_of(dos_name)); }

  struct RuntimeError {
    int number = -1;
    std::string report;
  };
  // The runtime error that op ends the program with.
  RuntimeError runtime_error_of(const std::function<void()>& op) {
    try {
      op();
    } catch (const Halted& halted) {
      // The report is everything on the console so far, so callers search it for their message
      // instead of comparing the whole.
      return {halted.code, console->text()};
    }
    // Records the failure without leaving the function: the fatal ASSERT macros return no value
    // and cannot be used in a function that has a result.
    ADD_FAILURE() << "no runtime error";
    return {};
  }

  // Reads f as the reflow does: a piece, then "$" when its line ended or "+" when the
  // line goes on.
  static std::vector<std::string> pieces_of(TextFile& f) {
    std::vector<std::string> pieces;
    ShortString<255> s;
    // A reader that stops advancing must fail the test, not hang it.
    const std::size_t most = 1 + static_cast<std::size_t>(::lseek(f.fd, 0, SEEK_END));
    ::lseek(f.fd, 0, SEEK_SET);
    // The end of the text is tested before each piece, so "abc\r" gives "abc$" and no empty line
    // after it. Each piece takes at least one byte from the file, so a working reader stays below
    // the limit.
    while (!at_file_end(f) && pieces.size() <= most) {
      // s holds 255 bytes, so a longer line comes in several pieces; a line of 600 gives 255, 255
      // and 90, and only the last one is at its line end.
      read_chunk(f, s);
      const bool line_ended = at_line_end(f);
      if (line_ended) skip_line_end(f);
      pieces.push_back(s.str() + (line_ended ? "$" : "+"));
    }
    return pieces;
  }

  std::vector<std::string> read_pieces(std::string_view content) {
    dir.write_file("in.txt", content);
    TextFile f;
    assign(f, "IN.TXT");
    open_read(f);
    std::vector<std::string> pieces = pieces_of(f);
    close_file(f);
    return pieces;
  }

  // Must stay declared before the next member, whose initializer asks for its path: members are
  // built in the order of declaration and destroyed in reverse.
  TempDir dir;
  ScopedWorkingDirectory here{dir.path()};
};

// --- Reading ---

struct ReadCase {
  const char* what;
  std::string content;
  std::vector<std::string> pieces;
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// A lone LF belongs to the text, a CR ends the line with or without an LF, and a Ctrl-Z ends the
// whole text.
const ReadCase read_cases[] = {
    {"empty file", "", {}},
    {"CR LF lines", "abc\r\ndef\r\n", {"abc$", "def$"}},
    {"lone CR ends a line", "a\rb\r", {"a$", "b$"}},
    {"lone LF is ordinary", "a\nb\r\n", {"a\nb$"}},
    {"LF before CR", "a\n\rb", {"a\n$", "b$"}},
    {"only one LF is skipped", "a\r\n\nb", {"a$", "\nb$"}},
    {"CR CR LF", "a\r\r\nb", {"a$", "$", "b$"}},
    {"empty lines", "\r\n\r\n", {"$", "$"}},
    {"file of line feeds", "\n\n", {"\n\n$"}},
    {"last line without line end", "abc\r\nlast", {"abc$", "last$"}},
    {"CR at the very end", "abc\r", {"abc$"}},
    {"Ctrl-Z ends the text",
     "abc\x1a"
     "def\r\nghi",
     {"abc$"}},
    {"Ctrl-Z after a line end", "abc\r\n\x1a\r\nmore", {"abc$"}},
    {"Ctrl-Z first",
     "\x1a"
     "abc",
     {}},
    {"Ctrl-Z between CR and LF", "a\r\x1a\nb", {"a$"}},
    {"NUL, tab and high bytes are ordinary",
     std::string("\0\t\x80\xff\r\n", 6),
     {std::string("\0\t\x80\xff$", 5)}},
    {"line of 600",
     repeat('x', 600) + "\r\n",
     {repeat('x', 255) + "+", repeat('x', 255) + "+", repeat('x', 90) + "$"}},
    {"line of exactly 255", repeat('y', 255) + "\r\nz", {repeat('y', 255) + "$", "z$"}},
    {"line of 256", repeat('y', 256) + "\r\n", {repeat('y', 255) + "+", "y$"}},
    {"line of 510 without line end",
     repeat('w', 510),
     {repeat('w', 255) + "+", repeat('w', 255) + "$"}},
    {"CR right after 255", repeat('v', 255) + "\r", {repeat('v', 255) + "$"}},
};

void PrintTo(const ReadCase& row, std::ostream* os) {
  *os << row.what;
}

// Buffer sizes so small that every CR, LF and Ctrl-Z lands on a buffer border somewhere.
const std::size_t buffer_sizes[] = {0, 1, 2, 3, 7, 255, 256};

class ReadRules : public FilesTest,
                  public ::testing::WithParamInterface<std::tuple<ReadCase, std::size_t>> {};

TEST_P(ReadRules, PiecesAndLineEnds) {
  const auto& [row, buffer_size] = GetParam();
  test_buffer_size = buffer_size;
  EXPECT_EQ(read_pieces(row.content), row.pieces) << row.what;
}

INSTANTIATE_TEST_SUITE_P(Files, ReadRules,
                         ::testing::Combine(::testing::ValuesIn(read_cases),
                                            ::testing::ValuesIn(buffer_sizes)));

// The reading rules one byte at a time, to hold the buffered reader against.
std::vector<std::string> reference_pieces(const std::string& b) {
  std::vector<std::string> pieces;
  std::size_t pos = 0;
  const auto is_end = [&](std::size_t i) { return i >= b.size() || b[i] == '\r' || b[i] == 26; };
  // A pass starts only if there is a byte before the Ctrl-Z or the end, so no empty piece follows
  // the last line end.
  while (pos < b.size() && b[pos] != 26) {
    std::string s;
    while (!is_end(pos) && s.size() < 255) s += b[pos++];
    const bool line_ended = is_end(pos);
    // After a Ctrl-Z pos stays on it, which ends the outer loop; after a CR it moves on. The
    // length is tested again because is_end also holds past the last byte.
    if (line_ended && pos < b.size() && b[pos] == '\r') {
      ++pos;
      if (pos < b.size() && b[pos] == '\n') ++pos;
    }
    pieces.push_back(s + (line_ended ? "$" : "+"));
  }
  return pieces;
}

std::string random_text(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    // Of 1000 rolls about 15 give CR LF, 3 a lone CR, 3 a lone LF, 127 a space and 850 a letter.
    // Lines thus run to about 55 bytes on average, and some can pass 255.
    const unsigned roll = random() % 1000;
    if (roll < 15)
      text += "\r\n";
    else if (roll < 18)
      text += '\r';
    else if (roll < 21)
      text += '\n';
    else if (roll < 22)
      text += '\0';
    else if (roll < 23)
      text += '\xff';
    else if (roll < 150)
      text += ' ';
    else
      text += static_cast<char>('a' + random() % 26);
  }
  return text;
}

TEST_F(FilesTest, LargeFileReadsLikeTheByteRules) {
  // Line ends on both sides of the 256 KiB block borders, and a Ctrl-Z near the end.
  std::string text = random_text(600 * 1024, 7);
  const std::size_t block = 256 * 1024;
  // At the first border, bytes 262143 and 262144 are a CR LF pair cut in two. At the second a lone
  // CR is the last byte of a block, and the "y" after it belongs to the next line.
  text[block - 1] = '\r';
  text[block] = '\n';
  text[2 * block - 2] = 'x';
  text[2 * block - 1] = '\r';
  text[2 * block] = 'y';
  text[text.size() - 100] = 26;
  const std::vector<std::string> expected = reference_pieces(text);
  ASSERT_GT(expected.size(), 1000u);
  for (const std::size_t buffer_size : {std::size_t{0}, std::size_t{4096}, std::size_t{1000}}) {
    test_buffer_size = buffer_size;
    EXPECT_EQ(read_pieces(text), expected) << "buffer size " << buffer_size;
  }
}

ssize_t interrupted_or_short_read(int fd, void* data, std::size_t size) {
  // Odd calls are interrupted and even ones give five bytes at most; the count is kept across
  // tests, since the variable is static.
  static int calls = 0;
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::read(fd, data, std::min<std::size_t>(size, 5));
}

TEST_F(FilesTest, InterruptedAndShortReadsLoseNothing) {
  const std::string text = random_text(20000, 3);
  const std::vector<std::string> expected = reference_pieces(text);
  file_calls.read = interrupted_or_short_read;
  EXPECT_EQ(read_pieces(text), expected);
}

// --- Writing ---

TEST_F(FilesTest, WritesAreByteForByte) {
  const std::string long_text(300, 'q');
  // The length 5 is given because the NUL in the literal would end the string early. The numbers
  // are those of the loop below, in the same order.
  const std::string expected = std::string("abc\0\xff", 5) + "Z" + "0" + "7" + "-12" +
                               "1234567890" + "-9223372036854775808" + "9223372036854775807" +
                               "\r\n" + "\r\n" + "tail\n" + long_text + "\r\n";
  for (const std::size_t buffer_size : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    test_buffer_size = buffer_size;
    TextFile f;
    assign(f, "OUT.TXT");
    open_write(f);
    write_text(f, bytes_of(std::string_view("abc\0\xff", 5)));
    write_char(f, 'Z');
    // INT64_MIN has no positive counterpart in 64 bits, so it catches a conversion that simply
    // negates the number before making digits.
    for (const std::int64_t n :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-12}, std::int64_t{1234567890},
          std::int64_t{INT64_MIN}, std::int64_t{INT64_MAX}})
      write_number(f, n);
    write_line(f);
    write_line(f);
    write_text(f, bytes_of("tail\n"));
    write_text(f, ShortString<255>(long_text));  // a short string keeps 255 of them
    write_text(f, bytes_of(std::string_view(long_text).substr(255)));
    write_line(f);
    close_file(f);
    EXPECT_EQ(dir.read_file("out.txt"), expected) << "buffer size " << buffer_size;
  }
}

TEST_F(FilesTest, OpenWriteTruncatesAndAddsNothingAtClose) {
  dir.write_file("out.txt", "old contents that are longer");
  TextFile f;
  assign(f, "OUT.TXT");
  open_write(f);
  write_text(f, bytes_of("new"));
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), "new");
  // The variable keeps its name after the close and can be opened again without a new assign.
  open_write(f);
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), "");
}

ssize_t interrupted_or_short_write(int fd, const void* data, std::size_t size) {
  static int calls = 0;
  // Calls 1, 4, 7 and so on are interrupted; the others take seven bytes at most, so the writer
  // has to continue from where the last call stopped.
  if (++calls % 3 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, data, std::min<std::size_t>(size, 7));
}

TEST_F(FilesTest, InterruptedAndShortWritesLoseNothing) {
  file_calls.write = interrupted_or_short_write;
  const std::string line = "0123456789 abcdefghij";
  TextFile f;
  assign(f, "OUT.TXT");
  open_write(f);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    write_text(f, bytes_of(line));
    write_line(f);
    expected += line + "\r\n";
  }
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), expected);
}

TEST_F(FilesTest, WriteThatMakesNoProgressIsADiskWriteError) {
  // A result of 0 sets no errno, so the writer must choose the error itself; retrying it like a
  // short write would loop for ever.
  file_calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  TextFile f;
  assign(f, "OUT.TXT");
  open_write(f);
  write_line(f);
  // write_line only puts its two bytes into the buffer, so the failure shows at the close.
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
}

// --- Errors ---

struct ErrorCase {
  const char* what;
  // Prepares the directory and the file variable, then runs the failing operation.
  std::function<void(TempDir&, TextFile&, Check)> op;
  int number;
  const char* location;
  bool has_check;  // the operation also runs unchecked
};

// Does the work of FilesTest::assign for the cases below, which stand outside the class and cannot
// reach a protected member.
void assign_name(TextFile& f, const char* name) {
  assign_file(f, bytes_of(name));
}

// The numbers fall into groups: 2 for a missing file, 3 for a missing directory, 5 for a refusal,
// 103 for closing a file that is not open, 104 for reading one not open for input and 105 for
// writing to one not open for output. Only the operation under test takes the Check; the steps
// that prepare it use the checked default.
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
       // Linux lets a directory be opened for reading, so 5 needs a test beyond the open call.
       d.make_dir("sub");
       assign_name(f, "SUB");
       open_read(f, c);
     },
     5, "open_read", true},
    {"a name with a slash cannot exist",
     [](TempDir& d, TextFile& f, Check c) {
       d.make_dir("sub");
       // The file does exist under this host path; 2 shows that a slash is not taken as a
       // separator in a DOS name.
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
       // A.BAK and a.bak are two names to the host but one to DOS, so the new name counts as
       // taken.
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
       // On the host it is the directory's permission that decides about an unlink, not the
       // file's, so the read-only state must be looked up before the erase.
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
       // a.txt would match the pattern, yet the name is taken as it is written, and no file of
       // that name exists.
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
  // The full stop closes the match: without it a longer operation name with the same beginning
  // would pass too.
  EXPECT_NE(error.report.find("Runtime error " + std::to_string(row.number) + " at " +
                              row.location + "."),
            std::string::npos)
      << row.what << "\n"
      << error.report;
}

// A class of its own, so that it can be instantiated with fewer rows; the TEST_P of Errors does
// not run for it.
class UncheckedErrors : public Errors {};

TEST_P(UncheckedErrors, FailureIsKeptForIoResultOnly) {
  const ErrorCase& row = GetParam();
  TextFile f;
  row.op(dir, f, Check::unchecked);
  EXPECT_EQ(io_result(), row.number) << row.what;
  EXPECT_EQ(io_result(), 0) << "reading clears it";
  // Whatever failed, the variable must end up closed with no descriptor, also after a second
  // close.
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
  // Its error 2 is left unread, so the 0 below must come from the open that succeeds.
  open_read(f, unchecked);
  dir.write_file("missing.txt", "now here");
  open_read(f, unchecked);
  EXPECT_EQ(io_result(), 0);
  EXPECT_EQ(f.mode, FileMode::input);
  close_file(f);
}

TEST_F(FilesTest, FailedCloseStillClosesAndReportsTheError) {
  // Closes the descriptor for real before it reports EIO, so the test leaks nothing while the
  // caller sees a failed close.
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
  // Far more than can be allocated, so the buffer request of open_read fails.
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
  // The path leads to the host's /dev/full, with the separators turned and the case ignored.
  assign(f, "X:\\DEV\\FULL");
  open_write(f);
  // Four bytes stay in the buffer, so no error shows before close_file writes them out.
  write_text(f, bytes_of("lost"));
  const RuntimeError at_close = runtime_error_of([&] { close_file(f); });
  EXPECT_EQ(at_close.number, error_disk_write);
  EXPECT_NE(at_close.report.find("Runtime error 101 at close_file."), std::string::npos);
  EXPECT_EQ(f.mode, FileMode::closed);

  // Now "four" fills the buffer exactly, and the line end has to write it out first; the error
  // then names write_line.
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
    // Mounting needs rights that a normal user lacks; the result is kept so that the test can skip
    // itself rather than fail.
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // MNT_DETACH takes the mount away even while a file on it is still open, as after a write that
    // failed halfway.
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
  // As a local it is destroyed before the fixture's dir, so the unmount comes before the directory
  // goes.
  SmallFileSystem small(dir.path("small"));
  if (!small.mounted())
    GTEST_SKIP() << "*** NOT TESTED: cannot mount a tmpfs to fill (" << small.error()
                 << "); run as root to test ENOSPC on a real file system ***";
  const std::string line(200, 'f');
  TextFile f;
  assign(f, "SMALL\\OUT.TXT");
  open_write(f);
  // 202 bytes a line would make about 2 MB, far over the 64 KiB of the mount. The close is inside
  // as well, since the buffering decides which call meets the full disk.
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
  // An empty file can still be created on the full disk; the 200 bytes fail at the close.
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
  // OTHER is the mount point, so the two names lie on different file systems; a rename cannot
  // cross them, and no copy is made instead.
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
  // open_read succeeds with the failing call in place, so the first read happens here and the
  // error names at_file_end.
  const RuntimeError error = runtime_error_of([&] { at_file_end(f); });
  EXPECT_EQ(error.number, error_disk_read);
  EXPECT_NE(error.report.find("Runtime error 100 at at_file_end."), std::string::npos)
      << error.report;
}

// --- Rename and erase ---

TEST_F(FilesTest, RenameMovesTheFileAndTakesTheNewName) {
  dir.write_file("Notes.txt", "text");
  TextFile f;
  assign(f, "NOTES.TXT");
  rename_file(f, bytes_of("NOTES.BAK"));
  EXPECT_EQ(f.name, "NOTES.BAK");
  EXPECT_FALSE(dir.exists("Notes.txt"));
  EXPECT_EQ(dir.read_file("notes.bak"), "text");
}

TEST_F(FilesTest, RenameMovesALinkItself) {
  dir.write_file("target.txt", "target");
  ASSERT_EQ(::symlink("target.txt", dir.path("link.txt").c_str()), 0);
  TextFile f;
  assign(f, "LINK.TXT");
  rename_file(f, bytes_of("MOVED.TXT"));
  char buffer[64] = {};
  // The link keeps its target of 10 characters. readlink writes no NUL, which the zeroed buffer
  // and the spare byte make up for.
  ASSERT_EQ(::readlink(dir.path("moved.txt").c_str(), buffer, sizeof buffer - 1), 10);
  EXPECT_STREQ(buffer, "target.txt");
  EXPECT_EQ(dir.read_file("target.txt"), "target");
}

// A file system without RENAME_NOREPLACE.
void without_no_replace_rename() {
  file_calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
    errno = EINVAL;
    return -1;
  };
}

TEST_F(FilesTest, RenameWithoutNoReplaceSupportStillNeverReplaces) {
  without_no_replace_rename();
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("b.txt"), "b");
  rename_file(f, bytes_of("C.TXT"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read_file("c.txt"), "a");
}

TEST_F(FilesTest, RenameWithoutHardLinksTestsBeforeItMoves) {
  without_no_replace_rename();
  // A name that only appears after the first test must still be found by the second.
  file_calls.linkat = [](int, const char*, int, const char* to, int) {
    // late.txt passes the first test and is created here, in the failing linkat, so only a second
    // test just before the move can find it.
    if (std::string_view(to).ends_with("late.txt")) ::close(::creat(to, 0600));
    errno = EPERM;
    return -1;
  };
  dir.write_file("a.txt", "a");
  dir.write_file("b.txt", "b");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("b.txt"), "b");
  rename_file(f, bytes_of("LATE.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("late.txt"), "");
  rename_file(f, bytes_of("C.TXT"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read_file("c.txt"), "a");
}

TEST_F(FilesTest, RenameNeverReplacesAFileThatAppearsAtTheLastMoment) {
  // Another program creates the new name between the test and the move.
  file_calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to,
                            unsigned flags) {
    const int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) ::close(fd);
    // The real call runs with the caller's flags, so the kernel sees the new file and refuses to
    // replace it.
    return ::renameat2(from_dir, from, to_dir, to, flags);
  };
  dir.write_file("a.txt", "a");
  TextFile f;
  assign(f, "A.TXT");
  rename_file(f, bytes_of("B.TXT"), unchecked);
  EXPECT_EQ(io_result(), error_access_denied);
  EXPECT_EQ(dir.read_file("a.txt"), "a");
}

TEST_F(FilesTest, EraseRemovesAWritableFile) {
  dir.write_file("Old.bak", "old");
  TextFile f;
  assign(f, "OLD.BAK");
  erase_file(f);
  EXPECT_FALSE(dir.exists("Old.bak"));
}

TEST_F(FilesTest, FailedUnlinkKeepsTheFileAndReportsTheError) {
  dir.write_file("Old.bak", "old");
  file_calls.unlinkat = [](int, const char*, int) {
    errno = EIO;
    return -1;
  };
  TextFile f;
  assign(f, "OLD.BAK");
  erase_file(f, unchecked);
  EXPECT_EQ(io_result(), error_disk_write);
  EXPECT_EQ(dir.read_file("Old.bak"), "old");
}

// --- find_first ---

struct FindCase {
  const char* path;
  // Attributes add up: 32 for a plain file, 1 more if it is read-only, 16 for a directory. The
  // mask limits what is found, but an ordinary file is found even with mask 0.
  std::uint8_t attributes;
  std::uint16_t status;
  const char* name;  // the host spelling found
  std::uint8_t found_attributes;
  std::uint64_t size;
};

// A miss gives 2 for a plain name and 18 for a pattern; a missing directory gives 3 in both forms.
// Names found come back in the host's spelling.
const FindCase find_cases[] = {
    {"NOTES.TXT", 63, 0, "Notes.txt", 32, 5},
    {"notes.txt", 0, 0, "Notes.txt", 32, 5},
    {"SUBDIR", 63, 0, "SubDir", 16, 0},
    {"SUBDIR", 63 & ~16, 2, "", 0, 0},
    {"S*", 63, 0, "SubDir", 16, 0},
    {"S*", 63 & ~16, 18, "", 0, 0},
    {"*.TXT", 63, 0, "Notes.txt", 32, 5},
    {"?OTES.TXT", 63, 0, "Notes.txt", 32, 5},
    {"R*", 63, 0, "ro.txt", 33, 1},
    {"*", 63 & ~16, 0, "Notes.txt", 32, 5},
    {"NOPE", 63, 2, "", 0, 0},
    {"NOPE*", 63, 18, "", 0, 0},
    {"NODIR\\*", 63, 3, "", 0, 0},
    {"NODIR\\A.TXT", 63, 3, "", 0, 0},
    {"SUBDIR\\INNER.TXT", 63, 0, "Inner.TXT", 32, 3},
    {"X:SUBDIR\\..\\NOTES.TXT", 63, 0, "Notes.txt", 32, 5},
};

void PrintTo(const FindCase& row, std::ostream* os) {
  *os << row.path << " with mask " << int{row.attributes};
}

class Find : public FilesTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(Find, MatchesAsDosDoes) {
  const FindCase& row = GetParam();
  dir.write_file("Notes.txt", "12345");
  dir.write_file("ro.txt", "r");
  ASSERT_EQ(::chmod(dir.path("ro.txt").c_str(), 0444), 0);
  dir.make_dir("SubDir");
  dir.write_file("SubDir/Inner.TXT", "123");
  SearchRecord record;
  EXPECT_EQ(find_first(bytes_of(row.path), row.attributes, record), row.status) << row.path;
  if (row.status != 0) return;
  EXPECT_EQ(record.name, row.name) << row.path;
  EXPECT_EQ(record.attributes, row.found_attributes) << row.path;
  EXPECT_EQ(record.size, row.size) << row.path;
}

INSTANTIATE_TEST_SUITE_P(Files, Find, ::testing::ValuesIn(find_cases));

TEST_F(FilesTest, AnUnreadableDirectoryShowsNoEntries) {
  dir.write_file("Notes.txt", "12345");
  // EACCES is hidden from the caller: the directory looks empty, so the search ends with no more
  // files.
  file_calls.opendir = [](const char*) -> DIR* {
    errno = EACCES;
    return nullptr;
  };
  SearchRecord record;
  EXPECT_EQ(find_first(bytes_of("*.TXT"), 63, record), error_no_more_files);
}

TEST_F(FilesTest, FailedOpenIsTheOpenersError) {
  dir.write_file("in.txt", "x");
  // EMFILE, the host's limit on open files, gets its own DOS number instead of a general refusal.
  file_calls.openat = [](int, const char*, int, mode_t) {
    errno = EMFILE;
    return -1;
  };
  TextFile f;
  assign(f, "IN.TXT");
  open_read(f, unchecked);
  EXPECT_EQ(io_result(), error_too_many_open_files);
  EXPECT_EQ(f.mode, FileMode::closed);
}

// --- split_path ---

struct SplitCase {
  const char* path;
  const char* dir;
  const char* name;
  const char* ext;
};

// The extension starts at the first dot after the last separator, so A.B.C splits into A and .B.C,
// which just fits its four characters. A colon ends the directory part too, as in C:FILE.TXT.
const SplitCase split_cases[] = {
    {"A:\\DOCS\\LETTER.TXT", "A:\\DOCS\\", "LETTER", ".TXT"},
    {"README", "", "README", ""},
    {"A.B.C", "", "A", ".B.C"},
    {"C:FILE.TXT", "C:", "FILE", ".TXT"},
    {"DIR.X\\FILE", "DIR.X\\", "FILE", ""},
    {"\\FILE.", "\\", "FILE", "."},
    {".PROFILE", "", "", ".PRO"},
    {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},
    {"A:\\DIR\\", "A:\\DIR\\", "", ""},
};

TEST(SplitPath, CutsAtTheLastSeparatorAndTheFirstDotAfterIt) {
  for (const SplitCase& row : split_cases) {
    ShortString<67> dir;
    ShortString<8> name;
    ShortString<4> ext;
    split_path(bytes_of(row.path), dir, name, ext);
    EXPECT_EQ(dir, row.dir) << row.path;
    EXPECT_EQ(name, row.name) << row.path;
    EXPECT_EQ(ext, row.ext) << row.path;
  }
  ShortString<67> dir;
  ShortString<8> name;
  ShortString<4> ext;
  // 70 D's and a backslash are 71 characters; only 67 fit, and the cut must not shift where the
  // name begins.
  const std::string long_dir = std::string(70, 'D') + "\\";
  split_path(bytes_of(long_dir + "F.E"), dir, name, ext);
  EXPECT_EQ(dir, long_dir.substr(0, 67));
  EXPECT_EQ(name, "F");
  EXPECT_EQ(ext, ".E");
}

}  // namespace
}  // namespace rewrap::platform
