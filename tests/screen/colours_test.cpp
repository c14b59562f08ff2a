#include "screen/colours.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/console/console.hpp"
#include "screen/started_console.hpp"
#include "screen/windows.hpp"

namespace rewrap::screen {
namespace {

using Colours = testing::StartedConsole;

struct ForeCase {
  std::uint8_t asked;
  std::uint8_t mono;  // what the console's set_foreground gets in monochrome colours
};

// The attribute set_foreground builds on a blue background.
std::uint8_t on_blue(std::uint8_t colour) {
  // Values from 16 up keep their low four bits and gain the high bit: 135 is 0x87, which on blue
  // becomes 0x97, and 16 becomes 0x90.
  if (colour >= 16) colour = static_cast<std::uint8_t>((colour & 0x0F) | 0x80);
  return static_cast<std::uint8_t>(0x10 | colour);
}

class ForeColours : public Colours, public ::testing::WithParamInterface<ForeCase> {};

TEST_P(ForeColours, FollowTheMonochromeTableOnlyInModeSeven) {
  const ForeCase& c = GetParam();
  platform::text_attr = 0x10;
  set_fore_colour(c.asked);
  EXPECT_EQ(platform::text_attr, on_blue(c.asked)) << "colour mode passes every value on";

  platform::last_mode = 7;
  // The attribute goes back to its starting value, so the monochrome result does not build on what
  // the colour half left.
  platform::text_attr = 0x10;
  set_fore_colour(c.asked);
  EXPECT_EQ(platform::text_attr, on_blue(c.mono));
}

// In monochrome the listed values below 15 become 7, while 15, 16 and 127 pass unchanged. From 128
// the rows separate 128 and 135, which give 135, from 129 and 134, which give 143; 136 stays as it
// is.
INSTANTIATE_TEST_SUITE_P(Colours, ForeColours,
                         ::testing::Values(ForeCase{0, 7}, ForeCase{1, 7}, ForeCase{6, 7},
                                           ForeCase{7, 7}, ForeCase{8, 7}, ForeCase{14, 7},
                                           ForeCase{15, 15}, ForeCase{16, 16}, ForeCase{127, 127},
                                           ForeCase{128, 135}, ForeCase{129, 143},
                                           ForeCase{134, 143}, ForeCase{135, 135},
                                           ForeCase{136, 136}, ForeCase{137, 143},
                                           ForeCase{142, 143}, ForeCase{143, 143},
                                           ForeCase{255, 255}));

TEST_F(Colours, BackgroundInMonochromeIsInverseForSevenAndBlackOtherwise) {
  struct Row {
    std::uint8_t asked;
    std::uint8_t colour_attr;
    std::uint8_t mono_attr;
  };
  // The foreground 0x0E survives in each row. In colour the background is taken modulo 8, so 9
  // gives 0x1E and 15 gives 0x7E. In monochrome the unreduced value is compared with 7, so 15
  // gives black and not inverse.
  for (const Row& row : {Row{0, 0x0E, 0x0E}, Row{1, 0x1E, 0x0E}, Row{7, 0x7E, 0x7E},
                         Row{9, 0x1E, 0x0E}, Row{15, 0x7E, 0x0E}}) {
    platform::last_mode = 3;
    platform::text_attr = 0x4E;
    set_back_colour(row.asked);
    EXPECT_EQ(platform::text_attr, row.colour_attr) << int{row.asked};
    platform::last_mode = 7;
    platform::text_attr = 0x4E;
    set_back_colour(row.asked);
    EXPECT_EQ(platform::text_attr, row.mono_attr) << int{row.asked};
  }
}

// Foreground 15 is kept by the monochrome table and background 1 turns black, hence 0x1F becomes
// 0x0F.
TEST_F(Colours, WhiteOnBlueTurnsWhiteOnBlackWhenMonochromeIsForced) {
  set_colours(15, 1);
  EXPECT_EQ(platform::text_attr, 0x1F);
  platform::last_mode = 7;
  set_colours(15, 1);
  EXPECT_EQ(platform::text_attr, 0x0F);
}

struct CentredCase {
  std::size_t length;
  int column;  // where the text starts; the cursor's own column 5 when it cannot be centred
};

class Centred : public Colours, public ::testing::WithParamInterface<CentredCase> {};

TEST_P(Centred, TextsStartWhereTheyAreCentredOnTheCursorRow) {
  const CentredCase& c = GetParam();
  platform::goto_xy(5, 10);
  const std::string text = "<" + std::string(c.length - 2, '=') + ">";
  write_centred(reflow::bytes_of(text));
  EXPECT_EQ(row_text(10, c.column, c.column), "<");
  if (c.column > 1) {
    EXPECT_EQ(row_text(10, 1, c.column - 1),
              std::string(static_cast<std::size_t>(c.column - 1), ' '));
  }
}

// The start column is (80 - length) / 2 + 1, rounded down: 22 and 21 both give 30. At 80 the text
// fills the row; from 81 the cursor stays where it was.
INSTANTIATE_TEST_SUITE_P(Colours, Centred,
                         ::testing::Values(CentredCase{22, 30}, CentredCase{21, 30},
                                           CentredCase{2, 40}, CentredCase{80, 1},
                                           CentredCase{81, 5}, CentredCase{255, 5}));

TEST_F(Colours, CentringWorksInTheCurrentWindow) {
  platform::set_window(21, 3, 40, 8);
  platform::goto_xy(1, 4);
  write_centred(reflow::bytes_of("abcd"));
  EXPECT_EQ(row_text(6, 21, 40), "        abcd        ");
  EXPECT_EQ(platform::where_y(), 4) << "no line end follows";
}

struct ModeCase {
  std::uint8_t bios_mode;
  std::uint8_t rows;
  bool force_mono_colours;
  std::uint16_t last_mode;  // afterwards
  std::uint8_t columns;
};

class ScreenModes : public Colours, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ScreenModes, FortyColumnModesTurnIntoEighty) {
  const ModeCase& c = GetParam();
  start(testing::video(c.bios_mode, c.rows));
  main::start_modules();
  // Forcing monochrome has to fall between starting the modules and init_screen_mode, which is why
  // the steps of begin() are spelled out here.
  if (c.force_mono_colours) platform::last_mode = 7;
  init_screen_mode();
  EXPECT_EQ(platform::last_mode, c.last_mode);
  EXPECT_EQ(platform::bios_columns(), c.columns);
  EXPECT_FALSE(platform::break_check);
}

// Not every 40-column start ends at 80: mode 1 with 50 rows keeps 40 columns and reads 257, and so
// does mode 1 once monochrome is forced. Mode 0 with 50 rows does change, to mode 3.
INSTANTIATE_TEST_SUITE_P(
    Colours, ScreenModes,
    ::testing::Values(ModeCase{0, 25, false, 2, 80}, ModeCase{1, 25, false, 3, 80},
                      ModeCase{0, 50, false, 3, 80}, ModeCase{1, 50, false, 257, 40},
                      ModeCase{2, 25, false, 2, 80}, ModeCase{3, 25, false, 3, 80},
                      ModeCase{3, 50, false, 259, 80}, ModeCase{7, 25, false, 7, 80},
                      ModeCase{1, 25, true, 7, 40}));

TEST_F(Colours, RestoreCursorGivesBackTheStartUpShapeEvenAHiddenOne) {
  for (const std::uint16_t shape : {0x0607, 0x0D0E, 0x2000, 0x2607}) {
    testing::Settings settings;
    settings.video.cursor_shape = shape;
    // The shape to restore is the one found at start-up, so each shape needs a fresh start.
    begin(settings);
    hide_cursor();
    EXPECT_EQ(platform::cursor_shape(), platform::hidden_cursor);
    restore_cursor();
    EXPECT_EQ(platform::cursor_shape(), shape);
  }
}

}  // namespace
}  // namespace rewrap::screen
