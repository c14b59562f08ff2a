#include "reflow/spinner.hpp"

#include <array>
#include <cstdint>

#include "messages/messages.hpp"
#include "platform/console.hpp"
#include "reflow/reflow.hpp"

namespace rewrap::reflow {

std::uint16_t spinner_column;
std::uint16_t spinner_phase;
std::uint32_t spinner_pauses;

namespace {

// Code page 437: "\", vertical line, "/", horizontal line; phase 0 draws nothing.
constexpr std::array<std::uint8_t, 5> spinner_chars{0, 92, 179, 47, 196};

void goto_spinner() {
  platform::goto_xy(static_cast<std::uint8_t>(spinner_column), platform::where_y());
}

// The pause keeps the propeller visible on a short file. It is bounded by reads as
// well as by lines: a file with few line ends is read in many pieces, and a 10 MB line
// would otherwise wait 40 seconds for nothing.
constexpr std::int64_t pausing_lines = 1000;
constexpr std::uint32_t most_pauses = 1000;

void pause_for_the_eye() {
  if (lines_read >= pausing_lines || spinner_pauses >= most_pauses) return;
  ++spinner_pauses;
  platform::delay_ms(1);
}

}  // namespace

void show_processing_line() {
  platform::write_text(messages::MSG_PROCESSING);
  spinner_column = platform::where_x();
}

void advance_spinner() {
  pause_for_the_eye();
  if (lines_read % 10 != 0) return;
  goto_spinner();
  if (spinner_phase != 0) platform::write_char(spinner_chars[spinner_phase]);
  spinner_phase = spinner_phase == 4 ? 1 : static_cast<std::uint16_t>(spinner_phase + 1);
}

void show_done_mark() {
  goto_spinner();
  platform::write_text(messages::MSG_DONE);
  platform::write_line();
}

}  // namespace rewrap::reflow
