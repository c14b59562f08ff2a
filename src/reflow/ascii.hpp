#pragma once
// ASCII as DOS sees it: only A to Z and a to z have a case; a byte above 127 is no
// part of it.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <cstdint>

namespace rewrap::reflow {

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

// 0-based: the first byte above 127 among the n at p, else n.
inline std::size_t first_high_byte(const std::uint8_t* p, std::size_t n) {
  std::size_t at = 0;
#if defined(__SSE2__)
  // Most text has none: every block is looked at, 64 bytes under one mask.
  for (; n - at >= 64; at += 64) {
    const auto* const v = reinterpret_cast<const __m128i*>(p + at);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; n - at >= 16; at += 16) {
    const auto bits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at))));
    if (bits != 0) return at + static_cast<std::size_t>(__builtin_ctz(bits));
  }
#endif
  while (at < n && p[at] < 0x80) ++at;
  return at;
}

}  // namespace rewrap::reflow
