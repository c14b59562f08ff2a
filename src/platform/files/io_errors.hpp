#pragma once
// How the files layer fails: host error numbers become DOS error numbers, and a failed
// checked operation ends the program with its number, after what the run changed is
// given back. The files lie below the console that shows the report: the console puts
// its report in place when it starts.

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

// A checked operation failed: what the run changed is given back, then "Runtime error N
// at LOCATION." and exit code N.
[[noreturn]] void runtime_error(std::uint8_t code, std::string_view location);
// A checked operation that an entry of another's stands in the way of: the report names
// the entry on the line after the runtime error's ("In the way: PATH").
[[noreturn]] void runtime_error_in_the_way(std::uint8_t code, std::string_view location,
                                           std::string_view entry);
std::string_view entry_in_the_way();  // empty unless such an error is reported

// A run of a file that ends without a runtime error, for a reason the files layer
// names: what the run changed is given back, then `line` and exit code `code`.
[[noreturn]] void run_stopped(std::uint8_t code, std::string_view line);
// What the run adds to that report, on the lines after it; none when null.
extern void (*runtime_error_note)();

// The work on the user's folder registers how it is given back when it first changes a
// name, and clears it when it is done. Giving back runs it once; the result is where the
// original is when it could not go back under its own name, else empty.
void register_give_back(std::string (*give_back)());
void clear_give_back();
std::string give_back_registered();

// How the end of a failed run reaches the user: the runtime-error line, the note and
// the end of the program; and the line that says where the original is, for an empty
// path none. Without a report, standard error gets the runtime-error line.
struct FailureReport {
  void (*runtime_error)(std::uint8_t code, std::string_view location, std::string_view kept_in);
  void (*original_is_in)(std::string_view path);
  void (*stopped)(std::uint8_t code, std::string_view line, std::string_view kept_in);
};
void set_failure_report(FailureReport report);
void say_where_the_original_is(std::string_view path);

}  // namespace rewrap::platform
