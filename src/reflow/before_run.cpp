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
#include "platform/files/change_checks.hpp"
#include "platform/files/dos_names.hpp"
#include "platform/files/file_checks.hpp"
#include "platform/files/hidden_names.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/leases.hpp"
#include "reflow/backup.hpp"
#include "reflow/kind_of_text.hpp"

namespace rewrap::reflow {

namespace {

using cmdline::NamedFile;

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

// The old backup the run would replace, as the run will find it; it can still change
// before the run, which then stops with its runtime error.
std::string refusal_of_old_backup(const platform::HostName& found, const BackupChoice& backup) {
  using namespace messages;
  if (backup.replaces.empty()) return {};
  using platform::BackupCheck;
  const BackupCheck check = platform::check_old_backup(found, backup.name);
  if (check == BackupCheck::fine) return {};
  const Bytes reason = check == BackupCheck::folder      ? Bytes(MSG_BACKUP_FOLDER)
                       : check == BackupCheck::read_only ? Bytes(MSG_BACKUP_READ_ONLY)
                                                         : Bytes(MSG_BACKUP_HELD);
  return joined({bytes_of(backup.replaces), MSG_CANNOT_REPLACE, reason});
}

Bytes reason_of(platform::ChangeRefused reason) {
  using namespace messages;
  using platform::ChangeRefused;
  switch (reason) {
    case ChangeRefused::none:
    case ChangeRefused::name_too_long:
      break;
    case ChangeRefused::immutable:
      return MSG_CHANGE_IMMUTABLE;
    case ChangeRefused::append_only:
      return MSG_CHANGE_APPEND_ONLY;
    case ChangeRefused::folder_immutable:
      return MSG_CHANGE_FOLDER_IMMUTABLE;
    case ChangeRefused::folder_append_only:
      return MSG_CHANGE_FOLDER_APPEND_ONLY;
    case ChangeRefused::mount_point:
      return MSG_CHANGE_MOUNT_POINT;
    case ChangeRefused::strangers_file:
      return MSG_CHANGE_STRANGERS;
  }
  return MSG_CHANGE_NAME_TOO_LONG;
}

// What the file system or the folder would refuse once names change, as the refusal's
// line: the file, or the old backup the run would replace, and the reason.
std::string refusal_of_change(const NamedFile& file, const platform::HostName& found,
                              const BackupChoice& backup) {
  using namespace messages;
  const Bytes name = bytes_of(file.shown);
  const platform::ChangeRefusal refusal = platform::refusal_of_change(
      found,
      {backup.name, platform::new_text_name(found.name), platform::set_aside_name(backup.name)});
  if (refusal.reason == platform::ChangeRefused::name_too_long)
    return joined({name, MSG_CANNOT_REPLACE, MSG_CHANGE_NAME_TOO_LONG, bytes_of(refusal.name)});
  if (refusal.reason != platform::ChangeRefused::none)
    return joined({name, MSG_CANNOT_REPLACE, reason_of(refusal.reason)});
  if (backup.replaces.empty()) return {};
  const platform::ChangeRefusal old = platform::refusal_of_replacing(found, backup.name);
  if (old.reason == platform::ChangeRefused::none) return {};
  return joined({bytes_of(backup.replaces), MSG_CANNOT_REPLACE, reason_of(old.reason)});
}

// What stops a run on a file, as its refusal's line; empty when nothing does. The look
// holds the file's folder and notes the file looked at in `found`, and the kind of text
// it found in `kind`; `with_backup` looks at what its backup's name holds too.
std::string refusal_of(const NamedFile& file, platform::HostName& found, bool with_backup,
                       TextKind& kind) {
  using namespace messages;
  const Bytes name = bytes_of(file.shown);
  switch (platform::check_input(found)) {
    case platform::InputCheck::fine:
      break;
    case platform::InputCheck::missing:
      return joined({MSG_ERROR_3, name});
    case platform::InputCheck::folder:
      return joined({MSG_REFUSED_FOLDER, name});
    case platform::InputCheck::not_regular:
      return joined({name, MSG_NOT_REGULAR});
    case platform::InputCheck::unreadable:
      return joined({MSG_REFUSED_UNREADABLE, name});
    case platform::InputCheck::held:
      return joined({name, MSG_HELD_BY_RUN});
    case platform::InputCheck::no_new_file:
      return joined({MSG_REFUSED_NO_NEW_FILE, name});
    case platform::InputCheck::writer:
      return joined({name, MSG_OPEN_FOR_WRITING});
    case platform::InputCheck::no_proc:
      return joined({name, MSG_NO_SAFE_OPEN});
  }
  kind = kind_of_text(found);
  if (kind.not_text) return joined({name, MSG_NOT_TEXT});
  const BackupChoice backup = backup_choice(found);
  if (!backup.usable)
    return joined({MSG_REFUSED_BACKUP_LEADS_BACK, bytes_of(shown_in_folder(file, backup.name))});
  if (std::string refused = refusal_of_change(file, found, backup); !refused.empty())
    return refused;
  // Its backup's name at its turn is the run's to find, with its runtime error.
  if (!with_backup) return {};
  // As the file's owner's own run would be, also when root runs it.
  if (backup.another_users)
    return joined({MSG_REFUSED_STRANGERS_BACKUP, bytes_of(shown_in_folder(file, backup.name))});
  return refusal_of_old_backup(found, backup);
}

TextKind refuse_file(NamedFile& file) {
  TextKind kind;
  const std::string refusal = refusal_of(file, file.found, true, kind);
  if (!refusal.empty()) cmdline::refuse({bytes_of(refusal)});
  return kind;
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
    const platform::FileIdentity folder = platform::identity_of_folder(files[i].found);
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
  TextKind kind;  // the run takes its own from the file it holds
  const std::string refusal = refusal_of(file, now, false, kind);
  if (now.held >= 0 && now.held != file.found.held)
    platform::let_go(now.held);  // the run opens its own
  if (!refusal.empty()) platform::run_stopped(refused_status, refusal);
}

std::vector<TextKind> refuse_what_cannot_run() {
  std::vector<NamedFile>& files = cmdline::named_files;
  std::vector<TextKind> kinds;
  kinds.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    share_held_folder(files, i);
    kinds.push_back(refuse_file(files[i]));
  }
  refuse_shared_backups(cmdline::named_files);
  return kinds;
}

}  // namespace rewrap::reflow
