// Any command tail: the parser ends with a code 0 to 5, fills at most fifteen slots in
// order with valid letters, and keeps the file name upper-cased within 67 characters.

#include <cstdint>
#include <cstdlib>

#include "cmdline/parser.hpp"

using namespace rewrap;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// The switches a user can type; a new switch is added here as in the table.
bool is_switch_letter(std::uint8_t c) {
  return c == '?' || c == 'B' || c == 'C' || c == 'D' || c == 'M' || c == 'U';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const reflow::ShortString<127> tail(reflow::Bytes(data, size));
  cmdline::init_valid_switches();
  cmdline::parse_command_tail(tail);

  require(cmdline::parse_error <= 5 && cmdline::parse_error != 3);
  require(cmdline::file_argument.length() <= 67);
  for (std::size_t i = 0; i < cmdline::file_argument.length(); ++i)
    require(cmdline::file_argument[i] < 'a' || cmdline::file_argument[i] > 'z');
  bool ended = false;
  for (const std::uint8_t slot : cmdline::switch_letters) {
    if (slot == cmdline::empty_slot) {
      ended = true;
      continue;
    }
    require(!ended && is_switch_letter(slot));
  }
  if (cmdline::parse_error == 0) {
    // An accepted tail has no blank left in the name and no "/" in it.
    for (std::size_t i = 0; i < cmdline::file_argument.length(); ++i)
      require(cmdline::file_argument[i] != ' ' && cmdline::file_argument[i] != '/');
  }
  return 0;
}
