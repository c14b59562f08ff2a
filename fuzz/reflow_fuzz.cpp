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
#include "platform/dos_names.hpp"
#include "platform/test_console.hpp"
#include "reflow/backup.hpp"
#include "support/reflow_rules.hpp"

using namespace rewrap;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Workplace {
  Workplace() {
    const char* tmp = std::getenv("TMPDIR");
    path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/rewrap-fuzz-XXXXXX";
    require(mkdtemp(path.data()) != nullptr);
    require(chdir(path.c_str()) == 0);
  }
  ~Workplace() {
    unlink("in.txt");
    unlink("in.bak");
    rmdir(path.c_str());
  }
  std::string path;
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
  cmdline::found_input = platform::find_host_name(platform::bytes_of("in.txt"));
  cmdline::line_width = width;
  cmdline::blank_after_sentence = blank_lines;
  try {
    reflow::backup_and_reflow();
  } catch (const platform::Halted&) {
    std::abort();  // a reflow has no way to fail on good files
  }

  require(read_file("in.bak") == input);
  const std::string out = read_file("in.txt");
  require(testing::line_fault(out, width).empty());
  require(testing::content_of(out) == testing::content_of(testing::up_to_ctrl_z(input)));
  return 0;
}
