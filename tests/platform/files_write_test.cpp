// Writing text files, byte for byte.

#include "files_fixture.hpp"

namespace rewrap::platform {
namespace {

// --- Writing ---

TEST_F(FilesTest, WritesAreByteForByte) {
  const std::string long_text(300, 'q');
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
  open_write(f);
  close_file(f);
  EXPECT_EQ(dir.read_file("out.txt"), "");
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
  file_calls.write = [](int, const void*, std::size_t) -> ssize_t { return 0; };
  TextFile f;
  assign(f, "OUT.TXT");
  open_write(f);
  write_line(f);
  EXPECT_EQ(runtime_error_of([&] { close_file(f); }).number, error_disk_write);
}

}  // namespace
}  // namespace rewrap::platform
