#pragma once
// How the files layer fails: host error numbers become DOS error numbers, and a failure
// is a runtime error unless the operation was called `unchecked`, in which case
// io_result() tells what happened.

#include <cstdint>
#include <string_view>

namespace rewrap::platform {

enum class Check : std::uint8_t { checked, unchecked };
inline constexpr Check unchecked = Check::unchecked;

// What an operation does to the disk decides the number of an otherwise unknown error.
enum class Access : std::uint8_t { reading, writing };
std::uint8_t dos_error(int err, Access access);

// The error number of the last unchecked operation, 0 on success; reading clears it.
std::uint16_t io_result();

// A failed operation: checked, it ends the program; unchecked, io_result() tells.
void fail(Check check, std::uint8_t number, std::string_view operation);
void succeed(Check check);
// Whether an unchecked operation just failed, so that the caller stops there too.
bool last_unchecked_failed(Check check);

}  // namespace rewrap::platform
