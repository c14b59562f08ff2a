#pragma once
// The processing line with its spinner, the done mark and the summary.

#include <cstdint>

namespace rewrap::reflow {

extern std::uint16_t spinner_column;
extern std::uint16_t spinner_phase;

void show_processing_line();
void advance_spinner();
void show_done_mark();
void show_summary();

}  // namespace rewrap::reflow
