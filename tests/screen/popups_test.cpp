#include "screen/popups.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/console/console.hpp"
#include "screen/colours.hpp"
#include "screen/started_console.hpp"
#include "screen/windows.hpp"

namespace rewrap::screen {
namespace {

using reflow::bytes_of;
using Popups = testing::StartedConsole;

struct StyleCase {
  const char* name;
  std::uint8_t bios_mode;
  std::uint8_t rows;
  bool force_mono_colours;
  std::uint8_t style;
  std::uint8_t title_attr;
  std::uint8_t frame_attr;
  std::uint8_t text_attr;
};
// gtest finds this by argument lookup and prints the case name on failure.
void PrintTo(const StyleCase& c, std::ostream* os) {
  *os << c.name;
}

class PopupStyles : public Popups, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(PopupStyles, TakeTheirAttributesFromTheModeAndTheStyle) {
  const StyleCase& c = GetParam();
  begin(testing::video(c.bios_mode, c.rows));
  if (c.force_mono_colours) platform::last_mode = 7;
  platform::write_text("under the pop-up");
  // Column 5, row 3, 20 wide and 6 high: the frame covers columns 5 to 24 and rows 3 to 8.
  open_popup(5, 3, 20, 6, c.style, bytes_of("Ti"), 0);

  // Of the 20 columns two are corners and two the title, which leaves 8 edge characters on each
  // side and puts the title at column 14.
  const std::string edge(8, '\xCD');
  EXPECT_EQ(row_text(3, 5, 24), "\xC9" + edge + "Ti" + edge + "\xBB");
  EXPECT_EQ(attr_at(5, 3), c.frame_attr);
  EXPECT_EQ(attr_at(14, 3), c.title_attr);
  EXPECT_EQ(attr_at(24, 8), c.frame_attr);
  EXPECT_EQ(platform::text_attr, c.text_attr);
  for (int y = 4; y <= 7; ++y) {
    EXPECT_EQ(row_text(y, 6, 23), std::string(18, ' '));
    for (int x = 6; x <= 23; ++x) ASSERT_EQ(attr_at(x, y), c.text_attr) << x << "," << y;
  }
  EXPECT_EQ(platform::where_x(), 1);
  EXPECT_EQ(platform::where_y(), 1);
  // High byte row, low byte column, both counted from 0: the inside starts at column 6, row 4 and
  // ends at column 23, row 7. The cursor position above is relative to that inside.
  EXPECT_EQ(platform::window_min, 0x0305);
  EXPECT_EQ(platform::window_max, 0x0616);
}

// The text keeps its background in mode 3 alone: style 16 gives 0x6A there but 0x0A in modes 2 and
// 259, while title and frame stay the same. In monochrome bright white text stays 0x0F and the
// other text colours fall to 0x07. Style 200 looks like style 0.
INSTANTIATE_TEST_SUITE_P(
    Popups, PopupStyles,
    ::testing::Values(StyleCase{"TitleStyleMode3", 3, 25, false, 16, 0x60, 0x6E, 0x6A},
                      StyleCase{"TitleStyleMode2", 2, 25, false, 16, 0x60, 0x6E, 0x0A},
                      StyleCase{"TitleStyleMode259", 3, 50, false, 16, 0x60, 0x6E, 0x0A},
                      StyleCase{"DialogStyleMode3", 3, 25, false, 18, 0x1E, 0x1F, 0x1E},
                      StyleCase{"DialogStyleMode2", 2, 25, false, 18, 0x1E, 0x1F, 0x0E},
                      StyleCase{"Style12Mode3", 3, 25, false, 12, 0x5F, 0x5F, 0x5B},
                      StyleCase{"Style0Mode3", 3, 25, false, 0, 0x10, 0x1A, 0x1F},
                      StyleCase{"TitleStyleMode7", 7, 25, false, 16, 0x0F, 0x0F, 0x07},
                      StyleCase{"DialogStyleMode7", 7, 25, false, 18, 0x0F, 0x0F, 0x07},
                      StyleCase{"Style0Mode7", 7, 25, false, 0, 0x0F, 0x0F, 0x0F},
                      StyleCase{"TitleStyleForcedMono", 3, 25, true, 16, 0x0F, 0x0F, 0x07},
                      StyleCase{"UnlistedStyleGetsColours", 3, 25, false, 200, 0x10, 0x1A, 0x1F}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Popups, TitlesAreCutToSixtyThreeAndTheFrameShowsWhatFits) {
  const std::string sixty_three(63, 'a');
  open_popup(1, 1, 80, 5, 4, bytes_of(sixty_three), 0);
  // The title is stored with its length in element 0.
  EXPECT_EQ(window_stack->title[0], 63);
  close_window();

  open_popup(1, 1, 80, 5, 4, bytes_of(sixty_three + "bcd"), 0);
  EXPECT_EQ(window_stack->title[0], 63);
  // The frame has 78 inner columns; 63 of them hold the title and 15 / 2 = 7 go to the left, so it
  // runs from column 9 to 71.
  EXPECT_EQ(row_text(1, 9, 71), sixty_three);
  close_window();

  open_popup(1, 1, 20, 5, 4, bytes_of(sixty_three), 0);
  EXPECT_EQ(row_text(1, 1, 20), "\xC9" + std::string(18, 'a') + "\xBB");
}

struct Step {
  std::uint16_t hz;  // 0: speaker off
  // Counted from the moment the pop-up is opened, not from the start of the console.
  std::uint64_t at_ms;
  bool operator==(const Step&) const = default;
};

void PrintTo(const Step& step, std::ostream* os) {
  *os << step.hz << "@" << step.at_ms;
}

struct CueCase {
  const char* name;
  std::uint8_t kind;
  bool sound_enabled;
  std::vector<Step> steps;
};
void PrintTo(const CueCase& c, std::ostream* os) {
  *os << c.name;
}

class PopupCues : public Popups, public ::testing::WithParamInterface<CueCase> {};

TEST_P(PopupCues, PlayByKindAndFlag) {
  const CueCase& c = GetParam();
  sound_enabled = c.sound_enabled;
  // Clicks are on in every case, so a silent row shows that this flag does not make a pop-up cue
  // sound.
  click_enabled = true;
  const std::uint64_t start = console->elapsed_ms;
  open_popup(22, 15, 38, 7, 18, {}, c.kind);

  std::vector<Step> heard;
  for (const platform::Tone& tone : console->tones) heard.push_back({tone.hz, tone.at_ms - start});
  EXPECT_EQ(heard, c.steps);
  // Each non-empty list ends with the speaker going off, so its last time is the length of the
  // cue, 360 ms for the fanfare.
  const std::uint64_t length = c.steps.empty() ? 0 : c.steps.back().at_ms;
  EXPECT_EQ(console->elapsed_ms - start, length) << "the caller waits for the whole cue";
}

// The speaker is silent from 145 to 185 ms, between the two halves.
const std::vector<Step> fanfare{{900, 0},   {300, 50},  {2500, 70},  {200, 95},   {0, 145},
                                {650, 185}, {300, 215}, {2500, 235}, {1800, 260}, {0, 360}};
const std::vector<Step> chirp_low{{150, 0}, {300, 10}, {950, 20}, {630, 30}, {0, 35}};
// Same opening as the low chirp; the third and fourth tones differ, and the third lasts 15 ms
// instead of 10.
const std::vector<Step> chirp_high{{150, 0}, {300, 10}, {2500, 20}, {1200, 35}, {0, 40}};
const std::vector<Step> sweep{{225, 0},   {750, 10},  {800, 15},  {1000, 25},
                              {1300, 35}, {1700, 45}, {2100, 55}, {2500, 65},
                              {2800, 75}, {3400, 85}, {0, 105}};

// Kind 1 ignores the sound flag; kinds 2 to 6 fall silent without it, and 0 and 7 have no cue even
// with it.
INSTANTIATE_TEST_SUITE_P(
    Popups, PopupCues,
    ::testing::Values(
        CueCase{"Kind0IsSilent", 0, true, {}}, CueCase{"Kind7IsSilent", 7, true, {}},
        CueCase{"FanfarePlaysWithSoundOff", 1, false, fanfare},
        CueCase{"ChirpLow", 2, true, chirp_low}, CueCase{"ChirpLowOff", 2, false, {}},
        CueCase{"TickHigh", 3, true, {{4000, 0}, {0, 25}}}, CueCase{"TickHighOff", 3, false, {}},
        CueCase{"ChirpHigh", 4, true, chirp_high}, CueCase{"ChirpHighOff", 4, false, {}},
        CueCase{"TickLow", 5, true, {{100, 0}, {0, 25}}}, CueCase{"TickLowOff", 5, false, {}},
        CueCase{"Sweep", 6, true, sweep}, CueCase{"SweepOff", 6, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Popups, ClickSoundsOnlyWhileClicksAreEnabled) {
  // Sound is on from the start, so the first silent call shows that the click depends on its own
  // flag, which start-up leaves off.
  sound_enabled = true;
  cue_click();
  EXPECT_TRUE(console->tones.empty());
  EXPECT_EQ(console->elapsed_ms, 0u);

  click_enabled = true;
  cue_click();
  // An assertion that stops the test, because the next lines index both entries.
  ASSERT_EQ(console->tones.size(), 2u);
  EXPECT_EQ(console->tones[0].hz, 1000);
  EXPECT_EQ(console->tones[1].hz, 0);
  EXPECT_EQ(console->delays, std::vector<std::uint32_t>{25});
}

}  // namespace
}  // namespace rewrap::screen
