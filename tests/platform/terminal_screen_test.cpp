// The full screen on the terminal.

#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

using reflow::bytes_of;

// ---- full screen ----

TEST_F(Terminal, FullScreenDrawsEveryCellAndTheCursor) {
  make();
  Screen screen = Screen::pattern();
  screen.cursor_x = 10;
  screen.cursor_y = 5;
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_TRUE(vt.alternate);
  // With autowrap off, writing the bottom right cell cannot push the page up, which the scroll and
  // wrap counts confirm.
  EXPECT_FALSE(vt.autowrap);
  EXPECT_EQ(vt.scrolls, 0);
  EXPECT_EQ(vt.wraps, 0);
  EXPECT_EQ(vt.glyphs, 80 * 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), true);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.cursor_x, 10);
  EXPECT_EQ(vt.cursor_y, 5);
}

TEST_F(Terminal, NextPresentWritesOnlyTheCellsThatChanged) {
  make();
  Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25);
  vt.feed(written());
  // The model counts glyphs over its whole life, so the cost of the second present() is the
  // difference from this value.
  const int before = vt.glyphs;

  screen.set(40, 12, 'Z', 0x1E);
  device->present(screen.view());
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs - before, 1);
  expect_cell(vt, 40, 12, 'Z', 0x1E, true);

  // An unchanged page costs no bytes at all, not even a cursor movement.
  device->present(screen.view());
  EXPECT_EQ(written(), "");
}

TEST_F(Terminal, HiddenCursorStaysHidden) {
  make();
  Screen screen;
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25);
  vt.feed(written());
  EXPECT_FALSE(vt.cursor_visible);
}

// A terminal smaller than the page: the page from the top, but the cursor's row on
// the terminal's last row and the columns shifted to keep the cursor in view.
struct SmallCase {
  TerminalSize size;
  int cursor_x;
  int cursor_y;
  int left;      // the first page column shown
  int kept_row;  // the page row on the terminal's last row
};

class SmallTerminal : public Terminal, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallTerminal, ShowsThePageFromTheTopAndKeepsTheCursorInView) {
  const SmallCase& c = GetParam();
  // Set before make(), so the device finds the small size from its first query on.
  size = c.size;
  make();
  Screen screen = Screen::pattern();
  screen.cursor_x = static_cast<std::uint8_t>(c.cursor_x);
  screen.cursor_y = static_cast<std::uint8_t>(c.cursor_y);
  device->enter_full_screen();
  device->present(screen.view());
  // The model is exactly as large as the terminal, so a column or row too many would show up as a
  // wrap or a scroll.
  VtModel vt(size.columns, size.rows);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.scrolls, 0);
  EXPECT_EQ(vt.wraps, 0);
  const int columns = std::min<int>(80, size.columns);
  const int rows = std::min<int>(25, size.rows);
  EXPECT_EQ(vt.glyphs, columns * rows);
  for (int y = 0; y < rows; ++y) {
    // For 40 x 12 with the cursor at 50,23, terminal rows 0 to 10 show page rows 0 to 10, and row
    // 11 shows page row 23.
    const int page_y = y == rows - 1 ? c.kept_row : y;
    for (int x = 0; x < columns; ++x)
      expect_cell(vt, x, y, screen.ch(c.left + x, page_y), screen.attr(c.left + x, page_y), true);
  }
  EXPECT_TRUE(vt.cursor_visible);
  // With left = 11, page column 50 lands on terminal column 39, the last of 40.
  EXPECT_EQ(vt.cursor_x, c.cursor_x - c.left);
  EXPECT_EQ(vt.cursor_y, c.cursor_y == c.kept_row ? rows - 1 : c.cursor_y);
}

// The columns shift only as far as needed: 50 - 40 + 1 = 11 for the 40-column case, 79 - 79 + 1 =
// 1 for the 79-column one, and 0 where the cursor fits anyway. The kept row is the cursor's row if
// that is at or below the terminal's last row, else the page row that belongs there, such as 11 of
// 12.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminal,
    ::testing::Values(SmallCase{{80, 24}, 50, 23, 0, 23},   // the prompt row is the last
                      SmallCase{{80, 24}, 79, 24, 0, 24},   // the frame's row kept instead
                      SmallCase{{79, 25}, 79, 24, 1, 24},   //
                      SmallCase{{60, 20}, 50, 23, 0, 23},   // the title page's prompt
                      SmallCase{{40, 12}, 50, 23, 11, 23},  //
                      SmallCase{{40, 12}, 5, 3, 0, 11},     // the cursor fits: no row kept
                      SmallCase{{1, 1}, 79, 24, 79, 24}),
    [](const auto& info) {
      const SmallCase& c = info.param;
      return std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows) + "_cursor_" +
             std::to_string(c.cursor_x) + "_" + std::to_string(c.cursor_y);
    });

// A resize while the page is shown: when it comes before the next page, and when it comes
// in the middle of a delay.
struct ResizeCase {
  const char* name;
  void (*resize)(TerminalDevice& device, const Screen& screen);
};

void resize_before_the_next_page(TerminalDevice& device, const Screen& screen) {
  ::raise(SIGWINCH);
  device.present(screen.view());
}

void resize_during_a_delay(TerminalDevice& device, const Screen&) {
  const pthread_t waiting = ::pthread_self();
  std::thread resizer([waiting] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(waiting, SIGWINCH);
  });
  device.delay_ms(200);
  resizer.join();
}

class TerminalResize : public Terminal, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(TerminalResize, DrawsThePageAgainInFull) {
  catch_signals = true;
  make();
  const Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  written();
  size = TerminalSize{60, 20};
  GetParam().resize(*device, screen);
  VtModel vt(60, 20);
  vt.feed("\x1b[?1049h");
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs, 60 * 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), true);
}

INSTANTIATE_TEST_SUITE_P(Moments, TerminalResize,
                         ::testing::Values(ResizeCase{"BeforeTheNextPage",
                                                      resize_before_the_next_page},
                                           ResizeCase{"DuringADelay", resize_during_a_delay}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Terminal, LeavingBringsTheUsersScreenBackAndLinesGoOnBelow) {
  make();
  VtModel vt(80, 25);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  device->enter_full_screen();
  device->present(Screen::pattern().view());
  device->leave_full_screen();
  device->line_text(bytes_of("after"), 0x07);
  device->line_end();
  // One feed covers lines, page and lines again, so the model must bring back the first screen's
  // text and cursor for "after" to land in row 1.
  vt.feed(written());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_EQ(vt.row_text(0).substr(0, 6), "banner");
  EXPECT_EQ(vt.row_text(1).substr(0, 5), "after");
  EXPECT_EQ(vt.cell(0, 1).fg, -1);
}

// A terminal that takes no escape sequence (TERM=dumb): plain lines, and the page
// as its rows of text when a key is awaited, once for each page that differs.
TEST_F(Terminal, DumbTerminalGetsNoEscapeSequenceAndThePageAsText) {
  TerminalOptions options = base_options(true);
  options.dumb = true;
  options.colour = false;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  device->cursor_visible(false);
  Screen screen;
  for (int y = 0; y < 25; ++y) {
    const std::string text = "row " + std::to_string(y) + "  ";
    for (std::size_t x = 0; x < text.size(); ++x)
      screen.set(static_cast<int>(x), y, static_cast<std::uint8_t>(text[x]), 0x1E);
    for (int x = static_cast<int>(text.size()); x < 80; ++x) screen.set(x, y, ' ', 0x1E);
  }
  // Byte 186 is the double vertical bar, U+2551. "row 0" takes 5 columns and 74 blanks follow,
  // which puts it in column 79; rows without such an end lose their trailing blanks.
  screen.set(79, 0, 186, 0x1E);
  device->enter_full_screen();
  device->present(screen.view());
  EXPECT_EQ(written(), "banner\n");  // nothing of the page before the wait
  // Both keys are ready at once, so the second wait differs from the first only in that the page
  // has been shown already.
  input.write("ab");
  EXPECT_EQ(device->next_key().code, 'a');
  std::string page = "row 0" + std::string(74, ' ') + "\u2551\n";
  for (int y = 1; y < 25; ++y) page += "row " + std::to_string(y) + "\n";
  EXPECT_EQ(written(), page);
  EXPECT_EQ(device->next_key().code, 'b');  // the same page is not written again
  EXPECT_EQ(written(), "");
  device->leave_full_screen();
  device->line_text(bytes_of("after"), 0x07);
  device->give_back();
  EXPECT_EQ(output.take(), "after\n");
}

// Output redirected, input a terminal: the page goes to the terminal, the lines stay
// plain on the output.
TEST_F(Terminal, PageOnItsOwnTerminalWhileTheLinesArePlain) {
  // Local to the test, while the device is a fixture member and outlives it. The device has given
  // the terminal back before this file closes.
  CapturedOutput screen_out;
  TerminalOptions options = base_options(false);
  options.screen_fd = screen_out.fd();
  options.colour = true;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  Screen screen = Screen::pattern();
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  // flush() alone is used because written() would also take the line output, which is checked as a
  // whole at the end.
  device->flush();
  VtModel vt(80, 25);
  vt.feed(screen_out.take());
  expect_clean(vt);
  EXPECT_TRUE(vt.alternate);
  EXPECT_EQ(vt.glyphs, 80 * 25);
  expect_cell(vt, 3, 4, screen.ch(3, 4), screen.attr(3, 4), true);
  device->leave_full_screen();
  device->line_text(bytes_of("summary"), 0x0A);
  device->line_end();
  device->give_back();
  vt.feed(screen_out.take());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(output.take(), "banner\nsummary\n");
  EXPECT_TRUE(device->shows_colour());
}

TEST_F(Terminal, GivingBackRestoresEveryMode) {
  make();
  VtModel vt(80, 25);
  // Leaves a coloured pen behind; with the hidden cursor and the full screen, there is then a
  // changed state of each kind to restore.
  device->line_text(bytes_of("x"), 0x1E);
  Screen screen;
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  device->give_back();
  // Read without a flush(), so give_back() must have written out everything itself.
  vt.feed(output.take());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.pen().fg, -1);
  EXPECT_EQ(vt.pen().bg, -1);
  EXPECT_FALSE(vt.pen().blink);
}

}  // namespace
}  // namespace rewrap::platform
