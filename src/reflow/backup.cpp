#include "reflow/backup.hpp"

#include <algorithm>
#include <cstdint>

#include "messages/messages.hpp"

namespace rewrap::reflow {

platform::ShortString<79> backup_path;
platform::ShortString<79> shown_input_path;

namespace {

bool is_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool is_lower(char c) {
  return c >= 'a' && c <= 'z';
}

char lower(char c) {
  return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower(x) == lower(y); });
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
  if (same_name(backup, input_name)) return input_name + extension;
  return backup;
}

}  // namespace rewrap::reflow
