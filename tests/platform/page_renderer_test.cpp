// The full-screen renderer alone: a cell screen in, bytes out, read back by the
// terminal model.

#include "platform/page_renderer.hpp"

#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

constexpr std::string_view no_autowrap = "\x1b[?7l";  // as the device sets it first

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
  const int glyphs = vt.glyphs;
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

INSTANTIATE_TEST_SUITE_P(Utf8AndAscii, Renderer, ::testing::Bool());

}  // namespace
}  // namespace rewrap::platform
