#pragma once
// Moving an entry of a folder to a new name.

#include <cstdint>

namespace rewrap::platform {

// Moves an entry to a name that must not exist, without ever replacing one; 0 or the
// error number.
std::uint8_t move_entry(int from_dir, const char* from, int to_dir, const char* to);

}  // namespace rewrap::platform
