#pragma once
// The command-tail reader and parser: file name, switch letters, the /C= number and
// the first fault found.

#include <array>
#include <cstdint>

#include "platform/short_string.hpp"

namespace rewrap::cmdline {

inline constexpr std::size_t switch_slots = 15;

// The command-line error codes that parse_error holds.
namespace parse_code {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t no_file_name = 1;    // an empty tail
inline constexpr std::uint8_t name_not_first = 2;  // a switch before the name
inline constexpr std::uint8_t file_not_found = 3;
inline constexpr std::uint8_t faulty_switch = 4;      // or a malformed tail
inline constexpr std::uint8_t width_needs_value = 5;  // /C without "="
}  // namespace parse_code

// Every switch the command line knows: its letter (upper case), whether "=number"
// follows it, and what it does. Adding a switch is one row of the table in
// switches.cpp, its effect there, and its line in the help text.
struct SwitchRule {
  std::uint8_t letter;
  bool takes_number;
  void (*apply)();
};
const SwitchRule* find_switch(std::uint8_t letter);  // nullptr: no such switch

inline constexpr std::uint8_t empty_slot = ' ';

extern platform::ShortString<127> command_tail;
extern platform::ShortString<67> file_argument;
extern platform::ShortString<67> file_spelling;  // the file argument as typed
extern bool file_argument_cut;                   // the name part was longer than 67 characters
extern std::array<std::uint8_t, switch_slots> switch_letters;  // slot 1 is index 0
extern platform::ShortString<4> width_argument;
extern std::uint8_t width_value;
extern std::uint8_t parse_error;

// The start-up step of the parser: no width given yet.
void init_valid_switches();
platform::ShortString<127> read_command_tail();
void parse_command_tail(platform::Bytes tail);

}  // namespace rewrap::cmdline
