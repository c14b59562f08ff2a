#pragma once
// The full-screen renderer: the cell screen of the console model becomes the bytes
// that bring a terminal of a given size up to date with it.

#include <cstdint>
#include <vector>

#include "platform/terminal/device.hpp"
#include "platform/terminal/terminal_output.hpp"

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

  // One terminal row: `count` cells of a page row from page column `first` on, then
  // the rest of the row as the page shows it (`whole`) or blank.
  struct ShownRow {
    int page_y = 0;
    int first = 0;
    int count = 0;
    bool whole = true;
    bool operator==(const ShownRow&) const = default;
  };
  // What the terminal shows of the page, row by row, after blank margins where the
  // terminal is larger than the page.
  struct Layout {
    std::vector<ShownRow> rows;
    int columns = 0;
    int margin_x = 0;
    int margin_y = 0;
    bool operator==(const Layout&) const = default;
  };
  static Layout layout_for(const ScreenView& view, TerminalSize size);

 private:
  std::vector<std::uint64_t> shown_;  // character, attribute and character beyond the PC's
  Layout shown_layout_;
};

}  // namespace rewrap::platform
