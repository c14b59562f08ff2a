#pragma once
// The operating system's process services: version, command tail, random numbers,
// memory and the exit code.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/io_errors.hpp"  // runtime_error and the error numbers
#include "platform/terminal/device.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

DosVersion dos_version();

// The arguments after the program name; read_command_tail joins them with single blanks.
void set_command_line(std::vector<std::string> arguments);
reflow::ShortString<127> read_command_tail();
const std::vector<std::string>& command_words();
std::size_t command_tail_length();  // before any cut to 127

// The runtime's clock-seeded generator (not the message store's).
void randomize();
std::uint16_t random(std::uint16_t n);  // uniform in 0 to n - 1
extern std::uint32_t rand_seed;

// Ends the program with the exit code after the terminal is given back.
[[noreturn]] void halt(std::uint8_t code);

}  // namespace rewrap::platform
