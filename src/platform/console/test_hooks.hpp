#pragma once
// What tests may change in the platform layer; linked into tests only.

#include <cstddef>

namespace rewrap::platform {

// The buffer size of text files opened from now on; 0 gives the normal size.
extern std::size_t& test_buffer_size;

}  // namespace rewrap::platform
