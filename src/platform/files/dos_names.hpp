#pragma once
// DOS names on the host file system. The command line cannot carry "/" in a name, so
// names are written the DOS way: "\" separates directories and a drive prefix "X:" (any
// letter) names the one host file system, "X:\DIR" from its root and "X:NAME" from the
// current directory. Each component is found by its spelling as given, then upper-cased,
// then as the one entry that matches it without regard to case (ASCII letters), so a
// user's docs/Notes.txt answers to DOCS\NOTES.TXT; where several match, none does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reflow/short_string.hpp"

namespace rewrap::platform {

// The directory a DOS name's last component belongs to.
struct HostDirectory {
  std::uint8_t error = 0;  // 0, or error_path_not_found
  std::string path;        // host path of the directory
  std::string last;        // the last component as written
};

// What a DOS name stands for on the host.
struct HostName {
  std::uint8_t error = 0;  // 0, error_file_not_found or error_path_not_found
  bool exists = false;
  std::string path;       // host path for the system calls
  std::string name;       // host spelling of the last component
  std::string directory;  // host path of the directory that holds it
  // Held from the look before the title page to the end of the run: the directory's
  // handle, and the file the name led to then (0 and 0 when not looked at).
  int folder = -1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

HostDirectory find_host_directory(reflow::Bytes dos_path);

// An entry that exists; otherwise error 2, or 3 when a directory on the way is missing.
HostName find_host_name(reflow::Bytes dos_path);

bool same_dos_name(std::string_view a, std::string_view b);  // ASCII letters in either case

// The entries of a host directory but "." and "..", in byte order; false when it cannot
// be read.
bool list_host_directory(const std::string& path, std::vector<std::string>& names);

std::string host_path_join(const std::string& directory, std::string_view name);

}  // namespace rewrap::platform
