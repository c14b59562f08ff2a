#pragma once
// How the files layer fails: host error numbers become DOS error numbers, and a failed
// checked operation ends the program with its number, on the one failure path.

#include <cstdint>
#include <string>
#include <string_view>

namespace rewrap::platform {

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

// What an operation does to the disk decides the number of an otherwise unknown error.
enum class Access : std::uint8_t { reading, writing };
std::uint8_t dos_error(int err, Access access);

// The end of a failed run, one slot for each owner, which the layers above fill in:
// the files lie below the console that shows the report and the run that adds its note.
// An empty slot is passed over; without a report the lines go to standard error.
struct FailurePath {
  // Set by the work on the user's folder at its first change of a name and emptied when
  // it is done: gives the folder back, and says where the original is when it could not
  // go back under its own name (else empty).
  std::string (*give_back)();
  // Set by the console when it starts: one line of the platform's own for the user.
  void (*report)(std::string_view line);
  // Set by a run of several files while it goes on: what is done, and what not touched.
  void (*note)();
  // Set by the console with the report: the end of the program, with its exit code.
  void (*end)(std::uint8_t code);
  // Set by the progress line while it shows: clears its mark, so that no report line
  // stands behind it.
  void (*progress)();
};
extern FailurePath failure_path;

// A checked operation failed: what the run changed is given back, the report says
// "Runtime error N at LOCATION.", the run's note follows, then where the original is,
// and the program ends with exit code N.
[[noreturn]] void runtime_error(std::uint8_t code, std::string_view location);
// A checked operation that an entry of another's stands in the way of: the report names
// the entry on the line after the runtime error's (MSG_IN_THE_WAY, then PATH).
[[noreturn]] void runtime_error_in_the_way(std::uint8_t code, std::string_view location,
                                           std::string_view entry);
// A run of a file that ends without a runtime error, for a reason the files layer
// names: the same path with `line` for the report, and exit code `code`.
[[noreturn]] void run_stopped(std::uint8_t code, std::string_view line);
// A terminating signal during the work on the folder: what changed is given back and
// where the original is reported; the caller then ends the program by the signal.
void give_back_for_signal();

}  // namespace rewrap::platform
