#pragma once
// The processing line with its spinner and the done mark.

#include <cstdint>

namespace rewrap::reflow {

extern std::uint16_t spinner_column;
extern std::uint16_t spinner_phase;
extern std::uint32_t spinner_pauses;  // pauses taken so far in this run

void show_processing_line();
void advance_spinner();
void show_done_mark();

}  // namespace rewrap::reflow
