#pragma once
// The line output: what the console writes while no framed window is open goes into
// the user's scrollback in the user's own colours, or, where the output takes no
// escape sequence, as plain lines, each written once it ends.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal/terminal_state.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

class LineOutput {
 public:
  explicit LineOutput(TerminalState& state) : state_(state) {}

  void line_text(reflow::Bytes text, std::uint8_t attr);
  void line_character(char32_t c, std::uint8_t attr);
  void line_end();
  void line_move(int dx, int dy);
  void error_line(reflow::Bytes text);

  // Writes the plain line not yet ended, as the terminal is given back.
  void finish();

 private:
  void plain_text(reflow::Bytes text);
  void plain_line_end();
  void tty_line_end();

  TerminalState& state_;
  std::size_t column_ = 0;
  std::vector<std::uint8_t> plain_line_;    // not a terminal: the line not yet written
  std::vector<char32_t> plain_characters_;  // what its cells of byte 0 show
  unsigned rows_up_ = 0;                    // moves up that plain output could not make
};

}  // namespace rewrap::platform
