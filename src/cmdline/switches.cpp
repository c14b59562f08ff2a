#include "cmdline/switches.hpp"

#include <initializer_list>
#include <string>
#include <string_view>

#include "cmdline/parser.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "reflow/ascii.hpp"
#include "screen/colours.hpp"
#include "screen/exits.hpp"

namespace rewrap::cmdline {

std::uint8_t line_width;
bool blank_after_sentence;
bool unix_text;
bool dos_text;
reflow::ShortString<79> input_path;
platform::HostName found_input;
std::vector<std::string> (*missing_file_note)(const std::string& word);

namespace {

using parse_code::file_not_found;

void use_blank_lines() {
  blank_after_sentence = true;
}

// The parser overwrites width_value at each /C=, and switches run only after parsing, so
// /C=60/C=72 sets 72 both times. Text that is no number, as in /C=abc, is worth 0.
void use_width() {
  // A width of 0 could break no line at all; such a /C= keeps the width in force.
  if (width_value != 0) line_width = width_value;
}

void use_monochrome() {
  platform::last_mode = screen::monochrome_mode;
}

// The last of /U and /D typed holds.
void use_unix_text() {
  unix_text = true;
  dos_text = false;
}

void use_dos_text() {
  dos_text = true;
  unix_text = false;
}

constexpr SwitchRule switch_table[] = {
    {'?', false, show_help},    {'B', false, use_blank_lines}, {'C', true, use_width},
    {'D', false, use_dos_text}, {'M', false, use_monochrome},  {'U', false, use_unix_text},
};

// Switches take effect in the order typed; a "?" ends the program before the rest.
void apply_switches() {
  for (const std::uint8_t letter : switch_letters) {
    // The parser fills the slots from the front, so the first empty one ends the list.
    if (letter == empty_slot) break;
    if (const SwitchRule* rule = find_switch(letter)) rule->apply();
  }
}

reflow::Bytes error_text(std::uint8_t code) {
  using namespace messages;
  switch (code) {
    case parse_code::no_file_name:
      return MSG_ERROR_1;
    case parse_code::name_not_first:
      return MSG_ERROR_2;
    case parse_code::faulty_switch:
      return MSG_ERROR_4;
    case parse_code::width_needs_value:
      return MSG_ERROR_5;
    default:
      return {};
  }
}

// One error line from its pieces in yellow, on standard error too, then an empty line.
void write_report_line(std::initializer_list<reflow::Bytes> pieces, bool blank_after = true) {
  std::string line;
  screen::set_fore_colour(screen::colour::yellow);
  for (const reflow::Bytes piece : pieces) {
    platform::write_text(piece);
    line.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  }
  platform::text_attr = screen::saved_text_attr;
  platform::copy_to_error_output(reflow::bytes_of(line));
  platform::write_line();
  if (blank_after) platform::write_line();
}

bool has_prefix(std::uint8_t code) {
  return code == parse_code::no_file_name || code == parse_code::name_not_first ||
         code == parse_code::faulty_switch;
}

}  // namespace

const SwitchRule* find_switch(std::uint8_t letter) {
  for (const SwitchRule& rule : switch_table)
    if (rule.letter == letter) return &rule;
  return nullptr;
}

void init_switch_defaults() {
  line_width = default_line_width;
  blank_after_sentence = false;
  unix_text = false;
  dos_text = false;
}

void process_command_line() {
  read_command_line(platform::command_words());
  if (parse_error != 0) report_parse_error();
  apply_switches();
  if (filter_mode) return;  // standard input names no file
  find_named_file();
  if (parse_error != 0) report_parse_error();
  // The first file, as the run of one file has always seen it.
  const std::string& first =
      names_as_words ? platform::command_words().front() : file_spelling.str();
  input_path = std::string_view(first);
  for (std::size_t i = 0; i < input_path.length(); ++i)
    input_path[i] = reflow::ascii_upper(input_path[i]);
  found_input = named_files.front().found;
}

void refuse(std::initializer_list<reflow::Bytes> pieces) {
  write_report_line(pieces);
  screen::error_exit();
}

void show_help() {
  using namespace messages;
  platform::write_text(MSG_HELP_1);
  platform::write_line();
  platform::write_line();
  for (const reflow::Bytes line :
       {reflow::Bytes(MSG_HELP_2), reflow::Bytes(MSG_HELP_FILTER), reflow::Bytes(MSG_HELP_3),
        reflow::Bytes(MSG_HELP_4), reflow::Bytes(MSG_HELP_5), reflow::Bytes(MSG_HELP_UNIX),
        reflow::Bytes(MSG_HELP_DOS), reflow::Bytes(MSG_HELP_6), reflow::Bytes(MSG_HELP_7),
        reflow::Bytes(MSG_HELP_MORE)}) {
    platform::write_text(line);
    platform::write_line();
  }
  if (parse_error == parse_code::none) screen::normal_exit();
  screen::error_exit();
}

void report_parse_error() {
  using namespace messages;
  const reflow::Bytes word = reflow::bytes_of(unnamed_word);
  if (parse_error == file_not_found) {
    std::vector<std::string> notes;
    if (missing_file_note != nullptr) notes = missing_file_note(unnamed_word);
    if (notes.empty()) refuse({MSG_ERROR_3, word});
    write_report_line({MSG_ERROR_3, word}, false);
    for (std::size_t i = 0; i + 1 < notes.size(); ++i)
      write_report_line({reflow::bytes_of(notes[i])}, false);
    refuse({reflow::bytes_of(notes.back())});
  }
  if (parse_error == parse_code::dash_word) refuse({word, MSG_DASH_WORD});
  const std::string number = std::to_string(parse_error);
  // Standard input is read, so a name after its "-" is a word the run would not read.
  const bool name_after_dash =
      filter_mode && parse_error == parse_code::faulty_switch && !word.empty();
  if (name_after_dash)
    write_report_line({MSG_ERROR_PREFIX, reflow::bytes_of(number), reflow::bytes_of(":"),
                       MSG_ERROR_4_NAMED, word});
  else if (has_prefix(parse_error))
    write_report_line({MSG_ERROR_PREFIX, reflow::bytes_of(number), reflow::bytes_of(":"),
                       error_text(parse_error)});
  else
    write_report_line({error_text(parse_error)});
  show_help();
}

}  // namespace rewrap::cmdline
