// Reads a generated text file the way the reflow does (pieces, line ends) and writes
// every piece back with CR LF, then copies the same file in plain 256 KiB blocks as
// `cat` would; prints both speeds. Usage: files_bench [megabytes] [directory];
// FILES_BENCH_BUFFER=bytes tries another buffer size.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/console/console.hpp"
#include "platform/console/test_console.hpp"
#include "platform/console/test_hooks.hpp"
#include "platform/files/files.hpp"

namespace {

using namespace rewrap::platform;
using Clock = std::chrono::steady_clock;

// Builds one block of whole lines, just over 1 MiB, and writes it `megabytes` times, so the file
// is slightly larger than that many MiB. The fixed seed gives each run of the same build the same
// text.
void generate(const std::string& path, std::size_t megabytes) {
  std::mt19937 random(1);
  std::string block;
  while (block.size() < (1u << 20)) {
    // 5 to 19 words of 1 to 9 equal letters, each followed by a blank: a line takes 12 to 192
    // bytes with its CR LF.
    const std::size_t words = 5 + random() % 15;
    for (std::size_t w = 0; w < words; ++w) {
      block.append(1 + random() % 9, static_cast<char>('a' + random() % 26));
      block += ' ';
    }
    block += "\r\n";
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A short write aborts, since speeds are computed from `megabytes` and not from the file's real
  // size.
  for (std::size_t i = 0; i < megabytes; ++i)
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) std::abort();
  ::close(fd);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void copy_like_cat(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char> buffer(256 * 1024);
  // Writes n bytes, not the buffer's size: the last block is usually shorter.
  for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
    if (::write(out, buffer.data(), static_cast<std::size_t>(n)) != n) std::abort();
  ::close(in);
  ::close(out);
}

// A host file opened here and handed to f, as the in-place work hands over its files.
void open_host_file(TextFile& f, const std::string& path, FileMode mode) {
  // `|` binds tighter than `?:`, so the three output flags belong together and input gets O_RDONLY
  // alone.
  const int flags = mode == FileMode::input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  attach_file(f, fd, mode, "files_bench");
}

void read_and_write(const std::string& from, const std::string& to) {
  TextFile input, output;
  open_host_file(input, from, FileMode::input);
  open_host_file(output, to, FileMode::output);
  ShortString<255> spare;
  // The first piece is read before the test, so an empty text writes nothing; the piece that
  // reports the end is not written.
  for (LinePiece piece = read_line_piece(input, spare); !piece.text_ended;
       piece = read_line_piece(input, spare))
    write_line(output, piece.bytes);
  // Both closes count in the time main takes, as those in copy_like_cat do.
  close_file(input);
  close_file(output);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string dir = argc > 2 ? argv[2] : "/tmp";
  // Set before the first TextFile is opened; without the variable the size stays as it was.
  if (const char* size = std::getenv("FILES_BENCH_BUFFER"))
    test_buffer_size = std::strtoul(size, nullptr, 10);
  TestConsole console;
  use_device(console);
  start_console();
  const std::string in = dir + "/files_bench_in.txt", out = dir + "/files_bench_out.txt";
  generate(in, megabytes);
  for (int round = 0; round < 3; ++round) {
    ::unlink(out.c_str());
    // The clock starts after the unlink, so removing the previous output is not timed and both
    // copies create a new file.
    auto start = Clock::now();
    copy_like_cat(in, out);
    const double cat = seconds_since(start);
    ::unlink(out.c_str());
    start = Clock::now();
    read_and_write(in, out);
    const double text = seconds_since(start);
    // With 200 MB, 0.10 s for cat and 0.15 s for the pieces, this prints 2000 MB/s, 1333 MB/s and
    // 1.50x.
    std::printf(
        "%zu MB: cat %.0f MB/s, read_line_piece + write_line %.0f MB/s (%.2fx cat's time)\n",
        megabytes, megabytes / cat, megabytes / text, text / cat);
  }
  ::unlink(in.c_str());
  ::unlink(out.c_str());
}
