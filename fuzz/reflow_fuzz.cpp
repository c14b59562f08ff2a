// Any text at any width, with and without the extra empty lines, through the line
// breaker in memory: every output line is within the width and ends with CR LF, no
// character other than a blank or a line end is lost, added or moved, and the carry
// put in front in place or copied gives the same lines. The same text as Unix text
// (/U): every line ends with LF and is within the width in columns, and nothing but
// blanks and line ends is lost.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/reflow_rules.hpp"

using namespace rewrap;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t width = data[0] == 0 ? 1 : data[0];
  const bool blank_lines = (data[1] & 1) != 0;
  const bool unix_text = (data[1] & 2) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);

  if (unix_text) {
    const std::string out = testing::reflow_unix_text(input, width, blank_lines).text;
    require(testing::unix_line_fault(out, width).empty());
    require(testing::unix_output_content_of(out) == testing::unix_content_of(input));
    return 0;
  }
  const std::string out = testing::reflow_text(input, width, blank_lines).text;
  require(testing::line_fault(out, width).empty());
  require(testing::content_of(out) == testing::content_of(testing::up_to_ctrl_z(input)));
  require(testing::reflow_text(input, width, blank_lines, testing::Join::copied).text == out);
  return 0;
}
