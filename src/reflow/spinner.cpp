#include "reflow/spinner.hpp"

#include <array>
#include <cstdint>

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/files/io_errors.hpp"
#include "platform/files/signals.hpp"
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

}  // namespace

void detail::pause_for_the_eye() {
  if (lines_read >= pausing_lines || spinner_pauses >= most_pauses) return;
  ++spinner_pauses;
  platform::delay_ms(1);
  platform::check_deferred_signal();  // a pause is where a run of short reads spends its time
}

// A long line draws on every read: the cell is redrawn straight, as goto_xy and
// write_char would.
void detail::draw_spinner() {
  if (spinner_phase != 0) {
    platform::write_char_at(static_cast<std::uint8_t>(spinner_column),
                            spinner_chars[spinner_phase]);
  } else {
    goto_spinner();
  }
  spinner_phase = spinner_phase == 4 ? 1 : static_cast<std::uint16_t>(spinner_phase + 1);
}

namespace {

void clear_spinner() {
  platform::write_char_at(static_cast<std::uint8_t>(spinner_column), ' ');
  goto_spinner();
}

}  // namespace

void show_processing_line() {
  platform::write_text(messages::MSG_PROCESSING);
  spinner_column = platform::where_x();
  platform::failure_path.progress = clear_spinner;
}

void show_done_mark() {
  platform::failure_path.progress = nullptr;
  goto_spinner();
  platform::write_text(messages::MSG_DONE);
  platform::write_line();
}

}  // namespace rewrap::reflow
