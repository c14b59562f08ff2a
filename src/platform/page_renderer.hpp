#pragma once
// The full-screen renderer: the cell screen of the console model becomes the bytes
// that bring a terminal of a given size up to date with it.

#include <cstdint>
#include <vector>

#include "platform/device.hpp"
#include "platform/terminal_output.hpp"

namespace rewrap::platform {

struct TerminalSize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 25;
};

class PageRenderer {
 public:
  bool colour = false;  // else the monochrome look

  // Draws the cells that differ from what the terminal shows, or all of them when
  // asked to. Returns whether the cursor is to be shown; it has been moved there.
  bool draw(const ScreenView& view, TerminalSize size, bool redraw_all, TerminalOutput& out);

 private:
  std::vector<std::uint16_t> shown_;  // character and attribute on the terminal
  int shown_columns_ = 0;
  int shown_rows_ = 0;
  int shown_left_ = 0;      // the first page column on the terminal
  int shown_kept_row_ = 0;  // the page row on the terminal's last row
};

}  // namespace rewrap::platform
