#include "screen/windows.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/console.hpp"
#include "screen/started_console.hpp"

namespace rewrap::screen {
namespace {

using reflow::bytes_of;
using Windows = testing::StartedConsole;
using testing::screen_cells;

// The top line of a frame W wide with the title placed at frame column `at`.
std::string top_line(const BoxChars& box, int width, const std::string& title, int at) {
  // The edge character fills the row first, then corners and title overwrite it. Columns count
  // from 1, so a title at 9 replaces from index 8; an empty title replaces nothing and leaves the
  // corner whole.
  std::string line(static_cast<std::size_t>(width), static_cast<char>(box[1]));
  line.front() = static_cast<char>(box[0]);
  line.back() = static_cast<char>(box[2]);
  line.replace(static_cast<std::size_t>(at - 1), title.size(), title);
  return line;
}

TEST_F(Windows, FirstWindowIsFramedDoubleAndItsInteriorBecomesTheWindow) {
  open_window(10, 5, 30, 12, bytes_of("Title"), 0x1E, 0x1F);

  ASSERT_NE(window_stack, nullptr);
  EXPECT_EQ(window_stack->depth, 1);
  EXPECT_EQ(window_stack->below, nullptr);
  EXPECT_EQ(window_stack->above, nullptr);
  // High byte row, low byte column, both from 0: 0x050A is row 6, column 11, one cell inside the
  // frame's corner, and 0x0A1C is row 11, column 29.
  EXPECT_EQ(platform::window_min, 0x050A);
  EXPECT_EQ(platform::window_max, 0x0A1C);
  EXPECT_TRUE(console->in_full_screen);
  // The cursor still stands on the frame's top-left cell.
  EXPECT_EQ(platform::where_x(), 0);
  EXPECT_EQ(platform::where_y(), 0);

  // The frame is 21 wide and the title 5, which leaves 8 edge cells on each side, so the title
  // starts at frame column 9, screen column 18.
  EXPECT_EQ(row_text(5, 10, 30), top_line(double_box, 21, "Title", 9));
  EXPECT_EQ(attr_at(10, 5), 0x1F);
  EXPECT_EQ(attr_at(18, 5), 0x1E);
  EXPECT_EQ(attr_at(22, 5), 0x1E);
  EXPECT_EQ(attr_at(23, 5), 0x1F);
  for (int y = 6; y <= 11; ++y) {
    EXPECT_EQ(row_text(y, 10, 10), "\xBA") << y;
    EXPECT_EQ(row_text(y, 30, 30), "\xBA") << y;
    EXPECT_EQ(row_text(y, 11, 29), std::string(19, ' ')) << "interior untouched, row " << y;
    EXPECT_EQ(attr_at(30, y), 0x1F);
  }
  EXPECT_EQ(row_text(12, 10, 30), "\xC8" + std::string(19, '\xCD') + "\xBC");
}

// The shown text is the title after the cut: at most 63 characters, and at most the frame width
// less its two corners.
struct TitleCase {
  const char* name;
  int width;
  std::string title;
  std::string shown;
  int at;  // frame column of its first character
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case by name instead
// of dumping its bytes.
void PrintTo(const TitleCase& c, std::ostream* os) {
  *os << c.name;
}

class FrameTitles : public Windows, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(FrameTitles, AreCutAndCentredOnTheTopEdge) {
  const TitleCase& c = GetParam();
  open_window(1, 1, static_cast<std::uint8_t>(c.width), 5, bytes_of(c.title), 0x70, 0x07);
  EXPECT_EQ(row_text(1, 1, c.width), top_line(double_box, c.width, c.shown, c.at));
  // An empty title has no first or last cell to check; column 1 is then the corner, which has the
  // frame attribute.
  if (!c.shown.empty()) {
    EXPECT_EQ(attr_at(c.at, 1), 0x70);
    EXPECT_EQ(attr_at(c.at + static_cast<int>(c.shown.size()) - 1, 1), 0x70);
    EXPECT_EQ(attr_at(c.at + static_cast<int>(c.shown.size()), 1), 0x07);
  }
}

// 64 different characters, one more than a title may show, so a cut at the wrong end or a shift by
// one changes the comparison.
const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

// The start column is half the free cells, rounded down, plus 1. A title of 4 in 21 leaves 17, so
// 8 cells go left, 9 go right and the title starts at 9; in the frame of 12, ten characters fit
// and start at 2.
INSTANTIATE_TEST_SUITE_P(Windows, FrameTitles,
                         ::testing::Values(TitleCase{"TwentyTwoOnEighty", 80, std::string(22, 'T'),
                                                     std::string(22, 'T'), 30},
                                           TitleCase{"OddRemainderLeavesTheExtraEdgeOnTheRight", 21,
                                                     "Quit", "Quit", 9},
                                           TitleCase{"SixtyFourIsCutToSixtyThree", 80, letters,
                                                     letters.substr(0, 63), 9},
                                           TitleCase{"WiderThanTheFrameIsCutAndStartsAtColumnTwo",
                                                     12, "Longer title", "Longer tit", 2},
                                           TitleCase{"EmptyLeavesTheEdgeWhole", 10, "", "", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, SecondWindowCoversTheFirstAndClosingMakesItActiveAgain) {
  open_window(1, 1, 40, 10, bytes_of("One"), 0x1E, 0x1F);
  // Kept because window_stack moves on to the new top, and the same record must be the top again
  // after the close.
  WindowRecord* first = window_stack;
  open_window(20, 5, 60, 20, bytes_of("Two"), 0x4E, 0x4F);

  ASSERT_EQ(window_stack->below, first);
  EXPECT_EQ(first->above, window_stack);
  EXPECT_EQ(window_stack->depth, 2);
  EXPECT_EQ(row_text(1, 1, 40), top_line(single_box, 40, "One", 19));
  EXPECT_EQ(attr_at(19, 1), 0x1F) << "a covered title takes the frame attribute";
  // Only columns 1 to 19 are compared, since the second window covers row 10 from column 20 on.
  EXPECT_EQ(row_text(10, 1, 19), "\xC0" + std::string(18, '\xC4'));
  EXPECT_EQ(row_text(5, 20, 60), top_line(double_box, 41, "Two", 20));

  close_window();
  EXPECT_EQ(window_stack, first);
  EXPECT_EQ(first->above, nullptr);
  EXPECT_EQ(row_text(1, 1, 40), top_line(double_box, 40, "One", 19));
  EXPECT_EQ(attr_at(19, 1), 0x1E);
  EXPECT_EQ(row_text(10, 1, 40), "\xC8" + std::string(38, '\xCD') + "\xBC");
  EXPECT_EQ(row_text(5, 41, 60), std::string(20, ' ')) << "cells under the second are back";
  // The first window's interior, columns 2 to 39 and rows 2 to 9, is the current window again.
  EXPECT_EQ(platform::window_min, 0x0101);
  EXPECT_EQ(platform::window_max, 0x0826);
}

TEST_F(Windows, ClosingPutsBackEveryCellTheWindowTheCursorAndTheAttribute) {
  // Each pass writes in its own attribute, so the comparison at the end notices a lost attribute
  // as well as a lost character.
  for (int i = 0; i < 30; ++i) {
    platform::text_attr = static_cast<std::uint8_t>(i);
    platform::write_text("Banner text line ");
    platform::write_number(i);
  }
  // Window, cursor and attribute differ from the starting ones, so a close that merely reset them
  // to defaults would fail.
  platform::set_window(5, 3, 70, 20);
  platform::goto_xy(7, 4);
  platform::text_attr = 0x2A;
  const testing::Cells before = screen_cells();

  open_window(10, 2, 60, 15, bytes_of("Outer"), 0x1E, 0x1F);
  platform::write_text("inside the outer window");
  // The rectangles overlap in columns 30 to 60 and rows 10 to 15. The inner window therefore
  // covers part of the outer one, and the original cells come back only if the closes undo the
  // opens in reverse order.
  open_window(30, 10, 70, 22, bytes_of("Inner"), 0x4E, 0x4F);
  platform::clear_window();
  platform::write_text("inside the inner window");
  close_window();
  close_window();

  EXPECT_EQ(screen_cells(), before);
  EXPECT_EQ(window_stack, nullptr);
  EXPECT_EQ(platform::window_min, 0x0204);
  EXPECT_EQ(platform::window_max, 0x1345);
  EXPECT_EQ(platform::where_x(), 7);
  EXPECT_EQ(platform::where_y(), 4);
  EXPECT_EQ(platform::text_attr, 0x2A);
  // The cursor shape is not among the things put back: it stays hidden after the last close,
  // whereas a console that opened no window still has 0x0607.
  EXPECT_EQ(platform::cursor_shape(), platform::hidden_cursor);
  EXPECT_FALSE(console->in_full_screen);
  EXPECT_FALSE(console->line_cursor_visible);
}

TEST_F(Windows, LineOutputGoesOnWhereItStoodAroundAWindow) {
  platform::write_text("before ");
  open_window(10, 5, 30, 12, bytes_of("Title"), 0x1E, 0x1F);
  platform::write_text("drawn only in the cells");
  close_window();
  platform::write_text("after");
  EXPECT_EQ(console->lines().back(), "before after");
}

TEST_F(Windows, ClosingWithNoWindowOpenDoesNothing) {
  const testing::Cells before = screen_cells();
  // Both calls must cope with a null window_stack. The bounds stay at the full screen: 0x184F is
  // row 25, column 80.
  close_window();
  redraw_top_frame(true);
  EXPECT_EQ(screen_cells(), before);
  EXPECT_EQ(platform::cursor_shape(), 0x0607);
  EXPECT_EQ(platform::window_max, 0x184F);
  EXPECT_FALSE(console->in_full_screen);
}

TEST_F(Windows, RectangleTheConsoleRefusesFramesTheCurrentWindowInstead) {
  platform::set_window(11, 6, 30, 10);
  // Column 90 lies beyond the 80 of the screen, so the window set above, 20 wide and 5 high, stays
  // current and takes the frame along its own border.
  open_window(70, 20, 90, 30, bytes_of("X"), 0x1E, 0x1F);
  EXPECT_EQ(row_text(6, 11, 30), top_line(double_box, 20, "X", 10));
  EXPECT_EQ(platform::window_min, 0x060B);
  close_window();
  EXPECT_EQ(row_text(6, 11, 30), std::string(20, ' '));
  EXPECT_EQ(platform::window_min, 0x050A);
}

// Direct writes into the window at screen columns 11 to 30, rows 6 to 10.
struct ClipCase {
  const char* name;
  bool text;  // put_text_at, else fill_cells
  int x;
  int y;
  int count;
  int first_column;  // screen column of the first cell written; 0: nothing
  int written;
};
void PrintTo(const ClipCase& c, std::ostream* os) {
  *os << c.name;
}

class Clipping : public Windows, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Clipping, WritesOnlyInsideTheWindowAndNeverWraps) {
  const ClipCase& c = GetParam();
  platform::set_window(11, 6, 30, 10);
  // Distinct cursor and attribute values, so the last checks show that direct writes neither move
  // the cursor nor change text_attr.
  platform::goto_xy(3, 2);
  platform::text_attr = 0x17;
  const testing::Cells before = screen_cells();
  const std::string text(static_cast<std::size_t>(c.count), '#');
  if (c.text) {
    put_text_at(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y), bytes_of(text),
                0x4F);
  } else {
    fill_cells(static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.y),
               static_cast<std::uint8_t>(c.count), '#', 0x4F);
  }

  // Only the cells that should be written are changed in the copy, so a stray write anywhere else
  // on the screen fails too.
  testing::Cells expected = before;
  for (int i = 0; i < c.written; ++i) {
    // Window row 1 is screen row 6, index 5. For row 3 and screen column 12 the cell is 7 * 80 +
    // 11 = 571, at byte 1142.
    const std::size_t at =
        (static_cast<std::size_t>(5 + c.y - 1) * 80 + c.first_column - 1 + i) * 2;
    expected[at] = '#';
    expected[at + 1] = 0x4F;
  }
  EXPECT_EQ(screen_cells(), expected);
  EXPECT_EQ(platform::where_x(), 3);
  EXPECT_EQ(platform::where_y(), 2);
  EXPECT_EQ(platform::text_attr, 0x17);
}

// Window column 15 is screen column 25, so 6 of 20 cells fit up to column 30. With column 255 and
// count 5 the sum, 260, would wrap to 4 in a byte and seem to lie inside. The names become part of
// test names and must be unique.
INSTANTIATE_TEST_SUITE_P(Windows, Clipping,
                         ::testing::Values(ClipCase{"Inside", false, 2, 3, 5, 12, 5},
                                           ClipCase{"CutAtTheRightEdge", false, 15, 5, 20, 25, 6},
                                           ClipCase{"TextCutAtTheRightEdge", true, 18, 1, 10, 28,
                                                    3},
                                           ClipCase{"WholeRow", true, 1, 2, 20, 11, 20},
                                           ClipCase{"ColumnZero", false, 0, 2, 5, 0, 0},
                                           ClipCase{"RowZero", true, 2, 0, 5, 0, 0},
                                           ClipCase{"PastTheRightEdge", false, 21, 2, 5, 0, 0},
                                           ClipCase{"BelowTheWindow", false, 1, 6, 5, 0, 0},
                                           ClipCase{"ColumnSumPast255", false, 255, 2, 5, 0, 0},
                                           ClipCase{"CountZero", false, 2, 2, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Windows, ColumnZeroWritesNothingInAWindowAtTheScreenEdgeEither) {
  const testing::Cells before = screen_cells();
  // Three cells from column 0 would still reach columns 1 and 2 if only the first were skipped;
  // the whole write must be dropped.
  fill_cells(0, 1, 3, '#', 0x4F);
  put_text_at(1, 0, bytes_of("abc"), 0x4F);
  EXPECT_EQ(screen_cells(), before);
}

TEST_F(Windows, SavedCellsRunRowByRowAndComeBack) {
  platform::set_window(3, 2, 6, 4);
  for (std::uint8_t y = 1; y <= 3; ++y)
    put_text_at(1, y, bytes_of(std::string(4, static_cast<char>('a' + y))),
                static_cast<std::uint8_t>(0x10 + y));
  // Four columns by three rows at two bytes a cell, character before attribute. A row takes 8
  // bytes, so the second starts at 8 and the last attribute is at 23.
  ASSERT_EQ(window_cells_size(), 24);
  std::vector<std::uint8_t> buffer(window_cells_size());
  save_window_cells(buffer.data());
  EXPECT_EQ(buffer[0], 'b');
  EXPECT_EQ(buffer[1], 0x11);
  EXPECT_EQ(buffer[8], 'c');
  EXPECT_EQ(buffer[23], 0x13);

  platform::text_attr = 0x70;
  platform::clear_window();
  restore_window_cells(buffer.data());
  // The range takes in one column on each side of the window, which must still be blank.
  EXPECT_EQ(row_text(2, 2, 7), " bbbb ");
  EXPECT_EQ(row_text(4, 2, 7), " dddd ");
  EXPECT_EQ(attr_at(6, 4), 0x13);
}

// The memory a window draws into follows the BIOS mode byte, never last_mode.
struct SegmentCase {
  const char* name;
  std::uint8_t bios_mode;
  bool force_mono_colours;
  std::uint16_t drawn;
  std::uint16_t untouched;
};
void PrintTo(const SegmentCase& c, std::ostream* os) {
  *os << c.name;
}

class Segments : public Windows, public ::testing::WithParamInterface<SegmentCase> {};

TEST_P(Segments, FollowTheBiosModeByte) {
  const SegmentCase& c = GetParam();
  begin(testing::video(c.bios_mode));
  // Only last_mode changes; the BIOS byte stays 3, so the frame must still land in 0xB800.
  if (c.force_mono_colours) platform::last_mode = 7;
  // Row 2, column 3 is byte 164, the character of the frame's top-left corner.
  const std::size_t corner = (1 * 80 + 2) * 2;
  // Cleared first, so that a corner already in that memory cannot pass for one drawn now.
  platform::video_memory(c.untouched)[corner] = 0;
  open_window(3, 2, 20, 6, bytes_of("Seg"), 0x0F, 0x0F);
  EXPECT_EQ(platform::video_memory(c.drawn)[corner], 201);
  EXPECT_EQ(platform::video_memory(c.drawn)[corner + 1], 0x0F);
  EXPECT_NE(platform::video_memory(c.untouched)[corner], 201);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Segments,
    ::testing::Values(SegmentCase{"MonochromeAdapter", 7, false, 0xB000, 0xB800},
                      SegmentCase{"ColourDisplay", 3, false, 0xB800, 0xB000},
                      SegmentCase{"MonochromeColoursForcedOnColour", 3, true, 0xB800, 0xB000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rewrap::screen
