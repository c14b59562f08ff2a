#pragma once
// The command-line reader and parser: the files named, switch letters, the /C= number
// and the first fault found.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/dos_names.hpp"
#include "reflow/short_string.hpp"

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
inline constexpr std::uint8_t dash_word = 6;          // "-x": switches are written with "/"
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

extern reflow::ShortString<127> command_tail;
extern reflow::ShortString<67> file_argument;
extern reflow::ShortString<67> file_spelling;  // the file argument as typed
extern bool file_argument_cut;                 // the name part was longer than 67 characters
extern std::array<std::uint8_t, switch_slots> switch_letters;  // slot 1 is index 0
extern reflow::ShortString<4> width_argument;
extern std::uint8_t width_value;
extern std::uint8_t parse_error;

// One file the command line names: how the user reads it and the entry it stands for.
struct NamedFile {
  std::string shown;  // the host spelling, folder first
  platform::HostName found;
};
extern std::vector<NamedFile> named_files;  // in the order given
extern bool names_as_words;                 // each name was a word of its own
extern std::string unnamed_word;            // the word a fault is about (dash word, missing name)
extern bool filter_mode;                    // `rewrap -`: standard input to standard output

// The start-up step of the parser: no width given yet.
void init_valid_switches();
reflow::ShortString<127> read_command_tail();
void parse_command_tail(reflow::Bytes tail);
// The tail after the names: switches only, none of them required.
void parse_switch_tail(reflow::Bytes tail);

// The words as the shell gave them. The words before the first switch word are the
// names; when every one of them names an entry, as a host path or the DOS way, each is
// one file. Otherwise they are joined with the switches into one command tail and read
// as one DOS name and its switches. From the first switch on, a word that completes a
// switch (as "=" and "60" complete "/c") is part of it, and every other word is one
// more name. A word starting with "-" that names nothing is a fault of its own.
void read_command_line(const std::vector<std::string>& words);
// `rewrap -`: a lone "-" in the file name's place, followed by switches only. The text
// comes from standard input and goes to standard output; no file is named, and a name
// there is a faulty switch that the report names.
bool is_filter_command(const std::vector<std::string>& words);
// After the switches: the one file of a DOS command tail, then the names after the
// switches; parse_error 3 for the first that names nothing.
void find_named_file();

}  // namespace rewrap::cmdline
