// Reading text files: pieces, line ends and buffer borders.

#include "files_fixture.hpp"

namespace rewrap::platform {
namespace {

// --- Reading ---

struct ReadCase {
  const char* what;
  std::string content;
  std::vector<std::string> pieces;
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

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
  while (pos < b.size() && b[pos] != 26) {
    std::string s;
    while (!is_end(pos) && s.size() < 255) s += b[pos++];
    const bool line_ended = is_end(pos);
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

}  // namespace
}  // namespace rewrap::platform
