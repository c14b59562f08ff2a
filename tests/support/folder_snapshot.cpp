/*
 * A snapshot maps each name directly in a folder to a string of its kind and content, and two
 * snapshots are compared by walking both maps. Subfolders are not entered, so a change inside one
 * does not show.
 */
#include "support/folder_snapshot.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace rewrap::testing {

namespace {

std::string kind_and_content(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a link is recorded as itself, even when its target is missing.
  if (lstat(path.c_str(), &st) != 0) return "gone";
  if (S_ISLNK(st.st_mode)) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    // readlink adds no terminating zero, so the length comes from its result; a failure gives an
    // empty target.
    return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
  }
  if (S_ISDIR(st.st_mode)) return "directory";
  if (!S_ISREG(st.st_mode)) return "special " + std::to_string(st.st_mode & S_IFMT);
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return "file " + bytes.str();
}

}  // namespace

FolderSnapshot snapshot_of(const std::string& folder) {
  FolderSnapshot snapshot;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty snapshot as an empty one.
  if (dir == nullptr) return snapshot;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    snapshot[name] = kind_and_content(folder + "/" + name);
  }
  closedir(dir);
  return snapshot;
}

std::string differences(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::string report;
  for (const auto& [name, was] : before) {
    const auto it = after.find(name);
    if (it == after.end())
      report += name + ": removed\n";
    else if (it->second != was)
      report += name + ": changed\n";
  }
  for (const auto& [name, is] : after)
    if (before.find(name) == before.end()) report += name + ": new\n";
  return report;
}

}  // namespace rewrap::testing
