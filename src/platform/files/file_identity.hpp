#pragma once
// Which file an entry or a descriptor is: its device and inode, the one way the files
// layer tells whether two looks saw the same file.

#include <sys/stat.h>

#include <cstdint>

namespace rewrap::platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace rewrap::platform
