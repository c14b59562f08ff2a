#include "reflow/before_run.hpp"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/io_errors.hpp"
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

std::string joined(std::initializer_list<Bytes> pieces) {
  std::string line;
  for (const Bytes piece : pieces)
    line.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  return line;
}

// What stops a run on a file, as its refusal's line; empty when nothing does. The look
// holds the file's folder and notes the file looked at in `found`.
std::string refusal_of(const NamedFile& file, platform::HostName& found) {
  using namespace messages;
  const Bytes name = bytes_of(file.shown);
  switch (platform::check_input(found)) {
    case platform::InputCheck::fine:
      break;
    case platform::InputCheck::missing:
      return joined({MSG_ERROR_3, name});
    case platform::InputCheck::folder:
      return joined({MSG_REFUSED_FOLDER, name});
    case platform::InputCheck::unreadable:
      return joined({MSG_REFUSED_UNREADABLE, name});
    case platform::InputCheck::no_new_file:
      return joined({MSG_REFUSED_NO_NEW_FILE, name});
  }
  if (kind_of_text(found).not_text) return joined({name, MSG_NOT_TEXT});
  // As the file's owner's own run would be, also when root runs it.
  const BackupChoice backup = backup_choice(found);
  if (backup.another_users)
    return joined({MSG_REFUSED_STRANGERS_BACKUP, bytes_of(shown_in_folder(file, backup.name))});
  return {};
}

void refuse_file(NamedFile& file) {
  const std::string refusal = refusal_of(file, file.found);
  if (!refusal.empty()) cmdline::refuse({bytes_of(refusal)});
}

// An entry of one folder: the folder as the host knows it, whatever path led there.
using Entry = std::pair<platform::FileIdentity, std::string>;

// Two runs on one backup name would erase the first one's original: names twice, two
// names with one base (notes.txt notes.md), or a name that is another's backup.
void refuse_shared_backups(const std::vector<NamedFile>& files) {
  std::map<Entry, std::size_t> inputs, backups;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const platform::FileIdentity folder = platform::identity_of_folder(files[i].found);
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

// The files of one folder share its handle.
void share_held_folder(std::vector<NamedFile>& files, std::size_t i) {
  for (std::size_t earlier = 0; earlier < i; ++earlier)
    if (files[earlier].found.directory == files[i].found.directory &&
        files[earlier].found.folder >= 0) {
      files[i].found.folder = files[earlier].found.folder;
      return;
    }
}

void look_again_at_its_turn(const NamedFile& file) {
  constexpr std::uint8_t refused_status = 1;  // as before the title page
  // A look of its own: the run must still open the file looked at before the page.
  platform::HostName now = file.found;
  const std::string refusal = refusal_of(file, now);
  if (!refusal.empty()) platform::run_stopped(refused_status, refusal);
}

void refuse_what_cannot_run() {
  std::vector<NamedFile>& files = cmdline::named_files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    share_held_folder(files, i);
    refuse_file(files[i]);
  }
  refuse_shared_backups(cmdline::named_files);
}

}  // namespace rewrap::reflow
