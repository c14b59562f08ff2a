#include "reflow/backup.hpp"

#include <algorithm>
#include <cstdint>

#include "messages/messages.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/hidden_names.hpp"
#include "platform/files/in_place.hpp"
#include "reflow/ascii.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::reflow {

ShortString<255> backup_path;
ShortString<255> shown_input_path;

namespace {

bool is_upper(char c) {
  return is_ascii_upper(static_cast<std::uint8_t>(c));
}
bool is_lower(char c) {
  return is_ascii_lower(static_cast<std::uint8_t>(c));
}
char lower(char c) {
  return static_cast<char>(ascii_lower(static_cast<std::uint8_t>(c)));
}

// The extension starts at the last dot; a dot that begins the name starts none, so
// chapter.1.txt and chapter.2.txt keep backups of their own.
std::string base_name_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string backup_extension_for(const std::string& name) {
  std::string extension = messages::MSG_BACKUP_EXT.str();
  const bool upper_name = std::any_of(name.begin(), name.end(), is_upper) &&
                          std::none_of(name.begin(), name.end(), is_lower);
  if (!upper_name) std::transform(extension.begin(), extension.end(), extension.begin(), lower);
  return extension;
}

std::string backup_name_for(const std::string& input_name) {
  const std::string extension = backup_extension_for(input_name);
  const std::string backup = base_name_of(input_name) + extension;
  // An input that already carries the backup extension would be erased as its own old
  // backup: its backup takes the extension once more (notes.bak becomes notes.bak.bak).
  if (platform::same_dos_name(backup, input_name)) return input_name + extension;
  return backup;
}

namespace {

using Look = platform::EntryBeside (*)(const platform::HostName& input, std::string_view other);

platform::EntryBeside look_by_path(const platform::HostName& input, std::string_view other) {
  return platform::look_beside(input, other);
}

platform::EntryBeside look_in_run(const platform::HostName&, std::string_view other) {
  return platform::look_beside_input(other);
}

// A name that leads to the input another way (a link to it, or the link the input is) is
// no old backup: the extension goes on once more. A second name of the input's own
// entry is its backup already, and replaces nothing.
BackupChoice choose(const platform::HostName& input, Look look) {
  BackupChoice choice;
  choice.name = backup_name_for(input.name);
  platform::EntryBeside seen = look(input, choice.name);
  if (seen.leads_to_the_file && !seen.is_the_entry) {
    choice.fallback = true;
    choice.name = input.name + backup_extension_for(input.name);
    seen = look(input, choice.name);
    choice.usable = !seen.leads_to_the_file || seen.is_the_entry;
  }
  choice.another_users = seen.another_users;
  if (choice.usable && seen.exists && !seen.is_the_entry && !seen.leads_to_the_file)
    choice.replaces = platform::shown_path_in(input.directory, choice.name);
  return choice;
}

}  // namespace

BackupChoice backup_choice(const platform::HostName& input) {
  return choose(input, look_by_path);
}

BackupChoice backup_choice_in_run(const platform::HostName& input) {
  return choose(input, look_in_run);
}

namespace {

// The lines for what a stopped run left, and what to do with each.
std::vector<std::string> lines_for(const platform::LeftByARun& left, const std::string& folder,
                                   const std::string& input, const std::string& backup,
                                   const std::string& new_text, const std::string& aside) {
  using namespace messages;
  const auto shown = [&](const std::string& name) { return platform::shown_path_in(folder, name); };
  std::vector<std::string> lines;
  if (left.backup && left.new_text) {
    lines = {MSG_STOPPED_RUN_ORIGINAL.str() + shown(backup),
             MSG_STOPPED_RUN_NEW.str() + shown(new_text),
             MSG_STOPPED_RUN_RENAME.str() + shown(input)};
  } else if (left.backup) {
    lines = {MSG_STOPPED_RUN_ORIGINAL.str() + shown(backup),
             MSG_STOPPED_RUN_BACK.str() + shown(input)};
  } else if (left.new_text) {
    lines = {MSG_STOPPED_RUN_ONLY_NEW.str() + shown(new_text),
             MSG_STOPPED_RUN_BACK.str() + shown(input)};
  }
  if (left.aside) {
    lines.push_back(MSG_STOPPED_RUN_ASIDE.str() + shown(aside));
    lines.push_back(left.backup
                        ? MSG_STOPPED_RUN_OLDER.str() + shown(backup) + MSG_STOPPED_RUN_REMOVE.str()
                        : MSG_STOPPED_RUN_BACK.str() + shown(backup));
  }
  return lines;
}

}  // namespace

std::vector<std::string> what_a_stopped_run_left(const std::string& word) {
  platform::HostName input;
  const std::size_t cut = word.rfind('/');
  input.directory = cut == std::string::npos ? "." : cut == 0 ? "/" : word.substr(0, cut);
  input.name = cut == std::string::npos ? word : word.substr(cut + 1);
  if (input.name.empty()) return {};
  const std::string new_text = platform::new_text_name(input.name);
  std::vector<std::string> lines;
  for (const std::string& backup :
       {backup_name_for(input.name), input.name + backup_extension_for(input.name)}) {
    const std::string aside = platform::set_aside_name(backup);
    const platform::LeftByARun left =
        platform::left_by_a_stopped_run(input, new_text, backup, aside);
    if (!left.backup && !left.aside) continue;
    return lines_for(left, input.directory, input.name, backup, new_text, aside);
  }
  // The new text alone, beside neither backup name.
  const platform::LeftByARun left = platform::left_by_a_stopped_run(input, new_text, "", "");
  return lines_for(left, input.directory, input.name, "", new_text, "");
}

}  // namespace rewrap::reflow
