#pragma once
// ASCII letter case, as DOS sees it: only A to Z and a to z have a case.

#include <cstdint>

namespace rewrap::platform {

constexpr bool is_ascii_upper(std::uint8_t c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower(std::uint8_t c) {
  return c >= 'a' && c <= 'z';
}
constexpr std::uint8_t ascii_upper(std::uint8_t c) {
  return is_ascii_lower(c) ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}
constexpr std::uint8_t ascii_lower(std::uint8_t c) {
  return is_ascii_upper(c) ? static_cast<std::uint8_t>(c - 'A' + 'a') : c;
}

}  // namespace rewrap::platform
