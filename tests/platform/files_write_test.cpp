// Writing text files, byte for byte.

#include "files_fixture.hpp"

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
    write_line(f, bytes_of(std::string_view("abc\0\xff", 5)));
    write_line(f);
    write_line(f, {});
    write_line(f, bytes_of("tail\n"));
    write_line(f, ShortString<255>(long_text));  // a short string keeps 255 of them
    write_line(f, bytes_of(long_text));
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
    write_line(f, bytes_of(line));
    expected += line + "\r\n";
  }
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), expected);
}

TEST_F(FilesTest, WriteThatMakesNoProgressIsADiskWriteError) {
  file_calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  TextFile f;
  open_for(f, "out.txt", FileMode::output);
  write_line(f);
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
}

}  // namespace
}  // namespace rewrap::platform
