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

void refuse_file(const NamedFile& file) {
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
    case platform::InputCheck::unreadable:
      cmdline::refuse({MSG_REFUSED_UNREADABLE, name});
    case platform::InputCheck::no_new_file:
      cmdline::refuse({MSG_REFUSED_NO_NEW_FILE, name});
  }
}

// The folder part of a shown name, with its "/".
std::string_view shown_folder(const NamedFile& file) {
  return std::string_view(file.shown).substr(0, file.shown.size() - file.found.name.size());
}

std::string shown_in_folder(const NamedFile& file, std::string_view name) {
  return std::string(shown_folder(file)) + std::string(name);
}

// An entry of one folder: the folder as the host knows it, whatever path led there.
using Entry = std::pair<platform::FileIdentity, std::string>;

// Two runs on one backup name would erase the first one's original: names twice, two
// names with one base (notes.txt notes.md), or a name that is another's backup.
void refuse_shared_backups(const std::vector<NamedFile>& files) {
  std::map<Entry, std::size_t> inputs, backups;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const platform::FileIdentity folder = platform::identity_of_path(files[i].found.directory);
    const std::string backup = backup_choice(files[i].found).name;
    const Entry input_entry{folder, files[i].found.name};
    const Entry backup_entry{folder, backup};
    // A name given twice has its backup twice, and is found by the first look.
    for (const auto& [entry, others] :
         {std::pair{backup_entry, &backups}, std::pair{backup_entry, &inputs},
          std::pair{input_entry, &backups}}) {
      const auto other = others->find(entry);
      if (other == others->end()) continue;
      using namespace messages;
      const std::string shared = shown_in_folder(files[i], entry.second);
      cmdline::refuse({bytes_of(files[other->second].shown), MSG_NAME_AND, bytes_of(files[i].shown),
                       MSG_SHARED_BACKUP, bytes_of(shared)});
    }
    inputs.emplace(input_entry, i);
    backups.emplace(backup_entry, i);
  }
}

}  // namespace

void refuse_what_cannot_run() {
  for (const NamedFile& file : cmdline::named_files) refuse_file(file);
  refuse_shared_backups(cmdline::named_files);
}

}  // namespace rewrap::reflow
