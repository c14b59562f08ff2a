#include "reflow/backup.hpp"

#include <algorithm>
#include <cstdint>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"
#include "platform/system.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

platform::ShortString<79> backup_path;
platform::SearchRecord search_record;

namespace {

using platform::Bytes;
using platform::ShortString;

constexpr std::uint8_t every_attribute = 63;
constexpr std::uint8_t directory_attribute = 16;

std::uint8_t upper(std::uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

bool same_name(Bytes a, Bytes b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](std::uint8_t x, std::uint8_t y) { return upper(x) == upper(y); });
}

// The base name keeps its full length: names here are long, and two names that share
// their first eight characters must not share one backup.
ShortString<79> backup_name_for(Bytes input) {
  ShortString<67> directory;
  ShortString<79> base_name;
  ShortString<4> extension;
  platform::split_path(input, directory, base_name, extension);
  extension = messages::MSG_BACKUP_EXT;
  ShortString<79> backup(directory);
  backup.append(base_name.bytes());
  backup.append(extension.bytes());
  // An input that already carries the backup extension would be erased as its own old
  // backup: its backup takes the extension once more (NOTES.BAK becomes NOTES.BAK.BAK).
  if (same_name(backup, input)) {
    backup.assign(input);
    backup.append(extension.bytes());
  }
  return backup;
}

// A directory is never moved aside: refused before the old backup is touched.
void refuse_directory(Bytes path) {
  if (file_exists(path) && (search_record.attributes & directory_attribute) != 0)
    platform::runtime_error(platform::error_access_denied, "rename_file");
}

}  // namespace

bool file_exists(Bytes path) {
  return platform::find_first(path, every_attribute, search_record) == 0;
}

void backup_and_reflow() {
  backup_path = backup_name_for(cmdline::input_path);
  refuse_directory(cmdline::input_path);
  platform::assign_file(input_file, backup_path);
  if (file_exists(backup_path)) platform::erase_file(input_file);
  platform::assign_file(input_file, cmdline::input_path);
  platform::rename_file(input_file, backup_path);
  reflow_file();
}

}  // namespace rewrap::reflow
