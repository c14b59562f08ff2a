// The full-screen renderer alone: a cell screen in, bytes out, read back by the
// terminal model.

#include "platform/terminal/page_renderer.hpp"

#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

constexpr std::string_view no_autowrap = "\x1b[?7l";  // as the device sets it first

// The parameter picks the glyph set: true sends UTF-8, false ASCII. Renderer and model both live
// for the whole test, so a second draw() is laid over what the first one left, which is how
// partial redraws are checked.
class Renderer : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    renderer.colour = true;
    out.utf8 = GetParam();
  }
  bool draw(const Screen& screen, bool redraw_all) {
    out.clear();
    const bool cursor = renderer.draw(screen.view(), TerminalSize{80, 25}, redraw_all, out);
    vt.feed(out.bytes());
    return cursor;
  }
  PageRenderer renderer;
  TerminalOutput out;
  VtModel vt{80, 25, !GetParam()};
};

TEST_P(Renderer, DrawsEveryCellInItsColoursAndPutsTheCursor) {
  Screen screen = Screen::pattern();
  screen.cursor_x = 10;
  screen.cursor_y = 5;
  vt.feed(no_autowrap);
  EXPECT_TRUE(draw(screen, true));
  expect_clean(vt);
  // 2000 glyphs for 2000 cells: the whole page is sent and no cell is written twice.
  EXPECT_EQ(vt.glyphs, 80 * 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x)
      expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), GetParam());
  EXPECT_EQ(vt.cursor_x, 10);
  EXPECT_EQ(vt.cursor_y, 5);
}

TEST_P(Renderer, AgainSendsOnlyTheCellsThatChanged) {
  Screen screen = Screen::pattern();
  vt.feed(no_autowrap);
  draw(screen, true);
  // The model counts glyphs from its start, so the second draw is measured as a difference.
  const int glyphs = vt.glyphs;
  // Both cells really change: the pattern holds byte 67 with attribute 0x49 at 3,4 and byte 207
  // with 0x61 at 79,24. The second is the bottom right corner, where a write that wraps would
  // scroll the page.
  screen.set(3, 4, 'X', 0x1E);
  screen.set(79, 24, 'Y', 0x4F);
  draw(screen, false);
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs - glyphs, 2);
  expect_cell(vt, 3, 4, 'X', 0x1E, GetParam());
  expect_cell(vt, 79, 24, 'Y', 0x4F, GetParam());
  EXPECT_EQ(vt.scrolls, 0);
}

TEST_P(Renderer, HiddenCursorIsNotAskedFor) {
  Screen screen;
  screen.cursor_visible = false;
  EXPECT_FALSE(draw(screen, true));
}

TEST_P(Renderer, ACharacterThePcLacksShowsAsItselfOrAsAQuestionMark) {
  Screen screen;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) screen.set(x, y, ' ', 0x17);
  // One entry per cell in row order; 0 means that the cell has no character of its own and its
  // byte counts.
  std::vector<char32_t> characters(80 * 25, 0);
  screen.set(5, 2, 0, 0x17);
  characters[2 * 80 + 5] = U'\u0436';
  screen.set(6, 2, 0, 0x17);  // byte 0 without a character is a blank
  // The view points at this vector, so the later change to it reaches the renderer through the
  // same view.
  ScreenView view = screen.view();
  view.characters = characters.data();
  out.clear();
  renderer.draw(view, TerminalSize{80, 25}, true, out);
  vt.feed(out.bytes());
  expect_clean(vt);
  EXPECT_EQ(vt.cell(5, 2).ch, GetParam() ? U'\u0436' : U'?');
  EXPECT_EQ(vt.cell(6, 2).ch, U' ');
  // Byte and attribute stay 0 and 0x17 here, so the character has to be part of what the renderer
  // compares.
  characters[2 * 80 + 5] = U'\u0437';  // a changed character is drawn again
  out.clear();
  renderer.draw(view, TerminalSize{80, 25}, false, out);
  vt.feed(out.bytes());
  EXPECT_EQ(vt.cell(5, 2).ch, GetParam() ? U'\u0437' : U'?');
}

// A wide character goes out once for its two cells, and what follows is drawn after
// both without a cursor move; a right half without its character is a blank.
TEST(RendererWide, AWideCharacterGoesOutOnceForItsTwoCells) {
  Screen screen;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) screen.set(x, y, ' ', 0x17);
  std::vector<char32_t> characters(80 * 25, 0);
  screen.set(5, 2, 0, 0x17);
  characters[2 * 80 + 5] = U'\u65e5' | wide_character;
  screen.set(6, 2, 0, 0x17);
  characters[2 * 80 + 6] = wide_tail;
  screen.set(7, 2, 'x', 0x17);
  screen.set(20, 2, 0, 0x17);  // a right half alone
  characters[2 * 80 + 20] = wide_tail;
  screen.set(21, 2, 'y', 0x17);
  ScreenView view = screen.view();
  view.characters = characters.data();
  PageRenderer renderer;
  TerminalOutput out;
  out.utf8 = true;
  renderer.draw(view, TerminalSize{80, 25}, true, out);
  const std::string bytes(out.bytes());
  EXPECT_NE(bytes.find("\xe6\x97\xa5x"), std::string::npos);
  EXPECT_EQ(bytes.find("\xe6\x97\xa5"), bytes.rfind("\xe6\x97\xa5"));
  EXPECT_NE(bytes.find(" y"), std::string::npos);
  // Drawn again unchanged, nothing goes out for it; its right half overwritten, the
  // character before it becomes a blank, as no terminal shows half of one.
  out.clear();
  renderer.draw(view, TerminalSize{80, 25}, false, out);
  EXPECT_EQ(std::string(out.bytes()).find("\xe6\x97\xa5"), std::string::npos);
  screen.set(6, 2, 'z', 0x17);
  view = screen.view();
  view.characters = characters.data();
  out.clear();
  renderer.draw(view, TerminalSize{80, 25}, false, out);
  EXPECT_NE(std::string(out.bytes()).find(" z"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Utf8AndAscii, Renderer, ::testing::Bool());

// The whole screen drawn once on a UTF-8 terminal of the given size, in colour.
VtModel drawn(const Screen& screen, TerminalSize size) {
  PageRenderer renderer;
  renderer.colour = true;
  TerminalOutput out;
  out.utf8 = true;
  VtModel vt(size.columns, size.rows);
  vt.feed(no_autowrap);
  renderer.draw(screen.view(), size, true, out);
  vt.feed(out.bytes());
  expect_clean(vt);
  EXPECT_EQ(vt.scrolls, 0);
  EXPECT_EQ(vt.wraps, 0);
  return vt;
}

TEST(RendererLayout, ALargerTerminalShowsThePageCentred) {
  const Screen screen = Screen::pattern();
  // 132 x 43 leaves 52 columns and 18 rows over, so the page starts at 26,9. 81 x 27 leaves one
  // column, and 1 / 2 is 0: the page starts at 0,1 and the odd blank column falls on the right.
  for (const TerminalSize size : {TerminalSize{132, 43}, TerminalSize{81, 27}}) {
    const VtModel vt = drawn(screen, size);
    const int left = (size.columns - 80) / 2;
    const int top = (size.rows - 25) / 2;
    for (int y = 0; y < size.rows; ++y) {
      for (int x = 0; x < size.columns; ++x) {
        const bool on_page = x >= left && x < left + 80 && y >= top && y < top + 25;
        if (on_page) {
          expect_cell(vt, x, y, screen.ch(x - left, y - top), screen.attr(x - left, y - top), true);
        } else {
          ASSERT_EQ(vt.cell(x, y).ch, U' ') << x << "," << y;
          // -1 is the terminal's own background: the margin must not take on a page colour.
          ASSERT_EQ(vt.cell(x, y).bg, -1) << x << "," << y;
        }
      }
    }
    EXPECT_EQ(vt.cursor_x, left + screen.cursor_x);
    EXPECT_EQ(vt.cursor_y, top + screen.cursor_y);
  }
}

// A page like the title page: a line to read on row 16, a line on row 18, the prompt
// on row 23 with the cursor after it; and the quit dialog over it on rows 14 to 20.
const std::string read_line = "To stop here, press Esc and then Esc again: no file is touched.";
const std::string facts_line = "notes.txt - DOS text, width 78, replaces notes.bak";
const std::string prompt = "Press F7 to begin";
const std::array<std::string, 3> dialog_lines = {
    "Quit rewrap now?", "Esc: yes, quit. Your file is left", "as it is. Any other key: no."};

Screen title_like(bool dialog) {
  Screen screen;
  const auto write = [&](int x, int y, const std::string& text, std::uint8_t attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      screen.set(x + static_cast<int>(i), y, static_cast<std::uint8_t>(text[i]), attr);
  };
  for (int y = 0; y < 25; ++y) write(0, y, std::string(80, ' '), 0x17);
  for (int y = 0; y < 14; ++y) write(30, y, "row " + std::to_string(y), 0x17);
  write(2, 16, read_line, 0x17);
  write(2, 18, facts_line, 0x17);
  write(2, 23, "Ready when you are.", 0x1F);
  write(30, 23, prompt, 0x0F);
  screen.cursor_x = static_cast<std::uint8_t>(30 + prompt.size());
  screen.cursor_y = 23;
  // Bit y stands for row y. Rows 16, 18 and 23 are kept, but only the two long lines are in fitted
  // too. read_line has 63 characters, more than the 40, 50 or 60 columns of the narrower sizes, so
  // there it cannot stand on one row.
  screen.kept = (1u << 16) | (1u << 18) | (1u << 23);
  screen.fitted = (1u << 16) | (1u << 18);
  if (dialog) {
    for (int y = 14; y <= 20; ++y) write(21, y, "\xBA" + std::string(36, ' ') + "\xBA", 0x1E);
    for (int i = 0; i < 3; ++i) write(23, 16 + i, dialog_lines[static_cast<std::size_t>(i)], 0x1E);
    screen.cursor_x = static_cast<std::uint8_t>(23 + dialog_lines[2].size());
    screen.cursor_y = 18;
    // 0x7F << 14 sets the seven bits 14 to 20, the dialog's rows. The fitted columns run from 21
    // to 58, both included: the frame's 1 + 36 + 1 cells from column 21.
    screen.kept = (0x7Fu << 14) | (1u << 23);
    screen.fitted = 0x7Fu << 14;
    screen.fitted_first = 21;
    screen.fitted_last = 58;
  }
  return screen;
}

// The terminal's rows as text, each without its blanks at the ends, joined by blanks.
std::string shown_text(const VtModel& vt) {
  std::string all;
  for (int y = 0; y < vt.rows(); ++y) {
    std::string row = vt.row_text(y);
    // A blank row gives npos here, which erases the whole row; below, npos + 1 wraps to 0, and
    // erasing an empty string from 0 is allowed. A sentence broken at a blank over two
    // neighbouring rows reads as it did on the page, with one blank between.
    row.erase(0, row.find_first_not_of(' '));
    row.erase(row.find_last_not_of(' ') + 1);
    all += row + " ";
  }
  return all;
}

class SmallTerminalLayout : public ::testing::TestWithParam<TerminalSize> {
 protected:
  VtModel draw(const Screen& screen) { return drawn(screen, GetParam()); }
};

TEST_P(SmallTerminalLayout, TheMarkedLinesAndThePromptStayInViewWhole) {
  const VtModel vt = draw(title_like(false));
  const std::string text = shown_text(vt);
  EXPECT_NE(text.find(read_line), std::string::npos) << text;
  EXPECT_NE(text.find(facts_line), std::string::npos) << text;
  EXPECT_NE(text.find(prompt), std::string::npos) << text;
  EXPECT_NE(text.find("row 0 "), std::string::npos) << "the page from its top: " << text;
  // Ends the test if the cursor is in column 0, as the next line reads the cell to its left.
  ASSERT_GT(vt.cursor_x, 0);
  EXPECT_EQ(vt.cell(vt.cursor_x - 1, vt.cursor_y).ch, U'n') << "the cursor stands after the prompt";
  EXPECT_NE(vt.row_text(vt.cursor_y).find(prompt), std::string::npos);
}

TEST_P(SmallTerminalLayout, TheQuitDialogStaysInViewWhole) {
  const VtModel vt = draw(title_like(true));
  const std::string text = shown_text(vt);
  // The frame's byte 0xBA shows as U+2551. Searching for it together with the text shows that the
  // left edge was not torn from its lines; at 38 columns the dialog fits even the 40 of the
  // narrowest size.
  for (const std::string& line : dialog_lines)
    EXPECT_NE(text.find("\u2551 " + line), std::string::npos) << line << " in " << text;
  EXPECT_NE(text.find(prompt), std::string::npos) << "the key asked for is still in view";
  ASSERT_GT(vt.cursor_x, 0);
  EXPECT_EQ(vt.cell(vt.cursor_x - 1, vt.cursor_y).ch, U'.')
      << "the cursor stands after the question";
  EXPECT_NE(vt.row_text(vt.cursor_y).find(dialog_lines[2]), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallTerminalLayout,
                         ::testing::Values(TerminalSize{80, 25}, TerminalSize{80, 24},
                                           TerminalSize{60, 20}, TerminalSize{40, 12},
                                           TerminalSize{50, 10}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

}  // namespace
}  // namespace rewrap::platform
