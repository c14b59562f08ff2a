// Any text at any width, with and without the extra empty lines, through the line
// breaker in memory: every output line is within the width and ends with CR LF, no
// character other than a blank or a line end is lost, added or moved, and the carry
// put in front in place or copied gives the same lines. The same text taken as the kind
// its start gives, or as /U gives it, and Unix text also as Markdown: every line is
// within the width in columns or is a whole line of the input (one that stays as it is),
// and nothing but blanks, tabs and line ends is lost (in Unix text a line's prefix may
// move and be repeated on the lines made from its rests); valid UTF-8 stays valid.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "reflow/columns.hpp"
#include "support/reflow_rules.hpp"

using namespace rewrap;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Empty when every line ends with CR LF and is within the width in columns (a tab one
// column), or is a single cluster wider than the width.
std::string dos_column_fault(const std::string& out, std::size_t width) {
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t end = out.find("\r\n", start);
    if (end == std::string::npos) return "no CR LF";
    const reflow::Bytes line{reinterpret_cast<const std::uint8_t*>(out.data()) + start,
                             end - start};
    if (reflow::columns_of(line) > width && reflow::cluster_at(line).bytes != line.size())
      return "too wide";
    start = end + 2;
  }
  return {};
}

std::string without_cr(std::string text) {
  std::erase(text, '\r');
  return text;
}

void check_kind(const std::string& input, reflow::TextKind kind, std::uint8_t width,
                bool blank_lines) {
  const std::string out = testing::reflow_as(input, kind, width, blank_lines).text;
  // Text measured in UTF-8 is never cut inside a character.
  const std::string read =
      kind.line_ends == reflow::LineEnds::unix ? input : testing::up_to_ctrl_z(input);
  if (reflow::measured_characters(kind) == reflow::Characters::utf8 && testing::is_valid_utf8(read))
    require(testing::is_valid_utf8(out));
  if (kind.line_ends == reflow::LineEnds::unix) {
    require(testing::unix_line_fault(out, width, input).empty());
    require(testing::unix_text_fault(input, out, true).empty());
    return;
  }
  require(dos_column_fault(out, width).empty());
  require(without_cr(testing::unix_output_content_of(out)) ==
          without_cr(testing::unix_content_of(testing::up_to_ctrl_z(input))));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t width = data[0] == 0 ? 1 : data[0];
  const bool blank_lines = (data[1] & 1) != 0;
  const bool as_it_comes = (data[1] & 2) != 0;
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);

  if (as_it_comes) {
    const bool unix_switch = (data[1] & 4) != 0;
    reflow::TextKind kind = reflow::kind_of_start(testing::bytes_of(input), false);
    if (unix_switch) kind = {reflow::LineEnds::unix, reflow::Characters::utf8, false};
    if ((data[1] & 8) != 0) kind.markdown = true;
    if (kind.line_ends == reflow::LineEnds::dos && kind.characters == reflow::Characters::bytes)
      return 0;
    check_kind(input, kind, width, blank_lines);
    return 0;
  }
  const std::string out = testing::reflow_text(input, width, blank_lines).text;
  require(testing::line_fault(out, width).empty());
  require(testing::content_of(out) == testing::content_of(testing::up_to_ctrl_z(input)));
  require(testing::reflow_text(input, width, blank_lines, testing::Join::copied).text == out);
  return 0;
}
