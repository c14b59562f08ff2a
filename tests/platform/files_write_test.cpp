// Writing text files, byte for byte.

#include <fcntl.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "files_fixture.hpp"
#include "platform/files/standard_streams.hpp"

namespace rewrap::platform {
namespace {

using reflow::bytes_of;
using reflow::ShortString;

// --- Writing ---

TEST_F(FilesTest, WritesAreByteForByteAndCloseAddsNothing) {
  const std::string long_text(300, 'q');
  const std::string expected = std::string("abc\0\xff", 5) + "\r\n" + "\r\n" + "\r\n" +
                               "tail\n\r\n" + long_text.substr(0, 255) + "\r\n" + long_text +
                               "\r\n";
  for (const std::size_t buffer_size : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    test_buffer_size = buffer_size;
    dir.write_file("out.txt", "old contents that are longer than the new ones");
    TextFile f;
    open_for(f, "out.txt", FileMode::output);
    DosLines::write_line(f, bytes_of(std::string_view("abc\0\xff", 5)));
    DosLines::write_line(f);
    DosLines::write_line(f, {});
    DosLines::write_line(f, bytes_of("tail\n"));
    DosLines::write_line(f, ShortString<255>(long_text));  // a short string keeps 255 of them
    DosLines::write_line(f, bytes_of(long_text));
    close_file(f);
    EXPECT_EQ(dir.read_file("out.txt"), expected) << "buffer size " << buffer_size;
  }
}

// Calls 1, 4, 7 and so on fail with EINTR, and the others pass on at most 7 bytes. From a fresh
// count, 23 bytes take six calls: fail, 7, 7, fail, 7, 2.
ssize_t interrupted_or_short_write(int fd, const void* data, std::size_t size) {
  static int calls = 0;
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
  open_for(f, "out.txt", FileMode::output);
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    DosLines::write_line(f, bytes_of(line));
    expected += line + "\r\n";
  }
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), expected);
}

TEST_F(FilesTest, WriteThatMakesNoProgressIsADiskWriteError) {
  file_calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  TextFile f;
  open_for(f, "out.txt", FileMode::output);
  DosLines::write_line(f);
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
}

// --- Past the page cache ---

// How the file system takes direct writes in a case, and what the writes were.
enum class Direct : std::uint8_t { taken, refused_at_open, refused_at_write, short_write };
Direct direct_case;
struct WriteSeen {
  std::size_t size;
  bool direct;
};
std::vector<WriteSeen> writes_seen;
std::size_t direct_align_seen;

bool in_direct_mode(int fd) {
  return (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
}

int direct_fcntl(int fd, int command, int argument) {
  if (direct_case == Direct::refused_at_open && command == F_SETFL && (argument & O_DIRECT) != 0) {
    errno = EINVAL;
    return -1;
  }
  return ::fcntl(fd, command, argument);
}

ssize_t direct_write(int fd, const void* data, std::size_t size) {
  const bool direct = in_direct_mode(fd);
  if (direct && direct_case == Direct::refused_at_write) {
    errno = EINVAL;
    return -1;
  }
  // A direct write cut short after its first block.
  if (direct && direct_case == Direct::short_write) size = std::min(size, direct_align_seen);
  const ssize_t n = ::write(fd, data, size);
  if (n > 0) writes_seen.push_back({static_cast<std::size_t>(n), direct});
  return n;
}

TEST_F(FilesTest, PastThePageCacheTheBytesAreThoseOfBufferedWrites) {
  file_calls.fcntl = direct_fcntl;
  file_calls.write = direct_write;
  for (const Direct how :
       {Direct::taken, Direct::refused_at_open, Direct::refused_at_write, Direct::short_write}) {
    for (const std::size_t lines : {0, 1, 200, 500, 2000}) {
      SCOPED_TRACE("case " + std::to_string(static_cast<int>(how)) + ", " + std::to_string(lines) +
                   " lines");
      direct_case = how;
      writes_seen.clear();
      test_buffer_size = 2 * 4096;
      TextFile f;
      open_for(f, "out.txt", FileMode::output);
      write_past_cache(f);
      const std::size_t block = f.direct_align;
      if (block == 0) GTEST_SKIP() << "the test folder's file system takes no direct writes";
      direct_align_seen = block;
      std::string expected;
      for (std::size_t i = 0; i < lines; ++i) {
        const std::string line = "line " + std::to_string(i) + std::string(i % 37, 'x');
        DosLines::write_line(f, bytes_of(line));
        expected += line + "\r\n";
      }
      flush_file(f);
      EXPECT_FALSE(in_direct_mode(f.fd)) << "the new file is left in direct mode";
      close_file(f);
      EXPECT_EQ(dir.read_file("out.txt"), expected);
      std::size_t direct_bytes = 0;
      for (const WriteSeen& w : writes_seen) {
        if (!w.direct) continue;
        direct_bytes += w.size;
        EXPECT_EQ(w.size % block, 0u) << "a direct write of part of a block";
      }
      // Direct from the first full buffer on, where the file system takes it.
      const bool fills_the_buffer = expected.size() > test_buffer_size;
      if ((how == Direct::taken || how == Direct::short_write) && fills_the_buffer) {
        EXPECT_EQ(direct_bytes, expected.size() / block * block);
      } else {
        EXPECT_EQ(direct_bytes, 0u);
      }
    }
  }
}

// --- Standard output, as the filter mode writes it ---

// A pipe whose reader has gone ends the program by SIGPIPE, also when the signal is
// ignored and the write only fails with EPIPE.
TEST_F(FilesTest, ClosedOutputPipeEndsTheProgramBySigpipe) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGPIPE ignored" : "SIGPIPE default");
    EXPECT_EXIT(
        {
          int pipe_ends[2];
          if (::pipe(pipe_ends) != 0) std::_Exit(2);
          ::close(pipe_ends[0]);
          ::dup2(pipe_ends[1], STDOUT_FILENO);
          std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
          TextFile f;
          open_standard_output(f);
          DosLines::write_line(f, bytes_of("text"));
          close_file(f);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGPIPE), "");
  }
}

TEST_F(FilesTest, StandardOutputTakesTheLinesAsAFileDoes) {
  const int saved = ::dup(STDOUT_FILENO);
  const int file = ::open(dir.path("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, STDOUT_FILENO);
  {
    TextFile f;
    open_standard_output(f);
    DosLines::write_line(f, bytes_of("one"));
    DosLines::write_line(f);
    UnixLines::write_line(f, bytes_of("two"));
    close_file(f);
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  EXPECT_EQ(dir.read_file("out.txt"), "one\r\n\r\ntwo\n");
}

}  // namespace
}  // namespace rewrap::platform
