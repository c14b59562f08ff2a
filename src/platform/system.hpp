#pragma once
// The operating system's process services: version, command tail, random numbers,
// memory, the exit code and the runtime-error report.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.hpp"
#include "platform/short_string.hpp"

namespace rewrap::platform {

DosVersion dos_version();

// Puts /dev/null on any of standard input, output and error that is closed, so that
// nothing the program opens later takes their place. Done first of all.
void open_standard_streams();
// Whether that stream (0 to 2) was closed when the program started.
bool closed_at_start(int fd);

// The arguments after the program name; read_command_tail joins them with single blanks.
void set_command_line(std::vector<std::string> arguments);
ShortString<127> read_command_tail();
const std::vector<std::string>& command_words();
std::size_t command_tail_length();  // before any cut to 127

// The runtime's clock-seeded generator (not the message store's).
void randomize();
std::uint16_t random(std::uint16_t n);  // uniform in 0 to n - 1
extern std::uint32_t rand_seed;

// Ends the program with the exit code after the terminal is given back.
[[noreturn]] void halt(std::uint8_t code);

// A checked operation failed: "Runtime error N at LOCATION." and exit code N.
[[noreturn]] void runtime_error(std::uint8_t code, std::string_view location);
// What the run adds to that report, on the lines after it; none when null.
extern void (*runtime_error_note)();

// After a run that could not give the original back under its own name, the last line
// says where it is: "The original is in PATH"; nothing for an empty path.
void say_where_the_original_is(std::string_view path);

// Runtime error numbers.
inline constexpr std::uint8_t error_file_not_found = 2;
inline constexpr std::uint8_t error_path_not_found = 3;
inline constexpr std::uint8_t error_too_many_open_files = 4;
inline constexpr std::uint8_t error_access_denied = 5;
inline constexpr std::uint8_t error_invalid_handle = 6;
inline constexpr std::uint8_t error_not_enough_memory = 8;
inline constexpr std::uint8_t error_not_same_device = 17;
inline constexpr std::uint8_t error_disk_read = 100;
inline constexpr std::uint8_t error_disk_write = 101;
inline constexpr std::uint8_t error_file_not_open = 103;
inline constexpr std::uint8_t error_not_open_for_input = 104;
inline constexpr std::uint8_t error_not_open_for_output = 105;
inline constexpr std::uint8_t error_heap_overflow = 203;

}  // namespace rewrap::platform
