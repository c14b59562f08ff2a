#include "platform/files/dos_names.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/file_calls.hpp"
#include "platform/files/io_errors.hpp"
#include "reflow/ascii.hpp"

namespace rewrap::platform {

using reflow::ascii_upper;
using reflow::Bytes;

namespace {

std::string folded(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(ascii_upper(static_cast<std::uint8_t>(c)));
  return s;
}

std::string_view text_of(Bytes b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// A component with these bytes cannot name a host entry.
bool host_can_hold(std::string_view component) {
  return component.find('/') == std::string_view::npos &&
         component.find('\0') == std::string_view::npos;
}

bool is_dot_or_dot_dot(std::string_view component) {
  return component == "." || component == "..";
}

// Links are followed here, so a link to a directory can be walked through; entry_exists looks at
// the link itself, so a dangling one still exists.
bool is_directory(const std::string& path) {
  struct stat st {};
  return file_calls.fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
}

bool entry_exists(const std::string& directory, std::string_view name) {
  struct stat st {};
  return file_calls.fstatat(AT_FDCWD, host_path_join(directory, name).c_str(), &st,
                            AT_SYMLINK_NOFOLLOW) == 0;
}

// The host spelling of component in directory: the spelling as given, else the
// upper-cased one, else the one entry that differs from it in letter case only. Where
// several do, none is taken: a guess could name another user's file.
std::optional<std::string> find_entry(const std::string& directory, std::string_view component) {
  if (entry_exists(directory, component)) return std::string(component);
  const std::string upper = folded(component);
  if (entry_exists(directory, upper)) return upper;
  std::vector<std::string> names;
  // The two direct spellings were tried before this, so they can still be found in a directory
  // that cannot be listed.
  if (!list_host_directory(directory, names)) return std::nullopt;
  std::optional<std::string> found;
  for (std::string& name : names) {
    if (!same_dos_name(name, component)) continue;
    // With Notes.txt and NOTES.txt present, "notes.txt" matches both and finds nothing, while
    // "Notes.txt" was already taken above by its exact spelling.
    if (found.has_value()) return std::nullopt;
    found = std::move(name);
  }
  return found;
}

}  // namespace

std::string host_path_join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  // The root already ends in a slash: "/" and "usr" give "/usr".
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool same_dos_name(std::string_view a, std::string_view b) {
  // Both ends are passed, so names of different length compare unequal instead of reading past the
  // shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_upper(static_cast<std::uint8_t>(x)) == ascii_upper(static_cast<std::uint8_t>(y));
  });
}

bool list_host_directory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = file_calls.opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = file_calls.readdir(dir)) {
    const std::string_view name = entry->d_name;
    // The name is copied, since the next readdir may overwrite the entry it points into.
    if (!is_dot_or_dot_dot(name)) names.emplace_back(name);
  }
  file_calls.closedir(dir);
  std::sort(names.begin(), names.end());
  return true;
}

// "C:\DOCS\A.TXT" loses its drive prefix, starts at "/", finds DOCS as, say, "docs", and ends with
// path "/docs" and last "A.TXT". Without a leading backslash the walk starts at ".".
HostDirectory find_host_directory(Bytes dos_path) {
  std::string_view rest = text_of(dos_path);
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')))
    rest.remove_prefix(2);
  HostDirectory result;
  result.path = ".";
  if (!rest.empty() && rest.front() == '\\') {
    result.path = "/";
    rest.remove_prefix(1);
  }
  for (std::size_t cut = rest.find('\\'); cut != std::string_view::npos; cut = rest.find('\\')) {
    const std::string_view component = rest.substr(0, cut);
    rest.remove_prefix(cut + 1);
    // Dot components are joined as they stand and left for the host to resolve.
    if (is_dot_or_dot_dot(component)) {
      result.path = host_path_join(result.path, component);
      continue;
    }
    std::optional<std::string> entry;
    // An empty component, as between two backslashes in a row, is never looked up and ends as path
    // not found.
    if (!component.empty() && host_can_hold(component)) entry = find_entry(result.path, component);
    if (!entry || !is_directory(host_path_join(result.path, *entry)))
      return {error_path_not_found, {}, {}};
    result.path = host_path_join(result.path, *entry);
  }
  // Not checked for existence. It is empty when the path is empty or ends in a backslash, which
  // find_host_name reports as file not found.
  result.last = std::string(rest);
  return result;
}

HostName find_host_name(Bytes dos_path) {
  const HostDirectory directory = find_host_directory(dos_path);
  if (directory.error != 0) return {directory.error, false, {}, {}, {}};
  const std::string& last = directory.last;
  if (is_dot_or_dot_dot(last))
    return {0, true, host_path_join(directory.path, last), last, directory.path};
  std::optional<std::string> entry;
  // A slash inside the name would make the host read it as several components, so such a name is
  // not looked up.
  if (!last.empty() && host_can_hold(last)) entry = find_entry(directory.path, last);
  if (!entry) return {error_file_not_found, false, {}, {}, {}};
  return {0, true, host_path_join(directory.path, *entry), *entry, directory.path};
}

}  // namespace rewrap::platform
