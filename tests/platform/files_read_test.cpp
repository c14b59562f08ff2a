// Reading text files: pieces, line ends and buffer borders.

#include "files_fixture.hpp"
#include "platform/files/standard_streams.hpp"

namespace rewrap::platform {
namespace {

using reflow::Bytes;

// --- Reading ---

struct ReadCase {
  const char* what;
  std::string content;
  // Each entry is a piece of at most 255 bytes plus a mark: "$" for an ended line, "+" for one
  // that goes on. The end of the text counts as a line end too.
  std::vector<std::string> pieces;
};

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// In "a\r\r\nb" the first CR ends "a", and the second ends an empty line and takes the LF with it,
// so the pieces are "a$", "$" and "b$".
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
  // True at a CR, at a Ctrl-Z (26) and at the end of the text; the length test comes first so that
  // b[i] is not read past the end.
  const auto is_end = [&](std::size_t i) { return i >= b.size() || b[i] == '\r' || b[i] == 26; };
  while (pos < b.size() && b[pos] != 26) {
    std::string s;
    while (!is_end(pos) && s.size() < 255) s += b[pos++];
    // A full piece of 255 bytes still counts as ended if a line end follows at once: 510 bytes
    // without a CR give "+" and then "$".
    const bool line_ended = is_end(pos);
    if (line_ended && pos < b.size() && b[pos] == '\r') {
      ++pos;
      // Only one LF belongs to the CR; in "a\r\n\nb" the second LF becomes the first byte of the
      // next line.
      if (pos < b.size() && b[pos] == '\n') ++pos;
    }
    pieces.push_back(s + (line_ended ? "$" : "+"));
  }
  return pieces;
}

std::string random_text(std::size_t size, unsigned seed) {
  // A fixed seed gives the same text on every run, so a failure can be repeated. A CR LF added
  // last can make the text one byte longer than size.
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
  // The first border splits a CR LF pair, so the LF must still be skipped after the refill. At the
  // second a CR ends the block, and the "y" behind it must be kept.
  const std::size_t block = 256 * 1024;
  text[block - 1] = '\r';
  text[block] = '\n';
  text[2 * block - 2] = 'x';
  text[2 * block - 1] = '\r';
  text[2 * block] = 'y';
  text[text.size() - 100] = 26;
  const std::vector<std::string> expected = reference_pieces(text);
  // Guards against a reference that stops early and would make the comparison pass on almost
  // nothing.
  ASSERT_GT(expected.size(), 1000u);
  for (const std::size_t buffer_size : {std::size_t{0}, std::size_t{4096}, std::size_t{1000}}) {
    test_buffer_size = buffer_size;
    EXPECT_EQ(read_pieces(text), expected) << "buffer size " << buffer_size;
  }
}

ssize_t interrupted_or_short_read(int fd, void* data, std::size_t size) {
  // The count lives on between tests, so a test may start with either kind of call; it only
  // matters that they alternate.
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

// --- Standard input, as the filter mode reads it ---

// Standard input from a file, for one scope; the test program's own is put back after.
class StandardInputFrom {
 public:
  // dup2 closes the old standard input, so a duplicate is kept for the destructor to put back.
  explicit StandardInputFrom(const std::string& path)
      : saved_(::dup(STDIN_FILENO)), file_(::open(path.c_str(), O_RDONLY)) {
    ::dup2(file_, STDIN_FILENO);
  }
  ~StandardInputFrom() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
    ::close(file_);
  }
  // A copy would restore and close the same descriptors twice.
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  int saved_;
  int file_;
};

// Reads of five bytes at most, every other one interrupted: the first block is gathered
// whole, then given again by the reads after it, and the rest of the input behind it.
// The scan over the buffered bytes goes on while its rule finds the end of a unit, never
// past a Ctrl-Z nor `most` bytes; the reading goes on behind what it scanned. The rule
// here: a unit is a word with the blank behind it.
struct ScanCase {
  const char* what;
  std::string content;
  std::size_t most;
  std::string scanned;
  std::vector<std::string> pieces_after;
};

const ScanCase scan_cases[] = {
    {"every whole word", "ab cd ef\r\n", 100, "ab cd ", {"ef$"}},
    {"most bytes", "ab cd ef\r\n", 4, "ab ", {"cd ef$"}},
    {"a unit that ends at most", "ab cd ef\r\n", 6, "ab cd ", {"ef$"}},
    {"Ctrl-Z",
     "ab \x1a"
     "cd ",
     100,
     "ab ",
     {}},
    {"no unit", "abc\r\n", 100, "", {"abc$"}},
};

void PrintTo(const ScanCase& c, std::ostream* os) {
  *os << c.what;
}

class ScanBuffer : public FilesTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanBuffer, TakesWholeUnitsAndReadsOnBehindThem) {
  const ScanCase& c = GetParam();
  dir.write_file("in.txt", c.content);
  TextFile f;
  open_for(f, dir.path("in.txt"), FileMode::input);
  read_first_block(f, c.content.size());
  int units = 0;
  const Bytes scanned =
      scan_buffer_until(f, c.most, [&](const std::uint8_t* p, const std::uint8_t* end) {
        const void* blank = std::memchr(p, ' ', static_cast<std::size_t>(end - p));
        if (blank == nullptr) return static_cast<const std::uint8_t*>(nullptr);
        ++units;
        return static_cast<const std::uint8_t*>(blank) + 1;
      });
  EXPECT_EQ(std::string(scanned.begin(), scanned.end()), c.scanned);
  EXPECT_EQ(units, std::count(c.scanned.begin(), c.scanned.end(), ' '));
  EXPECT_EQ(pieces_from_here(f, c.content.size() + 1), c.pieces_after);
  close_file(f);
}

INSTANTIATE_TEST_SUITE_P(Rows, ScanBuffer, ::testing::ValuesIn(scan_cases), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// Reads of five bytes at most, every other one interrupted: the first block is gathered
// whole, then given again by the reads after it, and the rest of the input behind it.
TEST_F(FilesTest, FirstBlockOfStandardInputIsReadAgainByTheReflow) {
  constexpr std::size_t window = 64 * 1024;
  // Sizes below, at and just above the window, where the block and the rest of the input meet; at
  // 0 the first block is empty.
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, window - 1, window, window + 1,
                                 std::size_t{300 * 1024}}) {
    SCOPED_TRACE(size);
    std::string text = random_text(size, static_cast<unsigned>(size));
    // Applies to the 300 KiB text alone: window + 1 is too short to hold that byte.
    if (size > window + 7) text[window + 7] = 26;  // a Ctrl-Z read behind the first block
    dir.write_file("in.txt", text);
    const StandardInputFrom input(dir.path("in.txt"));
    file_calls.read = interrupted_or_short_read;
    TextFile f;
    open_standard_input(f);
    const Bytes first = read_first_block(f, window);
    EXPECT_EQ(std::string(first.begin(), first.end()), text.substr(0, std::min(size, window)));
    // Reads go on from where they stand, with no rewind, so the gathered block must be handed out
    // again before new bytes.
    EXPECT_EQ(pieces_from_here(f, size + 1), reference_pieces(text));
    close_file(f);
    file_calls = system_file_calls();
  }
}

TEST_F(FilesTest, FirstBlockWithACtrlZInItEndsTheTextThere) {
  const std::string text =
      "abc\r\nde\x1a"
      "fgh\r\n";
  dir.write_file("in.txt", text);
  const StandardInputFrom input(dir.path("in.txt"));
  file_calls.read = interrupted_or_short_read;
  TextFile f;
  open_standard_input(f);
  const Bytes first = read_first_block(f, 64 * 1024);
  // The block holds the raw bytes, also those behind the Ctrl-Z; the end of the text applies when
  // pieces are read.
  EXPECT_EQ(std::string(first.begin(), first.end()), text);
  EXPECT_EQ(pieces_from_here(f, 10), (std::vector<std::string>{"abc$", "de$"}));
  close_file(f);
}

}  // namespace
}  // namespace rewrap::platform
