#include "platform/terminal/page_output.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/terminal/terminal.hpp"
#include "platform/terminal/terminal_signals.hpp"

namespace rewrap::platform {

void PageOutput::choose_screen(bool dumb, const char* term) {
  const TerminalOptions& options = state_.options;
  // Like other full-screen programs, the page goes to the controlling terminal when
  // only the output is redirected; the lines still go to the output.
  if (options.screen_fd) {
    state_.screen_fd = *options.screen_fd;
  } else if (state_.out_tty) {
    state_.screen_fd = options.output_fd;
  } else if (state_.in_tty) {
    state_.screen_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    // Only a descriptor opened here is ours to close; those from the options stay with their
    // owner.
    own_screen_fd_ = state_.screen_fd >= 0;
  }
  state_.page_escapes = state_.screen_fd >= 0 && !dumb;
  state_.page_text = state_.screen_fd >= 0 && dumb;
  // An explicit option wins, even over NO_COLOR. Otherwise colour needs escapes, a terminal type
  // that shows it and no NO_COLOR request.
  state_.colour = options.colour.value_or(state_.page_escapes && term_shows_colour(term) &&
                                          !no_colour_asked(std::getenv("NO_COLOR")));
  renderer_.colour = state_.colour;
}

void PageOutput::close_screen() {
  if (own_screen_fd_) ::close(state_.screen_fd);
  // Makes a second call harmless: the number may by then belong to another open file.
  own_screen_fd_ = false;
}

void PageOutput::cursor_visible(bool visible) {
  // In full screen the renderer's answer in draw decides about the cursor, so requests from
  // outside are ignored.
  if (state_.given_back || !state_.lines_escapes || state_.full_screen) return;
  show_cursor(visible);
}

void PageOutput::show_cursor(bool visible) {
  // The two flags are opposites, so unequal means nothing to do: visible true with cursor_hidden_
  // false is already so.
  if (visible != cursor_hidden_) return;
  state_.out.put(visible ? show_cursor_bytes : hide_cursor_bytes);
  cursor_hidden_ = !visible;
  state_.signals->cursor_hidden = cursor_hidden_ ? 1 : 0;
}

void PageOutput::enter_full_screen() {
  if (state_.given_back || state_.full_screen) return;
  state_.flush();  // the lines go out before the screen changes
  state_.full_screen = true;
  state_.redraw_all = true;
  if (!state_.page_escapes) return;
  // Lives to the end of the function, so that the switch, its flush and the full_screen flag are
  // covered as one step.
  SignalBlock block;
  state_.out.put(enter_alternate);
  state_.flush();
  state_.signals->full_screen = 1;
  state_.redraw_all = true;
  // Makes the first draw measure the terminal before it uses size_.
  state_.signals->resized = 1;
}

void PageOutput::leave_full_screen() {
  if (state_.given_back || !state_.full_screen) return;
  // Forgets the old page, so show_page draws nothing until the next present. Clearing
  // text_written_ lets an equal page be written again next time.
  have_view_ = false;
  text_written_.clear();
  if (!state_.page_escapes) {
    state_.flush();
    state_.full_screen = false;
    return;
  }
  SignalBlock block;
  // leaving the alternate screen brings back the attributes of when it was entered
  state_.out.put(leave_alternate);
  state_.out.put(reset_style);
  // the lines have no say over this terminal's cursor
  if (!state_.lines_escapes) show_cursor(true);
  state_.flush();
  state_.full_screen = false;
  state_.signals->full_screen = 0;
  state_.out.assume_style(TerminalStyle{});
}

void PageOutput::present(const ScreenView& screen) {
  if (state_.given_back || !state_.full_screen || state_.screen_fd < 0) return;
  state_.notice_signals();
  view_ = screen;
  // Two bytes a cell: a page of 80 by 25 takes 4000 bytes and 2000 characters.
  const std::size_t n = static_cast<std::size_t>(screen.columns) * screen.rows * 2;
  view_cells_.assign(screen.cells, screen.cells + n);
  view_.cells = view_cells_.data();
  view_characters_.assign(n / 2, 0);
  if (screen.characters != nullptr) std::copy_n(screen.characters, n / 2, view_characters_.begin());
  // view_ came with the caller's pointers; both must point at the copies before any later redraw.
  // A null characters pointer has become all zeros, so the drawing code needs no null check.
  view_.characters = view_characters_.data();
  have_view_ = true;
  if (state_.page_escapes) draw();  // a text page is written when a key is awaited
}

void PageOutput::show_page() {
  if (!state_.full_screen || !have_view_) return;
  if (state_.page_escapes && (state_.redraw_all || state_.signals->resized != 0)) draw();
  // A text page cannot be updated in place, so it is repeated whole, but not for a key wait that
  // finds the cells unchanged.
  if (state_.page_text && (state_.redraw_all || text_written_ != view_cells_)) write_page_text();
}

void PageOutput::redraw_if_due() {
  if (state_.page_escapes && state_.full_screen && have_view_ &&
      (state_.redraw_all || state_.signals->resized != 0))
    draw();
}

void PageOutput::draw() {
  if (state_.signals->resized != 0) {
    // Cleared before measuring, so a resize that comes in between sets it again and gets its own
    // redraw.
    state_.signals->resized = 0;
    size_ = terminal_size();
    state_.redraw_all = true;
  }
  // The renderer puts out the page first and returns whether the cursor shows; only then is the
  // cursor switched.
  show_cursor(renderer_.draw(view_, size_, state_.redraw_all, state_.out));
  state_.redraw_all = false;
}

// A terminal that takes no escape sequence gets the whole page as lines of text.
void PageOutput::write_page_text() {
  state_.redraw_all = false;
  text_written_ = view_cells_;
  for (int y = 0; y < view_.rows; ++y) {
    // In a page 80 wide, row 2 starts at character 160 and byte 320. Only the first byte of each
    // pair is written, as plain text has no use for the second.
    const std::size_t first = static_cast<std::size_t>(y) * view_.columns;
    const std::uint8_t* row = view_.cells + first * 2;
    const char32_t* characters = view_.characters + first;
    int end = view_.columns;
    while (end > 0 && is_blank(row[(end - 1) * 2]) && characters[end - 1] == 0) --end;
    for (int x = 0; x < end; ++x) put_cell_glyph(state_.out, row[x * 2], characters[x]);
    state_.out.put("\n");
  }
}

TerminalSize PageOutput::terminal_size() const {
  const TerminalOptions& options = state_.options;
  TerminalSize size;
  if (options.size) {
    size = options.size();
  } else {
    winsize ws{};
    // The first descriptor that answers ends the search, even if it reports 0; a zero keeps the
    // default of TerminalSize.
    if (::ioctl(state_.screen_fd, TIOCGWINSZ, &ws) == 0 ||
        ::ioctl(options.output_fd, TIOCGWINSZ, &ws) == 0 ||
        ::ioctl(options.input_fd, TIOCGWINSZ, &ws) == 0) {
      if (ws.ws_col > 0) size.columns = ws.ws_col;
      if (ws.ws_row > 0) size.rows = ws.ws_row;
    }
  }
  // A size function may also give 0, so both sides are raised to at least 1.
  size.columns = std::max<std::uint16_t>(size.columns, 1);
  size.rows = std::max<std::uint16_t>(size.rows, 1);
  return size;
}

}  // namespace rewrap::platform
