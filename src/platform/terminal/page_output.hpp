#pragma once
// The page output: the full screen drawn on the alternate screen (of the controlling
// terminal when only the output is redirected) through the page renderer, or written
// as rows of plain text to a terminal that takes no escape sequence; and the cursor.

#include <cstdint>
#include <vector>

#include "platform/terminal/device.hpp"
#include "platform/terminal/page_renderer.hpp"
#include "platform/terminal/terminal_state.hpp"

namespace rewrap::platform {

class PageOutput {
 public:
  explicit PageOutput(TerminalState& state) : state_(state) {}

  // Chooses where the page goes and how, and whether it shows colours.
  void choose_screen(bool dumb, const char* term);
  void close_screen();  // the controlling terminal, if it was opened here

  void enter_full_screen();
  void leave_full_screen();
  void present(const ScreenView& screen);
  void cursor_visible(bool visible);

  // Brings the page on the terminal up to date before a key wait.
  void show_page();
  // Draws the page again where a signal asked for it during a delay.
  void redraw_if_due();

 private:
  void draw();
  void write_page_text();
  void show_cursor(bool visible);
  TerminalSize terminal_size() const;

  TerminalState& state_;
  bool own_screen_fd_ = false;  // the controlling terminal, opened here
  bool cursor_hidden_ = false;
  bool have_view_ = false;
  ScreenView view_{};
  std::vector<std::uint8_t> view_cells_;  // a copy of the last screen presented
  std::vector<char32_t> view_characters_;
  PageRenderer renderer_;
  TerminalSize size_{};                     // the part of the terminal in use
  std::vector<std::uint8_t> text_written_;  // the page last written as text
};

}  // namespace rewrap::platform
