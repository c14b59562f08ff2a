#pragma once
// Applying the switches, the help text and the command-line error reports.

#include <cstdint>
#include <initializer_list>

#include "platform/files/dos_names.hpp"
#include "platform/files/short_string.hpp"

namespace rewrap::cmdline {

inline constexpr std::uint8_t default_line_width = 78;

extern std::uint8_t line_width;
extern bool blank_after_sentence;
extern bool unix_text;                            // /U: LF line ends, UTF-8, widths in columns
extern bool dos_text;                             // /D: CR line ends, a byte a character
extern platform::ShortString<79> input_path;      // upper-cased, as the switches see it
extern platform::ShortString<79> input_spelling;  // as typed
extern platform::HostName found_input;            // the entry it names

void init_switch_defaults();
// Returns only when every named file exists, or in the filter mode when the switches are
// sound.
void process_command_line();
[[noreturn]] void show_help();
[[noreturn]] void report_parse_error();
// A file that cannot be reflowed, before anything is touched: one line from the pieces
// in the error colour, exit code 1.
[[noreturn]] void refuse(std::initializer_list<platform::Bytes> pieces);
// What a run that stopped left where a named file is missing, as report lines; none for
// nothing. Asked, when set, for the missing file's line.
extern std::vector<std::string> (*missing_file_note)(const std::string& word);

}  // namespace rewrap::cmdline
