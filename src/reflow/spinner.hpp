#pragma once
// The processing line with its spinner and the done mark.

#include <cstdint>

#include "reflow/reflow.hpp"

namespace rewrap::reflow {

extern std::uint16_t spinner_column;
extern std::uint16_t spinner_phase;
extern std::uint32_t spinner_pauses;  // pauses taken so far in this run

void show_processing_line();
void show_done_mark();

namespace detail {
// The pause keeps the propeller visible on a short file. It is bounded by reads as
// well as by lines: a file with few line ends is read in many pieces, and a 10 MB line
// would otherwise wait 40 seconds for nothing.
inline constexpr std::int64_t pausing_lines = 1000;
inline constexpr std::uint32_t most_pauses = 1000;
void pause_for_the_eye();
void draw_spinner();
}  // namespace detail

// Called after every read. Most calls neither pause nor draw: they are inline.
inline void advance_spinner() {
  if (lines_read < detail::pausing_lines) [[unlikely]]
    detail::pause_for_the_eye();
  if (lines_read % 10 == 0) [[unlikely]]
    detail::draw_spinner();
}

}  // namespace rewrap::reflow
