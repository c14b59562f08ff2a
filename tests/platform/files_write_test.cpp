// Writing text files, byte for byte.

#include <csignal>

#include "files_fixture.hpp"
#include "platform/files/standard_streams.hpp"

namespace rewrap::platform {
namespace {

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
