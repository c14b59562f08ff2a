// Any command tail: the parser ends with a code 0 to 5, fills at most fifteen slots in
// order with valid letters, and keeps the file name upper-cased within 67 characters.
// The same bytes as the shell's words, one to a line: the reading ends with a code 0 to
// 6, and the files it takes are entries that exist.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

void require_slots_in_order() {
  bool ended = false;
  for (const std::uint8_t slot : cmdline::switch_letters) {
    if (slot == cmdline::empty_slot) {
      ended = true;
      continue;
    }
    require(!ended && is_switch_letter(slot));
  }
}

std::vector<std::string> words_of(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}

bool has_help(const std::array<std::uint8_t, cmdline::switch_slots>& letters) {
  for (const std::uint8_t slot : letters)
    if (slot == '?') return true;
  return false;
}

void read_words(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = words_of(data, size);
  cmdline::init_valid_switches();
  cmdline::read_command_line(words);
  require(cmdline::parse_error <= 6);
  require(cmdline::filter_mode == (words.front() == "-"));
  require_slots_in_order();
  if (cmdline::filter_mode) {
    require(cmdline::named_files.empty());
    return;
  }
  if (cmdline::parse_error != 0 || has_help(cmdline::switch_letters)) return;
  cmdline::find_named_file();
  require(cmdline::parse_error == 0 || cmdline::parse_error == 3);
  if (cmdline::parse_error == 0) {
    require(!cmdline::named_files.empty());
    for (const cmdline::NamedFile& file : cmdline::named_files)
      require(file.found.error == 0 && !file.found.name.empty());
  }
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
  require_slots_in_order();
  if (cmdline::parse_error == 0) {
    // An accepted tail has no blank left in the name and no "/" in it.
    for (std::size_t i = 0; i < cmdline::file_argument.length(); ++i)
      require(cmdline::file_argument[i] != ' ' && cmdline::file_argument[i] != '/');
  }
  read_words(data, size);
  return 0;
}
