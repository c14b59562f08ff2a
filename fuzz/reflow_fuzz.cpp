// Any text at any width, with and without the extra empty lines: the run ends
// normally, the backup holds the input byte for byte, every output line is within the
// width and ends with CR LF, and no character other than a blank or a line end is
// lost, added or moved.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cmdline/switches.hpp"
#include "main/program.hpp"
#include "platform/test_console.hpp"
#include "reflow/backup.hpp"

using namespace rewrap;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text without its line ends (a CR and one LF right behind it) and its blanks.
std::string content_of(const std::string& text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] != ' ') {
      kept += text[i];
    }
  }
  return kept;
}

void check_lines(const std::string& out, std::size_t width) {
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t cr = out.find('\r', start);
    require(cr != std::string::npos && cr + 1 < out.size() && out[cr + 1] == '\n');
    require(cr - start <= width);
    start = cr + 2;
  }
}

struct Workplace {
  Workplace() {
    char dir[] = "/tmp/rewrap-fuzz-XXXXXX";
    require(mkdtemp(dir) != nullptr);
    require(chdir(dir) == 0);
  }
} workplace;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t width = data[0] == 0 ? 1 : data[0];
  const bool blank_lines = (data[1] & 1) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  {
    std::ofstream out("in.txt", std::ios::binary | std::ios::trunc);
    out << input;
  }
  unlink("in.bak");

  platform::TestConsole console;
  platform::use_device(console);
  main::start_modules();
  cmdline::input_path = "IN.TXT";
  cmdline::line_width = width;
  cmdline::blank_after_sentence = blank_lines;
  try {
    reflow::backup_and_reflow();
  } catch (const platform::Halted&) {
    std::abort();  // a reflow has no way to fail on good files
  }

  require(read_file("in.bak") == input);
  const std::string out = read_file("in.txt");
  check_lines(out, width);
  require(content_of(out) == content_of(input.substr(0, input.find('\x1a'))));
  return 0;
}
