#include "title/title_screen.hpp"

#include <array>

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "screen/colours.hpp"
#include "screen/exits.hpp"
#include "screen/popups.hpp"
#include "screen/windows.hpp"
#include "title/facts_line.hpp"
#include "title/quit_dialog.hpp"

namespace rewrap::title {

reflow::ShortString<4> version_text;
// Set from the dialog's answer; if it is already true, the wait ends without reading a key.
bool quit_requested;
// Indexes both the key codes and the prompts.
std::uint8_t challenge;
PageFacts page_facts;

namespace {

constexpr std::uint8_t challenge_count = 11;
// In the order of the prompts: Enter, then F1 to F10. An entry changed here needs the same change
// there.
constexpr std::array<std::uint8_t, challenge_count> challenge_codes{
    platform::key_enter, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168};

reflow::Bytes challenge_prompt(std::uint8_t which) {
  using namespace messages;
  const std::array<reflow::Bytes, challenge_count> prompts{
      MSG_KEY_PROMPT_ENTER, MSG_KEY_PROMPT_F1, MSG_KEY_PROMPT_F2, MSG_KEY_PROMPT_F3,
      MSG_KEY_PROMPT_F4,    MSG_KEY_PROMPT_F5, MSG_KEY_PROMPT_F6, MSG_KEY_PROMPT_F7,
      MSG_KEY_PROMPT_F8,    MSG_KEY_PROMPT_F9, MSG_KEY_PROMPT_F10};
  return prompts[which];
}

void write_chars(std::uint8_t c, int count) {
  for (int i = 0; i < count; ++i) platform::write_char(c);
}

// A double frame from column 2 to 77 and row 2 to 8: a corner, 74 bars and a corner make 76
// columns.
void draw_box() {
  platform::goto_xy(2, 2);
  platform::write_char(201);
  write_chars(205, 74);
  platform::write_char(187);
  for (std::uint8_t row = 3; row <= 7; ++row) {
    platform::goto_xy(2, row);
    platform::write_char(186);
    platform::goto_xy(77, row);
    platform::write_char(186);
  }
  platform::goto_xy(2, 8);
  platform::write_char(200);
  write_chars(205, 74);
  platform::write_char(188);
  // The version tab cut out of the lower edge.
  platform::goto_xy(55, 8);
  // The two joints at columns 55 and 75 leave 19 columns between them for the version.
  platform::write_char(185);
  platform::goto_xy(75, 8);
  platform::write_char(204);
}

void write_box_lines() {
  using namespace messages;
  const std::array<reflow::Bytes, 5> lines{MSG_TITLE_BOX_1, MSG_TITLE_BOX_2, MSG_TITLE_BOX_3,
                                           MSG_TITLE_BOX_4, MSG_TITLE_BOX_5};
  screen::set_colours(screen::colour::white, screen::colour::blue);
  for (std::uint8_t i = 0; i < lines.size(); ++i) {
    platform::goto_xy(6, static_cast<std::uint8_t>(3 + i));
    platform::write_text(lines[i]);
    platform::write_line();
  }
  platform::goto_xy(73, 3);
  platform::write_text("TM");
}

// Overwrites the box's lower edge, so it has to come after draw_box; label, version and blank must
// fit in columns 56 to 74.
void write_version_tab() {
  screen::set_fore_colour(screen::colour::yellow);
  platform::goto_xy(56, 8);
  platform::write_text(messages::MSG_VERSION_LABEL);
  platform::write_text(version_text);
  platform::write_char(' ');
}

void write_body(std::uint8_t base_attr) {
  using namespace messages;
  platform::text_attr = base_attr;
  screen::set_fore_colour(screen::colour::light_grey);
  platform::goto_xy(1, 10);
  const std::array<reflow::Bytes, 5> lines{MSG_TITLE_TEXT_1, MSG_TITLE_TEXT_2, MSG_TITLE_TEXT_3,
                                           MSG_TITLE_TEXT_4, MSG_TITLE_TEXT_5};
  for (const reflow::Bytes line : lines) {
    platform::write_text(line);
    platform::write_line();
  }
  platform::write_line();
  platform::write_text(MSG_TITLE_TEXT_6);
  platform::write_line();
  platform::write_text(MSG_TITLE_TEXT_7);
  platform::write_line();
  platform::write_line();
}

void write_foot(std::uint8_t base_attr) {
  using namespace messages;
  platform::text_attr = base_attr;
  screen::set_fore_colour(screen::colour::red);
  platform::goto_xy(1, 20);
  // 78 half blocks fill the interior's whole width.
  write_chars(223, 78);
  platform::text_attr = base_attr;
  platform::goto_xy(1, 21);
  platform::write_text(MSG_TITLE_FOOT_1);
  platform::write_line();
  platform::write_text(MSG_TITLE_FOOT_2);
  platform::write_line();
  // No line end: the last row of the window must not scroll.
  platform::write_text(MSG_TITLE_FOOT_3);
  // Back up to the note's row, above the bar, once the foot is written.
  platform::goto_xy(1, 19);
  screen::set_fore_colour(screen::colour::yellow);
  screen::write_centred(MSG_TITLE_NOTE);
}

constexpr std::uint8_t facts_row = 18;  // the free row above the note and the prompt

// In a terminal too small for the page, the line about Esc Esc, the line of what the
// page confirms and the prompt stay in view.
constexpr std::uint64_t row_bit(std::uint8_t interior_row) {
  return std::uint64_t{1} << interior_row;  // interior row y is screen row y, 0-based
}
constexpr platform::KeptInView page_kept_in_view{row_bit(16) | row_bit(facts_row) | row_bit(23),
                                                 row_bit(16) | row_bit(facts_row), 1, 78};

void draw_page() {
  screen::open_popup(1, 1, 80, 25, screen::popup_style_title_page, messages::MSG_TITLE_CAPTION,
                     screen::cue_kind::tick_low);
  screen::set_colours(screen::colour::white, screen::colour::blue);
  platform::clear_window();
  const std::uint8_t base_attr = platform::text_attr;
  screen::set_colours(screen::colour::white, screen::colour::blue);
  draw_box();
  write_box_lines();
  write_version_tab();
  write_body(base_attr);
  write_foot(base_attr);
  write_facts_line(base_attr, facts_row);
  platform::keep_in_view(page_kept_in_view);
}

// An extended key becomes 100 plus its scan code, in 8 bits: F1 to F10 give 159 to 168.
std::uint8_t read_key_code() {
  // A key other than 0 is complete and returned as it is; after a 0 the scan code follows, 59 for
  // F1, which makes 159.
  const std::uint8_t key = platform::read_key();
  if (key != 0) return key;
  return static_cast<std::uint8_t>(platform::read_key() + 100);
}

// A declined quit goes on waiting for the same key, with the prompt unchanged. A wrong key other
// than Esc only clicks.
void wait_for_challenge() {
  bool matched = false;
  while (!matched && !quit_requested) {
    const std::uint8_t key = read_key_code();
    if (key == challenge_codes[challenge]) matched = true;
    if (key == platform::key_esc) {
      quit_requested = confirm_quit();
    } else if (!matched) {
      screen::cue_click();
    }
  }
}

void close_all_windows() {
  // The rows kept in view belong to the page, so they are given up before it goes.
  platform::keep_in_view({});
  while (screen::window_stack != nullptr) screen::close_window();
}

}  // namespace

void show_title_screen() {
  // Taken before draw_page changes the attribute; the prompt and end_on_prompt_row use it.
  screen::saved_text_attr = platform::text_attr;
  draw_page();

  // The prompt stands in white on the user's own background, not on the page's blue.
  platform::text_attr = screen::saved_text_attr;
  screen::set_fore_colour(screen::colour::white);
  platform::goto_xy(1, 23);
  platform::randomize();
  // Has to be 0 to 10, as it is used as an index without a further check.
  challenge = static_cast<std::uint8_t>(platform::random(challenge_count));
  screen::write_centred(challenge_prompt(challenge));
  // Keys typed before the prompt was up must not answer it.
  platform::discard_typed_keys();

  wait_for_challenge();
  if (quit_requested) {
    close_all_windows();
    // After the windows are closed, because close_window hides the cursor.
    screen::restore_cursor();
    screen::set_colours(screen::colour::light_grey, screen::colour::black);
    // A confirmed quit ends the program here with exit code 0; the caller goes on only after the
    // right key.
    platform::halt(0);
  }
  platform::clear_window();
  // Puts back the screen contents from before the page, so that later output continues there.
  close_all_windows();
  screen::restore_cursor();
  screen::set_colours(screen::colour::light_grey, screen::colour::black);
}

}  // namespace rewrap::title
