#include "cmdline/parser.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console/system.hpp"
#include "platform/files/file_checks.hpp"
#include "reflow/ascii.hpp"

namespace rewrap::cmdline {

reflow::ShortString<127> command_tail;
reflow::ShortString<67> file_argument;
reflow::ShortString<67> file_spelling;
bool file_argument_cut;
std::array<std::uint8_t, switch_slots> switch_letters;
reflow::ShortString<4> width_argument;
std::uint8_t width_value;
std::uint8_t parse_error;
std::vector<NamedFile> named_files;
bool names_as_words;
std::string unnamed_word;
bool filter_mode;

namespace {

using Tail = reflow::ShortString<127>;

constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t slash = '/';

void remove_leading_blanks(Tail& s) {
  std::size_t n = 0;
  while (n < s.length() && s[n] == blank) ++n;
  s.erase_front(n);
}

void remove_every_blank(Tail& s) {
  Tail kept;
  for (const std::uint8_t c : s.bytes())
    if (c != blank) kept.append(c);
  s = kept;
}

int digit_value(std::uint8_t c, int base) {
  int digit = 99;
  if (c >= '0' && c <= '9') digit = c - '0';
  if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
  if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
  return digit < base ? digit : -1;
}

// An optional sign, then decimal digits or "$" and hexadecimal digits, using up the
// whole text and fitting in 32 signed bits; every other text is worth 0. A text longer
// than width_argument holds is still converted whole.
std::int32_t number_value(reflow::Bytes text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return 0;
  constexpr std::int64_t limit = std::int64_t{1} << 31;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = digit_value(text[i], base);
    if (digit < 0) return 0;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value >= limit) return 0;
  return static_cast<std::int32_t>(value);
}

void take_width(reflow::Bytes number_text) {
  width_argument = number_text;
  width_value = static_cast<std::uint8_t>(static_cast<std::uint32_t>(number_value(number_text)));
}

void take_file_argument(const Tail& copy) {
  const reflow::Bytes all = copy;
  const auto name_end = std::find(all.begin(), all.end(), slash);
  const reflow::Bytes name = all.first(static_cast<std::size_t>(name_end - all.begin()));
  // A cut name could be another file that exists, which would then be rewritten.
  file_argument_cut = name.size() > file_argument.capacity();
  file_argument = name;
  file_spelling = name;
  for (std::size_t i = 0; i < file_argument.length(); ++i)
    file_argument[i] = reflow::ascii_upper(file_argument[i]);
}

// Every "/" introduces one switch. A sixteenth switch finds no slot and makes the tail
// malformed; the slots keep the first fifteen.
void take_switches(const Tail& copy) {
  std::size_t count = 0;
  for (std::size_t p = 0; p < copy.length(); ++p) {
    if (copy[p] != slash) continue;
    const std::uint8_t letter = reflow::ascii_upper(copy[p + 1]);
    const SwitchRule* rule = find_switch(letter);
    ++count;
    if (count > switch_slots || rule == nullptr) {
      parse_error = parse_code::faulty_switch;
      return;
    }
    switch_letters[count - 1] = letter;
    const std::size_t after = p + 2;
    const bool at_end = after == copy.length();
    if (!rule->takes_number) {
      if (!at_end && copy[after] != slash) {
        parse_error = parse_code::faulty_switch;
        return;
      }
      continue;
    }
    if (at_end || copy[after] != '=') {
      parse_error = parse_code::width_needs_value;
      return;
    }
    std::size_t number_end = after + 1;
    while (number_end < copy.length() && copy[number_end] != slash) ++number_end;
    take_width(copy.bytes().subspan(after + 1, number_end - (after + 1)));
  }
}

using Words = std::span<const std::string>;

bool name_word_holds_blank;  // of the words read as one DOS tail
std::size_t name_word_count;
std::vector<std::string> names_after_switches;  // each a file of its own, found after /?

// Words of the switch tail. "/" and "//" are the root, never a file to reflow, and a
// word that reads as switches is one even where the root holds an entry of that name.
bool reads_as_switches(const std::string& word) {
  const auto letters = switch_letters;
  const auto argument = width_argument;
  const std::uint8_t value = width_value;
  const std::uint8_t error = parse_error;
  parse_switch_tail(reflow::bytes_of(word));
  const bool switches = parse_error == parse_code::none;
  switch_letters = letters;
  width_argument = argument;
  width_value = value;
  parse_error = error;
  return switches;
}

bool is_switch_word(const std::string& word) {
  if (word.empty() || word.front() != '/') return false;
  if (word.find_first_not_of('/') == std::string::npos || reads_as_switches(word)) return true;
  return !platform::find_host_path(word).exists;
}

// A lone "-" names no file, whatever the folder holds: in the file name's place it is
// the filter mode, anywhere else a dash word.
bool is_lone_dash(const std::string& word) {
  return word == "-";
}

std::string shown_name(const platform::HostName& found) {
  std::string folder = found.directory;
  if (folder == ".") return found.name;
  if (folder.rfind("./", 0) == 0) folder.erase(0, 2);
  return platform::host_path_join(folder, found.name);
}

// The entry a word names: its host path first, then the DOS way.
bool find_word(const std::string& word, NamedFile& file) {
  if (is_lone_dash(word)) return false;
  platform::HostName found = platform::find_host_path(word);
  if (!found.exists) found = platform::find_host_name(reflow::bytes_of(word));
  if (found.error != 0) return false;
  file = {shown_name(found), std::move(found)};
  return true;
}

// Every word a file, or none: the first that names nothing is kept for the report.
bool take_names(Words names) {
  named_files.clear();
  for (const std::string& word : names) {
    NamedFile file;
    if (!find_word(word, file)) {
      unnamed_word = word;
      named_files.clear();
      return false;
    }
    named_files.push_back(std::move(file));
  }
  return !names.empty();
}

// A Linux option such as -w or --width that names nothing.
const std::string* dash_word_in(Words names) {
  for (const std::string& word : names) {
    NamedFile file;
    if (!word.empty() && word.front() == '-' && !find_word(word, file)) return &word;
  }
  return nullptr;
}

// The first such word among these is the fault, and the report names it.
bool took_dash_word(Words words) {
  const std::string* dash = dash_word_in(words);
  if (dash == nullptr) return false;
  parse_error = parse_code::dash_word;
  switch_letters.fill(empty_slot);
  unnamed_word = *dash;
  return true;
}

// The name part of one word holds a blank inside it, as in 'my notes.txt': without its
// blanks it would name another file.
bool holds_blank_in_name(Words words) {
  for (const std::string& word : words) {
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

std::size_t joined_length(Words words) {
  std::size_t n = 0;
  for (const std::string& word : words) n += 1 + word.size();
  return n;
}

Tail joined(Words words) {
  Tail tail;
  for (const std::string& word : words) {
    tail.append(std::uint8_t{' '});
    tail.append(word);
  }
  return tail;
}

// The switches so far, blanks gone, end in one that the next word completes: a "/"
// alone, a switch that takes a number before its "=", or its "=" before the number.
bool needs_more(const std::string& switches) {
  const std::size_t p = switches.rfind('/');
  if (p == std::string::npos) return false;
  if (p + 1 == switches.size()) return true;
  const SwitchRule* rule =
      find_switch(reflow::ascii_upper(static_cast<std::uint8_t>(switches[p + 1])));
  if (rule == nullptr || !rule->takes_number) return false;
  const std::size_t after = p + 2;
  return after == switches.size() || (switches[after] == '=' && after + 1 == switches.size());
}

bool all_blanks(const std::string& word) {
  return word.find_first_not_of(' ') == std::string::npos;
}

// The words from the first switch on: a switch with the words that complete it (as in
// "/c = 60"), and every other word a name of its own.
struct SwitchesAndNames {
  std::vector<std::string> switches;
  std::vector<std::string> names;
};

SwitchesAndNames split_switches(Words words, bool (*starts_switch)(const std::string&)) {
  SwitchesAndNames split;
  std::string so_far;
  for (const std::string& word : words) {
    if (all_blanks(word) || needs_more(so_far) || starts_switch(word)) {
      split.switches.push_back(word);
      for (const char c : word)
        if (c != ' ') so_far += c;
    } else {
      split.names.push_back(word);
    }
  }
  return split;
}

// Where no file can be named, every word that starts with "/" is a switch.
bool starts_with_slash(const std::string& word) {
  const std::size_t first = word.find_first_not_of(' ');
  return first != std::string::npos && word[first] == '/';
}

void parse_switch_words(const std::vector<std::string>& switches) {
  parse_switch_tail(joined(switches));
  // Switches cut to what the tail holds could be other switches.
  if (joined_length(switches) > Tail::capacity()) parse_error = parse_code::faulty_switch;
}

// The words after the "-" of the filter mode: switches only, since a name there would be
// a file the run never reads; the report names it.
void read_filter_switches(Words words) {
  if (took_dash_word(words)) return;
  const SwitchesAndNames split = split_switches(words, starts_with_slash);
  if (!split.names.empty()) {
    parse_error = parse_code::faulty_switch;
    switch_letters.fill(empty_slot);
    unnamed_word = split.names.front();
    return;
  }
  parse_switch_words(split.switches);
}

// A word that holds a "/" behind a name part was meant as a path, not as a name and
// its switches, when it names an entry, when the part before its "/" is a folder
// ("d/nothere.txt") or when that part names nothing either.
bool meant_as_path(const std::string& word) {
  NamedFile file;
  const std::size_t slash_at = word.find('/');
  return find_word(word, file) || platform::find_host_path(word.substr(0, slash_at + 1)).exists ||
         !find_word(word.substr(0, slash_at), file);
}

bool holds_path_slash(const std::string& word) {
  const std::size_t slash_at = word.find('/');
  return slash_at != std::string::npos && slash_at > word.find_first_not_of(' ');
}

// The switches of a DOS tail are faulty because its words were paths: the report names
// the first word that names nothing.
bool faulty_switches_were_paths(Words names) {
  if (parse_error != parse_code::faulty_switch || unnamed_word.empty()) return false;
  bool any = false;
  for (const std::string& word : names) {
    if (!holds_path_slash(word)) continue;
    if (!meant_as_path(word)) return false;
    any = true;
  }
  return any;
}

// The one file of a DOS command tail; parse_error 3 when none is found.
bool find_dos_file() {
  // A name too long for file_argument matches no file, whatever its cut form matches.
  if (!file_argument_cut && !name_word_holds_blank) {
    platform::HostName found = platform::find_host_name(file_spelling);
    if (found.error == 0) {
      unnamed_word.clear();
      named_files.push_back({shown_name(found), std::move(found)});
      return true;
    }
  }
  parse_error = parse_code::file_not_found;
  // One word is the name as typed; of several, the first that names nothing.
  if (name_word_count <= 1 && !file_argument_cut) unnamed_word = file_spelling.str();
  return false;
}

}  // namespace

bool is_filter_command(const std::vector<std::string>& words) {
  return !words.empty() && is_lone_dash(words.front());
}

void init_valid_switches() {
  width_argument.clear();
  width_value = 0;
}

reflow::ShortString<127> read_command_tail() {
  return platform::read_command_tail();
}

void parse_switch_tail(reflow::Bytes tail) {
  Tail copy(tail);
  parse_error = parse_code::none;
  switch_letters.fill(empty_slot);
  remove_every_blank(copy);
  if (copy.empty()) return;
  if (copy.last() == slash) {
    parse_error = parse_code::faulty_switch;
    return;
  }
  take_switches(copy);
}

void read_command_line(const std::vector<std::string>& words) {
  named_files.clear();
  names_after_switches.clear();
  names_as_words = false;
  unnamed_word.clear();
  file_argument.clear();
  file_spelling.clear();
  file_argument_cut = false;
  filter_mode = is_filter_command(words);
  if (filter_mode) return read_filter_switches(Words(words).subspan(1));
  std::size_t first_switch = 0;
  while (first_switch < words.size() && !is_switch_word(words[first_switch])) ++first_switch;
  const Words all(words);
  const Words names = all.first(first_switch);
  SwitchesAndNames rest = split_switches(all.subspan(first_switch), is_switch_word);
  if (took_dash_word(names) || took_dash_word(rest.names)) return;
  names_after_switches = std::move(rest.names);
  if (take_names(names)) {
    names_as_words = true;
    return parse_switch_words(rest.switches);
  }
  std::vector<std::string> tail_words(names.begin(), names.end());
  tail_words.insert(tail_words.end(), rest.switches.begin(), rest.switches.end());
  name_word_count = names.size();
  name_word_holds_blank = holds_blank_in_name(tail_words);
  command_tail = joined(tail_words);
  parse_command_tail(command_tail);
  // A command line cut to what the tail holds could be another command.
  if (joined_length(tail_words) > Tail::capacity()) parse_error = parse_code::faulty_switch;
  if (faulty_switches_were_paths(names)) {
    parse_error = parse_code::file_not_found;
    switch_letters.fill(empty_slot);
  }
}

void find_named_file() {
  if (!names_as_words && !find_dos_file()) return;
  for (const std::string& word : names_after_switches) {
    NamedFile file;
    if (!find_word(word, file)) {
      parse_error = parse_code::file_not_found;
      unnamed_word = word;
      named_files.clear();
      return;
    }
    named_files.push_back(std::move(file));
  }
}

void parse_command_tail(reflow::Bytes tail) {
  Tail copy(tail);
  parse_error = parse_code::none;
  switch_letters.fill(empty_slot);
  remove_leading_blanks(copy);
  if (copy.empty()) {
    parse_error = parse_code::no_file_name;
    return;
  }
  remove_every_blank(copy);
  if (copy[0] == slash && (copy.length() == 1 || copy[1] != '?')) {
    parse_error = parse_code::name_not_first;
    return;
  }
  if (copy.last() == slash) {
    parse_error = parse_code::faulty_switch;
    return;
  }
  take_file_argument(copy);
  take_switches(copy);
}

}  // namespace rewrap::cmdline
