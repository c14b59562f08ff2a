#pragma once
// What a folder holds, entry by entry, to show that a run changed nothing it should not:
// each name with its kind, and a regular file's bytes or a link's target.

#include <map>
#include <string>

namespace rewrap::testing {

using FolderSnapshot = std::map<std::string, std::string>;

FolderSnapshot snapshot_of(const std::string& folder);

// The entries that differ between two snapshots, one per line, for a failure message.
std::string differences(const FolderSnapshot& before, const FolderSnapshot& after);

}  // namespace rewrap::testing
