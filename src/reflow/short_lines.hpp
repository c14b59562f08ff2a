#pragma once
// DOS text's runs of short lines, as the breaker passes them on in one copy: each line
// shorter than the width and ended by CR LF. Their line ends are found 16 or 32 bytes at
// a time where the processor has the instructions, chosen once at run time.

#include <cstddef>
#include <cstdint>

namespace rewrap::reflow {

struct ShortRun {
  std::size_t bytes;  // of its whole lines with their line ends
  std::size_t lines;
};

enum class LineScan : std::uint8_t { plain, sse2, avx2 };

// The way the runs are found: the fastest the processor has; a test may choose another.
extern LineScan line_scan;
LineScan fastest_line_scan();

// The run of short lines at the front of the n bytes at p.
ShortRun short_run(const std::uint8_t* p, std::size_t n, std::size_t width);

}  // namespace rewrap::reflow
