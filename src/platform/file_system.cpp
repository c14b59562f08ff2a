// Operations on names: erase, rename and the directory search, with DOS's refusals.
#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/file_calls.hpp"
#include "platform/io_errors.hpp"
#include "platform/system.hpp"

namespace rewrap::platform {

namespace {

// --- Names ---

struct EntryFacts {
  bool directory = false;
  bool read_only = false;
  std::uint64_t size = 0;
};

// Read-only means the owner's write bit is clear, whatever rights the process itself has. A
// directory reports size 0.
EntryFacts facts_of(const struct stat& st) {
  return {S_ISDIR(st.st_mode), (st.st_mode & S_IWUSR) == 0,
          S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size)};
}

}  // namespace

// Returns 0 or a DOS error number. Three methods are tried in order, and the next one runs only
// when errno says that the file system or kernel lacks the current one; another failure, such as a
// target that already exists, ends the attempt at once.
std::uint8_t move_entry(int from_dir, const char* from, int to_dir, const char* to) {
  if (file_calls.renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return dos_error(errno, Access::writing);
  // The file system cannot refuse a replacement itself: a link can.
  if (file_calls.linkat(from_dir, from, to_dir, to, 0) == 0) {
    // After the link both names lead to the same file, so removing the old one completes the move.
    // If that fails, the new name is taken away again and the entry keeps its old name alone.
    if (file_calls.unlinkat(from_dir, from, 0) == 0) return 0;
    // Saved first, because the clean-up call below may overwrite errno.
    const int err = errno;
    file_calls.unlinkat(to_dir, to, 0);
    return dos_error(err, Access::writing);
  }
  if (errno != EPERM && errno != EOPNOTSUPP) return dos_error(errno, Access::writing);
  // Nor hard links: test first, then rename.
  struct stat st {};
  // The link itself is tested, so a dangling one counts as a taken name too.
  if (file_calls.fstatat(to_dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return error_access_denied;
  // Only ENOENT shows that the name is free; after another error that is unknown, and the rename
  // is not tried.
  if (errno != ENOENT) return dos_error(errno, Access::writing);
  if (file_calls.renameat(from_dir, from, to_dir, to) == 0) return 0;
  return dos_error(errno, Access::writing);
}

namespace {

// The host entry that f's name finds, and its facts, for an operation on the entry
// itself (a link, not what it points to); false once the failure is recorded.
bool find_entry(const TextFile& f, Check check, std::string_view operation, HostName& host,
                EntryFacts& facts) {
  // host and facts are fit for use only when this function returns true; on false the caller just
  // returns, as the error is already recorded.
  host = find_host_name(f.name);
  if (host.error != 0) {
    fail(check, host.error, operation);
    return false;
  }
  struct stat st {};
  if (file_calls.fstatat(AT_FDCWD, host.path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    fail(check, dos_error(errno, Access::writing), operation);
    return false;
  }
  facts = facts_of(st);
  return true;
}

}  // namespace

void erase_file(TextFile& f, Check check) {
  constexpr std::string_view operation = "erase_file";
  HostName host;
  EntryFacts facts;
  if (!find_entry(f, check, operation, host, facts)) return;
  // As on DOS: a directory or a read-only file is never erased, whoever asks.
  if (facts.directory || facts.read_only) return fail(check, error_access_denied, operation);
  if (file_calls.unlinkat(AT_FDCWD, host.path.c_str(), 0) != 0)
    return fail(check, dos_error(errno, Access::writing), operation);
  succeed(check);
}

void rename_file(TextFile& f, Bytes new_path, Check check) {
  constexpr std::string_view operation = "rename_file";
  HostName from;
  EntryFacts facts;
  if (!find_entry(f, check, operation, from, facts)) return;
  // A read-only file passes here, unlike in erase_file: only directories are refused.
  if (facts.directory) return fail(check, error_access_denied, operation);
  const HostName to = host_name_for_new(new_path);
  if (to.error != 0) return fail(check, to.error, operation);
  if (to.exists) return fail(check, error_access_denied, operation);
  if (const std::uint8_t number =
          move_entry(AT_FDCWD, from.path.c_str(), AT_FDCWD, to.path.c_str()))
    return fail(check, number, operation);
  // Changed only after the move succeeded, so a failed rename leaves f naming the entry that still
  // exists.
  f.name.assign(new_path);
  succeed(check);
}

// Fills record with the first entry that matches and returns 0, or returns an error number with
// record untouched. Bit 16 of attributes lets directories in beside files; the other bits are not
// looked at.
std::uint16_t find_first(Bytes path, std::uint8_t attributes, SearchRecord& record) {
  const HostDirectory directory = find_host_directory(path);
  if (directory.error != 0) return directory.error;
  const bool want_directories = (attributes & 16) != 0;
  const auto take = [&](const std::string& host_path, std::string_view name) {
    struct stat st {};
    const char* path = host_path.c_str();
    // The target of a link is described first, so a link to a directory counts as a directory. A
    // dangling link has no target and is described as itself.
    if (file_calls.fstatat(AT_FDCWD, path, &st, 0) != 0 &&
        file_calls.fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) != 0)
      return false;
    const EntryFacts facts = facts_of(st);
    if (facts.directory && !want_directories) return false;
    // A read-only file gives 32 + 1 = 33, a writable directory 16.
    record.attributes =
        static_cast<std::uint8_t>((facts.directory ? 16 : 32) | (facts.read_only ? 1 : 0));
    record.size = facts.size;
    record.name.assign(bytes_of(name));
    return true;
  };
  // A plain name goes through the same lookup as erase and rename, so it follows their letter-case
  // rules, and record gets the host's spelling. A directory found without bit 16 is reported as
  // file not found.
  if (!has_wildcards(directory.last)) {
    const HostName host = find_host_name(path);
    if (host.error != 0) return host.error;
    return take(host.path, host.name) ? 0 : error_file_not_found;
  }
  std::vector<std::string> names;
  list_host_directory(directory.path, names);  // an unreadable directory shows nothing
  // The names come sorted, so the first match is the lowest in byte order. An entry that take
  // refuses does not end the search.
  for (const std::string& name : names)
    if (matches_dos_mask(directory.last, name) && take(host_path_join(directory.path, name), name))
      return 0;
  return error_no_more_files;
}

}  // namespace rewrap::platform
