/*
 * Reads up to 64 KiB from the start of the found input into a temporary buffer, tests it for line
 * feeds without carriage returns, and writes one message line on a match; with /U given it returns
 * before reading.
 */
#include "reflow/unix_hint.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "cmdline/switches.hpp"
#include "messages/messages.hpp"
#include "platform/console.hpp"
#include "platform/in_place.hpp"

namespace rewrap::reflow {

// A single CR anywhere in the window rules Unix out; an empty start has no LF and gives false.
bool looks_like_unix_text(platform::Bytes start) {
  return std::find(start.begin(), start.end(), '\n') != start.end() &&
         std::find(start.begin(), start.end(), '\r') == start.end();
}

void show_unix_text_hint() {
  if (cmdline::unix_text) return;
  // Only a hint: without the memory for it, there is none.
  const std::unique_ptr<std::uint8_t[]> start(new (std::nothrow) std::uint8_t[unix_hint_window]);
  if (!start) return;
  const platform::HostName& input = cmdline::found_input;
  const std::size_t n =
      platform::read_start_of(input.directory, input.name, {start.get(), unix_hint_window});
  if (!looks_like_unix_text({start.get(), n})) return;
  platform::write_text(messages::MSG_UNIX_HINT);
  platform::write_line();
}

}  // namespace rewrap::reflow
