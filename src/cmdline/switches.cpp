#include "cmdline/switches.hpp"

#include <string>
#include <string_view>

#include "cmdline/parser.hpp"
#include "main/exits.hpp"
#include "messages/messages.hpp"
#include "platform/console.hpp"
#include "platform/system.hpp"
#include "screen/colours.hpp"

namespace rewrap::cmdline {

std::uint8_t line_width;
bool blank_after_sentence;
bool unix_text;
platform::ShortString<79> input_path;
platform::ShortString<79> input_spelling;
platform::HostName found_input;

namespace {

using parse_code::file_not_found;

// The name part of the command line is taken without its blanks; a blank inside one
// shell word, as in 'my notes.txt', would then name another file.
bool name_word_holds_blank() {
  for (const std::string& word : platform::command_words()) {
    const std::string_view name_part = std::string_view(word).substr(0, word.find('/'));
    const std::size_t first = name_part.find_first_not_of(' ');
    const std::size_t last = name_part.find_last_not_of(' ');
    if (first != std::string_view::npos &&
        name_part.substr(first, last - first).find(' ') != std::string_view::npos)
      return true;
    if (word.find('/') != std::string::npos) return false;
  }
  return false;
}

void use_blank_lines() {
  blank_after_sentence = true;
}

void use_width() {
  // A width of 0 could break no line at all; such a /C= keeps the width in force.
  if (width_value != 0) line_width = width_value;
}

void use_monochrome() {
  platform::last_mode = 7;
}

void use_unix_text() {
  unix_text = true;
}

constexpr SwitchRule switch_table[] = {
    {'?', false, show_help},      {'B', false, use_blank_lines}, {'C', true, use_width},
    {'M', false, use_monochrome}, {'U', false, use_unix_text},
};

// Switches take effect in the order typed; a "?" ends the program before the rest.
void apply_switches() {
  for (const std::uint8_t letter : switch_letters) {
    if (letter == empty_slot) break;
    if (const SwitchRule* rule = find_switch(letter)) rule->apply();
  }
}

platform::Bytes error_text(std::uint8_t code) {
  using namespace messages;
  switch (code) {
    case parse_code::no_file_name:
      return MSG_ERROR_1;
    case parse_code::name_not_first:
      return MSG_ERROR_2;
    case parse_code::file_not_found:
      return MSG_ERROR_3;
    case parse_code::faulty_switch:
      return MSG_ERROR_4;
    case parse_code::width_needs_value:
      return MSG_ERROR_5;
    default:
      return {};
  }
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
}

void process_command_line() {
  command_tail = read_command_tail();
  parse_command_tail(command_tail);
  // A command line cut to what the tail holds could be another command.
  if (platform::command_tail_length() > command_tail.capacity())
    parse_error = parse_code::faulty_switch;
  if (parse_error != 0) report_parse_error();
  apply_switches();
  input_path = file_argument;
  input_spelling = file_spelling;
  // A name too long for file_argument matches no file, whatever its cut form matches.
  if (!file_argument_cut && !name_word_holds_blank()) {
    found_input = platform::find_host_name(input_spelling);
    if (found_input.error == 0) return;
  }
  parse_error = file_not_found;
  report_parse_error();
}

void show_help() {
  using namespace messages;
  platform::write_text(MSG_HELP_1);
  platform::write_line();
  platform::write_line();
  for (const platform::Bytes line :
       {platform::Bytes(MSG_HELP_2), platform::Bytes(MSG_HELP_3), platform::Bytes(MSG_HELP_4),
        platform::Bytes(MSG_HELP_5), platform::Bytes(MSG_HELP_UNIX), platform::Bytes(MSG_HELP_6),
        platform::Bytes(MSG_HELP_7)}) {
    platform::write_text(line);
    platform::write_line();
  }
  if (parse_error == parse_code::none) main::normal_exit();
  main::error_exit();
}

void report_parse_error() {
  screen::set_fore_colour(screen::colour::yellow);
  if (has_prefix(parse_error)) {
    platform::write_text(messages::MSG_ERROR_PREFIX);
    platform::write_number(parse_error);
    platform::write_text(":");
  }
  platform::write_text(error_text(parse_error));
  platform::text_attr = main::saved_text_attr;
  platform::write_line();
  platform::write_line();
  if (parse_error == file_not_found) main::error_exit();
  show_help();
}

}  // namespace rewrap::cmdline
