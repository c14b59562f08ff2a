#pragma once
// The key wait: raw mode, the bytes as they come, and the decoder's verdict on them;
// the page is brought up to date before each wait.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/terminal/device.hpp"
#include "platform/terminal/page_output.hpp"
#include "platform/terminal/terminal_state.hpp"

namespace rewrap::platform {

class KeyReader {
 public:
  KeyReader(TerminalState& state, PageOutput& page) : state_(state), page_(page) {}

  KeyEvent next_key();  // waits
  bool take_break();    // a Ctrl-Break came since the last call
  void flush_keys();
  void discard_typed_ahead();

 private:
  void read_input(int timeout_ms);
  std::uint32_t ms_since_last_byte() const;

  TerminalState& state_;
  PageOutput& page_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_length_ = 0;
  std::uint64_t last_byte_ns_ = 0;
  bool input_ended_ = false;
};

}  // namespace rewrap::platform
