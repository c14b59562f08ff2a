#include "reflow/before_run.hpp"

#include <cstddef>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/file_checks.hpp"
#include "reflow/backup.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

namespace {

using cmdline::NamedFile;
using platform::Bytes;
using platform::bytes_of;

// The folder part of a shown name, with its "/".
std::string_view shown_folder(const NamedFile& file) {
  return std::string_view(file.shown).substr(0, file.shown.size() - file.found.name.size());
}

std::string shown_in_folder(const NamedFile& file, std::string_view name) {
  return std::string(shown_folder(file)) + std::string(name);
}

void refuse_input(const NamedFile& file) {
  using namespace messages;
  const Bytes name = bytes_of(file.shown);
  switch (platform::check_input(file.found)) {
    case platform::InputCheck::fine:
      if (kind_of_text(file.found).not_text) cmdline::refuse({name, MSG_NOT_TEXT});
      return;
    case platform::InputCheck::missing:
      cmdline::refuse({MSG_ERROR_3, name});
    case platform::InputCheck::folder:
      cmdline::refuse({MSG_REFUSED_FOLDER, name});
    case platform::InputCheck::not_regular:
      cmdline::refuse({name, MSG_NOT_REGULAR});
    case platform::InputCheck::unreadable:
      cmdline::refuse({MSG_REFUSED_UNREADABLE, name});
    case platform::InputCheck::held:
      cmdline::refuse({name, MSG_HELD_BY_RUN});
    case platform::InputCheck::no_new_file:
      cmdline::refuse({MSG_REFUSED_NO_NEW_FILE, name});
  }
}

// The old backup the run would replace, as the run will find it; it can still change
// before the run, which then stops with its runtime error.
void refuse_old_backup(const NamedFile& file) {
  using namespace messages;
  const BackupChoice backup = backup_choice(file.found);
  if (backup.replaces.empty()) return;
  using platform::BackupCheck;
  const BackupCheck check = platform::check_old_backup(file.found.directory, backup.name);
  if (check == BackupCheck::fine) return;
  const Bytes reason = check == BackupCheck::folder      ? Bytes(MSG_BACKUP_FOLDER)
                       : check == BackupCheck::read_only ? Bytes(MSG_BACKUP_READ_ONLY)
                                                         : Bytes(MSG_BACKUP_HELD);
  cmdline::refuse({bytes_of(backup.replaces), MSG_CANNOT_REPLACE, reason});
}

// An entry of one folder: the folder as the host knows it, whatever path led there.
using Entry = std::pair<platform::FileIdentity, std::string>;

// One file named twice would be run twice. Two runs on one backup name would erase the
// first one's original: two names with one base (notes.txt notes.md), or a name that
// is another's backup.
void refuse_shared_backups(const std::vector<NamedFile>& files) {
  // (Not "backups": a sanitizer build keeps the names of variables beside the texts.)
  std::map<Entry, std::size_t> inputs, backup_entries;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const platform::FileIdentity folder = platform::identity_of_path(files[i].found.directory);
    const std::string backup = backup_choice(files[i].found).name;
    const Entry input_entry{folder, files[i].found.name};
    const Entry backup_entry{folder, backup};
    using namespace messages;
    if (const auto twice = inputs.find(input_entry); twice != inputs.end())
      cmdline::refuse({bytes_of(files[twice->second].shown), MSG_NAMED_TWICE});
    for (const auto& [entry, others] :
         {std::pair{backup_entry, &backup_entries}, std::pair{backup_entry, &inputs},
          std::pair{input_entry, &backup_entries}}) {
      const auto other = others->find(entry);
      if (other == others->end()) continue;
      const std::string shared = shown_in_folder(files[i], entry.second);
      cmdline::refuse({bytes_of(files[other->second].shown), MSG_NAME_AND, bytes_of(files[i].shown),
                       MSG_SHARED_BACKUP, bytes_of(shared)});
    }
    inputs.emplace(input_entry, i);
    backup_entries.emplace(backup_entry, i);
  }
}

}  // namespace

void refuse_what_cannot_run() {
  for (const NamedFile& file : cmdline::named_files) {
    refuse_input(file);
    refuse_old_backup(file);
  }
  refuse_shared_backups(cmdline::named_files);
}

}  // namespace rewrap::reflow
