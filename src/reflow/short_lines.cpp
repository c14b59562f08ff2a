#include "reflow/short_lines.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define REWRAP_X86 1
#endif

#include <cstring>

namespace rewrap::reflow {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;

// The line that starts at `line` ends at the CR at `cr`: whether it is short and ends
// with CR LF within the n bytes.
inline bool ends_short_line(const std::uint8_t* p, std::size_t n, std::size_t line, std::size_t cr,
                            std::size_t width) {
  return cr - line < width && n - cr >= 2 && p[cr + 1] == line_feed;
}

// One line at a time, each CR looked for by memchr.
ShortRun plain_run(const std::uint8_t* p, std::size_t n, std::size_t width, ShortRun run) {
  for (;;) {
    const std::size_t line = run.bytes;
    const std::size_t left = n - line;
    const void* found =
        left == 0 ? nullptr : std::memchr(p + line, carriage_return, left < width ? left : width);
    if (found == nullptr) return run;
    const auto cr = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - p);
    if (!ends_short_line(p, n, line, cr, width)) return run;
    run = {cr + 2, run.lines + 1};
  }
}

#if defined(REWRAP_X86)
// The CRs of a block as bits; the blocks are looked at whole, the bytes behind the last
// whole block one at a time.
struct Sse2Block {
  static constexpr std::size_t size = 16;
  static std::uint32_t crs(const std::uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(carriage_return)))));
  }
};

struct Avx2Block {
  static constexpr std::size_t size = 32;
  [[gnu::target("avx2")]] static std::uint32_t crs(const std::uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(carriage_return)))));
  }
};

// Every CR of a block ends a short line or ends the run; a line with no CR within the
// width of its start ends it too.
template <typename Block>
[[gnu::always_inline]] inline ShortRun blocks_run(const std::uint8_t* p, std::size_t n,
                                                  std::size_t width) {
  ShortRun run{0, 0};
  std::size_t at = 0;
  for (; n - at >= Block::size; at += Block::size) {
    for (std::uint32_t crs = Block::crs(p + at); crs != 0; crs &= crs - 1) {
      const std::size_t cr = at + static_cast<std::size_t>(__builtin_ctz(crs));
      if (!ends_short_line(p, n, run.bytes, cr, width)) return run;
      run = {cr + 2, run.lines + 1};
    }
    if (at + Block::size >= run.bytes + width) return run;
  }
  return plain_run(p, n, width, run);
}

ShortRun sse2_run(const std::uint8_t* p, std::size_t n, std::size_t width) {
  return blocks_run<Sse2Block>(p, n, width);
}

[[gnu::target("avx2")]] ShortRun avx2_run(const std::uint8_t* p, std::size_t n, std::size_t width) {
  return blocks_run<Avx2Block>(p, n, width);
}
#endif

}  // namespace

LineScan fastest_line_scan() {
#if defined(REWRAP_X86)
  if (__builtin_cpu_supports("avx2")) return LineScan::avx2;
  if (__builtin_cpu_supports("sse2")) return LineScan::sse2;
#endif
  return LineScan::plain;
}

LineScan line_scan = fastest_line_scan();

ShortRun short_run(const std::uint8_t* p, std::size_t n, std::size_t width) {
#if defined(REWRAP_X86)
  if (line_scan == LineScan::avx2) return avx2_run(p, n, width);
  if (line_scan == LineScan::sse2) return sse2_run(p, n, width);
#endif
  return plain_run(p, n, width, {0, 0});
}

}  // namespace rewrap::reflow
