#pragma once
// How the files layer fails: host error numbers become DOS error numbers.

#include <cstdint>

namespace rewrap::platform {

// What an operation does to the disk decides the number of an otherwise unknown error.
enum class Access : std::uint8_t { reading, writing };
std::uint8_t dos_error(int err, Access access);

}  // namespace rewrap::platform
