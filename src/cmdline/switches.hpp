#pragma once
// Applying the switches, the help text and the command-line error reports.

#include <cstdint>
#include <initializer_list>

#include "platform/files/dos_names.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::cmdline {

inline constexpr std::uint8_t default_line_width = 78;

extern std::uint8_t line_width;
extern bool blank_after_sentence;
extern bool unix_text;  // /U: LF line ends, UTF-8, widths in columns
extern bool dos_text;   // /D: CR line ends, a byte a character
// The file's name as the switches see it: the first name, upper-cased. The host's names
// are case-sensitive and may go beyond 79 characters, so the run reads `found_input`,
// the exact entry that name was found as (in a run of several files, the one whose
// turn it is).
extern reflow::ShortString<79> input_path;
extern platform::HostName found_input;

void init_switch_defaults();
// Returns only when every named file exists, or in the filter mode when the switches are
// sound.
void process_command_line();
[[noreturn]] void show_help();
[[noreturn]] void report_parse_error();
// A file that cannot be reflowed, before anything is touched: one line from the pieces
// in the error colour, exit code 1.
[[noreturn]] void refuse(std::initializer_list<reflow::Bytes> pieces);
// What a run that stopped left where a named file is missing, as report lines; none for
// nothing. Asked, when set, for the missing file's line.
extern std::vector<std::string> (*missing_file_note)(const std::string& word);

}  // namespace rewrap::cmdline
