#include "screen/popups.hpp"

#include <array>
#include <initializer_list>

#include "platform/console/console.hpp"
#include "screen/colours.hpp"
#include "screen/windows.hpp"

namespace rewrap::screen {

namespace {

struct ToneStep {
  std::uint16_t hz;  // 0: the speaker is off for the step
  std::uint16_t ms;
};

// Each tone follows the last without a pause; the speaker goes off after the last step.
void play(std::initializer_list<ToneStep> steps) {
  for (const ToneStep& step : steps) {
    if (step.hz == 0) {
      platform::sound_off();
    } else {
      platform::sound_on(step.hz);
    }
    platform::delay_ms(step.ms);
  }
  platform::sound_off();
}

PopupStyle colours_of(std::uint8_t style) {
  if (platform::last_mode == monochrome_mode)
    return style == 0 ? mono_popup_style_0 : mono_popup_style;
  return style < popup_styles.size() ? popup_styles[style] : popup_styles[0];
}

// The cue of each kind, by its number; kind none plays nothing.
constexpr std::array<void (*)(), 7> cues{nullptr,        cue_fanfare,  cue_chirp_low, cue_tick_high,
                                         cue_chirp_high, cue_tick_low, cue_sweep};
// Kind numbers index the table, so its order must follow cue_kind.
static_assert(cues.size() == cue_kind::sweep + 1);

void play_kind(std::uint8_t kind) {
  if (kind < cues.size() && cues[kind] != nullptr) cues[kind]();
}

// Background in the high four bits, foreground in the low: brown 6 with yellow 14 gives 6 * 16 +
// 14 = 110.
std::uint8_t attribute(std::uint8_t background, std::uint8_t colour) {
  return static_cast<std::uint8_t>(background * 16 + colour);
}

}  // namespace

void open_popup(std::uint8_t x, std::uint8_t y, std::uint8_t width, std::uint8_t height,
                std::uint8_t style, reflow::Bytes title, std::uint8_t kind) {
  const reflow::ShortString<title_capacity> title_copy(title);
  const PopupStyle colours = colours_of(style);
  open_window(x, y, static_cast<std::uint8_t>(x + width - 1),
              static_cast<std::uint8_t>(y + height - 1), title_copy,
              attribute(colours.background, colours.title),
              attribute(colours.background, colours.frame));
  // Only the plain colour mode keeps the style's background inside the frame.
  platform::text_attr =
      platform::last_mode == 3 ? attribute(colours.background, colours.text) : colours.text;
  platform::clear_window();
  play_kind(kind);
}

// Does not consult sound_enabled; its steps add up to 360 ms, 40 of them silent.
void cue_fanfare() {
  play({{900, 50},
        {300, 20},
        {2500, 25},
        {200, 50},
        {0, 40},
        {650, 30},
        {300, 20},
        {2500, 25},
        {1800, 100}});
}

void cue_chirp_low() {
  if (sound_enabled) play({{150, 10}, {300, 10}, {950, 10}, {630, 5}});
}

void cue_tick_high() {
  if (sound_enabled) play({{4000, 25}});
}

void cue_chirp_high() {
  if (sound_enabled) play({{150, 10}, {300, 10}, {2500, 15}, {1200, 5}});
}

void cue_tick_low() {
  if (sound_enabled) play({{100, 25}});
}

void cue_sweep() {
  if (sound_enabled) {
    play({{225, 10},
          {750, 5},
          {800, 10},
          {1000, 10},
          {1300, 10},
          {1700, 10},
          {2100, 10},
          {2500, 10},
          {2800, 10},
          {3400, 20}});
  }
}

// Has its own switch, click_enabled, apart from sound_enabled.
void cue_click() {
  if (click_enabled) play({{1000, 25}});
}

}  // namespace rewrap::screen
