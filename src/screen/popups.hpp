#pragma once
// Styled pop-up windows and the speaker cues that go with them.

#include <array>
#include <cstdint>

#include "reflow/short_string.hpp"
#include "screen/colours.hpp"

namespace rewrap::screen {

struct PopupStyle {
  std::uint8_t title = 0;
  std::uint8_t frame = 0;
  std::uint8_t text = 0;
  std::uint8_t background = 0;  // shared by all three, 0 to 7
};

inline constexpr std::size_t popup_style_count = 20;
// Style numbers without colours of their own (3, 6, 7, 9, 10, 14, 15, 17) look like style 0.
inline constexpr std::array<PopupStyle, popup_style_count> popup_styles{{
    {0, 10, 15, 1},   // 0
    {10, 10, 10, 1},  // 1
    {14, 14, 11, 1},  // 2
    {0, 10, 15, 1},   // 3
    {15, 15, 15, 1},  // 4
    {10, 15, 15, 1},  // 5
    {0, 10, 15, 1},   // 6
    {0, 10, 15, 1},   // 7
    {15, 15, 15, 1},  // 8
    {0, 10, 15, 1},   // 9
    {0, 10, 15, 1},   // 10
    {15, 15, 7, 1},   // 11
    {15, 15, 11, 5},  // 12
    {15, 15, 14, 4},  // 13
    {0, 10, 15, 1},   // 14
    {0, 10, 15, 1},   // 15
    {0, 14, 10, 6},   // 16
    {0, 10, 15, 1},   // 17
    {14, 15, 14, 1},  // 18
    {15, 15, 15, 4},  // 19
}};

// What every style shows in monochrome colours; style 0 keeps a white interior.
inline constexpr PopupStyle mono_popup_style{colour::white, colour::white, colour::light_grey,
                                             colour::black};
inline constexpr PopupStyle mono_popup_style_0{colour::white, colour::white, colour::white,
                                               colour::black};

// The styles the pages use.
inline constexpr std::uint8_t popup_style_title_page = 16;
inline constexpr std::uint8_t popup_style_dialog = 18;

// The cue a pop-up plays when it opens.
namespace cue_kind {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t fanfare = 1;
inline constexpr std::uint8_t chirp_low = 2;
inline constexpr std::uint8_t tick_high = 3;
inline constexpr std::uint8_t chirp_high = 4;
inline constexpr std::uint8_t tick_low = 5;
inline constexpr std::uint8_t sweep = 6;
}  // namespace cue_kind

// x, y: the top-left frame corner on the screen; width and height include the frame.
void open_popup(std::uint8_t x, std::uint8_t y, std::uint8_t width, std::uint8_t height,
                std::uint8_t style, reflow::Bytes title, std::uint8_t kind);

void cue_fanfare();
void cue_chirp_low();
void cue_tick_high();
void cue_chirp_high();
void cue_tick_low();
void cue_sweep();
void cue_click();

}  // namespace rewrap::screen
