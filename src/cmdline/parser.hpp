#pragma once
// The command-tail reader and parser: file name, switch letters, the /C= number and
// the first fault found.

#include <array>
#include <cstdint>

#include "platform/short_string.hpp"

namespace rewrap::cmdline {

inline constexpr std::size_t switch_slots = 15;
inline constexpr std::uint8_t empty_slot = ' ';

extern platform::ShortString<127> command_tail;
extern platform::ShortString<67> file_argument;
extern platform::ShortString<67> file_spelling;  // the file argument as typed
extern bool file_argument_cut;                   // the name part was longer than 67 characters
extern std::array<std::uint8_t, switch_slots> switch_letters;  // slot 1 is index 0
extern platform::ShortString<4> width_argument;
extern std::uint8_t width_value;
extern std::uint8_t parse_error;
extern platform::ShortString<4> valid_switches;

void init_valid_switches();
platform::ShortString<127> read_command_tail();
void parse_command_tail(platform::Bytes tail);

}  // namespace rewrap::cmdline
