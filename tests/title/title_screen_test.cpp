#include "title/title_screen.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "main/program.hpp"
#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/terminal/keys.hpp"
#include "screen/colours.hpp"
#include "screen/windows.hpp"
#include "title/title_fixture.hpp"

namespace rewrap::title {
namespace {

using namespace messages;
using testing::Cells;
using testing::screen_cells;

// One screen setup and the attribute wanted for each element. An attribute holds the background in
// its high half and the foreground in its low half, so 0x1E is foreground 0xE on background 1. The
// initialisers below are positional, so a new field has to be added to every case in the same
// place.
struct PageCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters,
  // digits or underscores, or GoogleTest rejects it.
  const char* name;
  std::uint8_t bios_mode;
  bool force_mono_colours;
  std::uint8_t start_attr;
  // The title page.
  std::uint8_t frame;
  std::uint8_t caption;
  std::uint8_t base;
  std::uint8_t version;
  std::uint8_t body;
  std::uint8_t rule;
  std::uint8_t note;
  // Follows the background of start_attr in the colour cases: a start of 0x07 wants 0x0F here, and
  // 0x30 wants 0x3F.
  std::uint8_t prompt;
  // The quit dialog over it.
  std::uint8_t dialog_frame;
  // For the first line that has text, which is the second row inside the dialog; the blank row
  // above it takes dialog_text.
  std::uint8_t dialog_first;
  std::uint8_t dialog_text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PageCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
  *os << c.name;
}

class Pages : public testing::TitleTest, public ::testing::WithParamInterface<PageCase> {
 protected:
  // Every cell of one screen row from..to in one attribute.
  void expect_attr(int row, int from, int to, std::uint8_t attr) {
    // ASSERT leaves this helper at the first wrong cell, so a bad run is reported once and the
    // caller goes on to its next element.
    for (int x = from; x <= to; ++x) ASSERT_EQ(attr_at(x, row), attr) << x << "," << row;
  }
  // Columns count from 1 and both ends are included: "TM" at 74 covers 74 and 75. For an empty
  // text the end lies one before the start and the attribute loop does not run, which the blank
  // body and dialog lines rely on.
  void expect_text(int row, int at, const std::string& text, std::uint8_t attr) {
    EXPECT_EQ(row_text(row, at, at + static_cast<int>(text.size()) - 1), text) << "row " << row;
    expect_attr(row, at, at + static_cast<int>(text.size()) - 1, attr);
  }

  // Must run while the page waits, since it also checks the cursor and the prompt.
  void check_page(const PageCase& c) {
    const std::string rule(78, '\xDF');
    // One corner and 28 bars fill columns 1 to 29, so the caption starts at 30.
    expect_text(1, 1, "\xC9" + std::string(28, '\xCD'), c.frame);
    expect_text(1, 30, MSG_TITLE_CAPTION.str(), c.caption);
    expect_text(25, 1, "\xC8" + std::string(78, '\xCD') + "\xBC", c.frame);
    for (int row = 2; row <= 24; ++row) {
      expect_text(row, 1, "\xBA", c.frame);
      expect_text(row, 80, "\xBA", c.frame);
    }
    expect_text(2, 2, std::string(78, ' '), c.base);
    expect_text(3, 2, " \xC9" + std::string(74, '\xCD') + "\xBB ", c.base);
    const std::array<std::string, 5> box{MSG_TITLE_BOX_1.str(), MSG_TITLE_BOX_2.str(),
                                         MSG_TITLE_BOX_3.str(), MSG_TITLE_BOX_4.str(),
                                         MSG_TITLE_BOX_5.str()};
    for (int i = 0; i < 5; ++i) {
      expect_text(4 + i, 3, "\xBA", c.base);
      expect_text(4 + i, 78, "\xBA", c.base);
      // The first line is compared for 67 characters only, columns 7 to 73, because "TM" is
      // expected from column 74 on.
      expect_text(4 + i, 7, i == 0 ? box[0].substr(0, 67) : box[static_cast<std::size_t>(i)],
                  c.base);
    }
    expect_text(4, 74, "TM", c.base);
    // These 54 cells end at column 56, the version follows at 57, and the box's edge resumes at 76
    // to close at 78.
    expect_text(9, 3, "\xC8" + std::string(52, '\xCD') + "\xB9", c.base);
    expect_text(9, 57, MSG_VERSION_LABEL.str() + title::version_text.str() + " ", c.version);
    expect_text(9, 76, "\xCC\xCD\xBC", c.base);

    const std::array<std::string, 9> body{
        MSG_TITLE_TEXT_1.str(), MSG_TITLE_TEXT_2.str(), MSG_TITLE_TEXT_3.str(),
        MSG_TITLE_TEXT_4.str(), MSG_TITLE_TEXT_5.str(), "",
        MSG_TITLE_TEXT_6.str(), MSG_TITLE_TEXT_7.str(), ""};
    for (int i = 0; i < 9; ++i) {
      const std::string& line = body[static_cast<std::size_t>(i)];
      expect_text(11 + i, 2, line, c.body);
      // The rest of the row, up to column 79, keeps the base attribute: a line of 70 characters
      // leaves 8 blanks from column 72. No line may be longer than 78, as the unsigned subtraction
      // would wrap to a huge length.
      expect_text(11 + i, 2 + static_cast<int>(line.size()), std::string(78 - line.size(), ' '),
                  c.base);
    }
    const std::string note = MSG_TITLE_NOTE.str();
    expect_text(20, 28, note, c.note);
    expect_text(21, 2, rule, c.rule);
    expect_text(22, 2, MSG_TITLE_FOOT_1.str(), c.base);
    expect_text(23, 2, MSG_TITLE_FOOT_2.str(), c.base);
    expect_text(24, 2, MSG_TITLE_FOOT_3.str(), c.base);

    // The number doubles as the index into prompts(): 0 asks for Enter and 1 to 10 for F1 to F10,
    // the numbering the Challenges cases use too.
    const int asked = asked_challenge();
    ASSERT_EQ(asked, challenge) << "the prompt on the screen is the one asked";
    const std::string prompt = prompts()[static_cast<std::size_t>(asked)];
    expect_text(24, prompt_column(prompt), prompt, c.prompt);
    // The cursor position is one less than the row and column used by the text checks. A prompt of
    // 10 characters at column 30 ends at 39, so the cell after it is column 40 and where_x must
    // give 39.
    EXPECT_EQ(platform::where_y(), 23);
    EXPECT_EQ(platform::where_x(), prompt_column(prompt) - 1 + prompt.size());
    EXPECT_EQ(platform::cursor_shape(), 0x0607) << "the cursor shows while the page waits";
  }

  void check_dialog(const PageCase& c) {
    EXPECT_EQ(row_text(1, 1, 1), "\xDA") << "the page's frame is inactive under the dialog";
    EXPECT_EQ(attr_at(30, 1), c.frame) << "and its caption takes the frame attribute";
    // The dialog spans columns 22 to 59 and rows 15 to 21, which leaves 36 columns inside, from 23
    // to 58.
    expect_text(15, 22, "\xC9" + std::string(36, '\xCD') + "\xBB", c.dialog_frame);
    expect_text(21, 22, "\xC8" + std::string(36, '\xCD') + "\xBC", c.dialog_frame);
    const std::array<std::string, 5> lines{"", MSG_QUIT_1.str(), MSG_QUIT_2.str(), MSG_QUIT_3.str(),
                                           ""};
    for (int i = 0; i < 5; ++i) {
      const std::string& line = lines[static_cast<std::size_t>(i)];
      expect_text(16 + i, 22, "\xBA", c.dialog_frame);
      expect_text(16 + i, 23, line, i == 1 ? c.dialog_first : c.dialog_text);
      expect_text(16 + i, 23 + static_cast<int>(line.size()), std::string(36 - line.size(), ' '),
                  c.dialog_text);
      expect_text(16 + i, 59, "\xBA", c.dialog_frame);
    }
    EXPECT_EQ(platform::cursor_shape(), 0x0607) << "the cursor shows in the dialog";
  }
};

TEST_P(Pages, ShowEveryElementInItsPlaceAndColourAndLeaveTheScreenAsItWas) {
  const PageCase& c = GetParam();
  begin(testing::video(c.bios_mode, 25, c.start_attr));
  // Has to follow begin, which sets up the screen in the case's own mode. The attributes then
  // wanted are the same as those of the Mode7 case.
  if (c.force_mono_colours) platform::last_mode = 7;
  write_banner();
  // Taken after the banner and before show, so the comparison at the end covers real text that the
  // page had overlaid.
  const Cells before = screen_cells();
  const std::uint8_t x = platform::where_x();
  const std::uint8_t y = platform::where_y();

  // Three waits are scripted: the page gets Escape, the dialog gets "n", and the page gets the key
  // it asks for.
  on_each_wait([&](std::size_t n) {
    if (n == 0) {
      check_page(c);
      console->type("\x1B");
    } else if (n == 1) {
      check_dialog(c);
      console->type("n");
    } else {
      press_asked();
    }
  });
  EXPECT_EQ(show(), std::nullopt);

  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[2].cells, waits[0].cells) << "the page is back as it was after a no";
  EXPECT_EQ(screen_cells(), before);
  EXPECT_EQ(screen::window_stack, nullptr);
  // The two bytes are 24 and 79, the last row and column of an 80 by 25 screen counted from zero.
  EXPECT_EQ(platform::window_max, 0x184F);
  EXPECT_EQ(platform::where_x(), x);
  EXPECT_EQ(platform::where_y(), y);
  EXPECT_EQ(platform::cursor_shape(), 0x0607);
  // The wanted value is 0x07 even in the case that starts with 0x30.
  EXPECT_EQ(platform::text_attr, 0x07);
  EXPECT_FALSE(console->in_full_screen);
  EXPECT_FALSE(title::quit_requested);
}

// Mode2 differs from Mode3 only in the dialog's text, which loses its background: 0x1F becomes
// 0x0F and 0x1E becomes 0x0E.
INSTANTIATE_TEST_SUITE_P(Title, Pages,
                         ::testing::Values(PageCase{"Mode3", 3, false, 0x07, 0x6E, 0x60, 0x1F, 0x1E,
                                                    0x17, 0x14, 0x1E, 0x0F, 0x1F, 0x1F, 0x1E},
                                           PageCase{"Mode3OnCyan", 3, false, 0x30, 0x6E, 0x60, 0x1F,
                                                    0x1E, 0x17, 0x14, 0x1E, 0x3F, 0x1F, 0x1F, 0x1E},
                                           PageCase{"Mode2", 2, false, 0x07, 0x6E, 0x60, 0x1F, 0x1E,
                                                    0x17, 0x14, 0x1E, 0x0F, 0x1F, 0x0F, 0x0E},
                                           PageCase{"Mode7", 7, false, 0x07, 0x0F, 0x0F, 0x0F, 0x07,
                                                    0x07, 0x07, 0x07, 0x0F, 0x0F, 0x0F, 0x07},
                                           PageCase{"MonochromeForcedOnColour", 3, true, 0x07, 0x0F,
                                                    0x0F, 0x0F, 0x07, 0x07, 0x07, 0x07, 0x0F, 0x0F,
                                                    0x0F, 0x07}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key in a script: the challenge's own, or a fixed one.
struct Key {
  // Zero marks an extended key, told apart by scan; any other value is typed as a single
  // character.
  std::uint8_t code;
  std::uint8_t scan;  // for code 0
};
constexpr Key enter{13, 0};
constexpr Key escape{27, 0};
constexpr Key letter{'a', 0};
constexpr Key space{' ', 0};
// Holds for F1 to F10 only, scan codes 59 to 68. F11 and F12 are 133 and 134 and go through
// extended().
constexpr Key f(int n) {
  return {0, static_cast<std::uint8_t>(58 + n)};
}
constexpr Key extended(std::uint8_t scan) {
  return {0, scan};
}

// The keys that a terminal's bytes make, the terminal falling silent after them.
std::vector<Key> from_terminal(std::string_view sent,
                               platform::Typing typing = platform::Typing::utf8) {
  std::vector<Key> keys;
  reflow::Bytes rest = reflow::bytes_of(sent);
  while (!rest.empty()) {
    const platform::DecodeResult r =
        platform::decode_key(rest, platform::escape_timeout_ms, typing);
    if (r.kind == platform::Decoded::key) keys.push_back({r.key.code, r.key.scan});
    rest = rest.subspan(r.consumed);
  }
  return keys;
}

struct ChallengeCase {
  const char* name;
  int challenge;
  std::vector<Key> keys;  // all typed at the first wait; the last one must match
  bool click_enabled;
  // The number of wrong keys before the matching one, or 0 when clicks are off.
  std::size_t clicks;
};
void PrintTo(const ChallengeCase& c, std::ostream* os) {
  *os << c.name;
}

class Challenges : public testing::TitleTest,
                   public ::testing::WithParamInterface<ChallengeCase> {};

TEST_P(Challenges, OnlyTheAskedKeyEndsTheWaitAndWrongOnesClick) {
  const ChallengeCase& c = GetParam();
  testing::Settings settings;
  // The seed decides which key the page asks for; the assertion in the callback confirms it before
  // anything is typed.
  settings.seed = seed_for(c.challenge);
  begin(settings);
  screen::click_enabled = c.click_enabled;
  on_each_wait([&](std::size_t n) {
    if (n != 0) return;
    ASSERT_EQ(asked_challenge(), c.challenge);
    // Typed during the wait and not before show, because keys waiting when the page appears are
    // dropped.
    for (const Key& key : c.keys) {
      if (key.code == 0) {
        console->press_extended(key.scan);
      } else {
        console->type(std::string(1, static_cast<char>(key.code)));
      }
    }
  });
  EXPECT_EQ(show(), std::nullopt);
  EXPECT_EQ(waits.size(), 1u) << "every key was read and the last one matched";

  // A click is two entries, a tone of 1000 Hz and then 0. If an earlier key matched by mistake
  // there would still be one wait, so with clicks on it is this count that catches it.
  ASSERT_EQ(console->tones.size(), 2 * c.clicks);
  for (std::size_t i = 0; i < c.clicks; ++i) {
    EXPECT_EQ(console->tones[2 * i].hz, 1000);
    EXPECT_EQ(console->tones[2 * i + 1].hz, 0);
  }
}

// Matching uses 100 plus the scan code as key code, so F6 is 100 + 64 = 164 and F1 is 159. In the
// terminal cases the clicks count keys, not bytes. The literals are split after \x1b where "a" or
// "1" follows, since either would be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Title, Challenges,
    ::testing::Values(
        ChallengeCase{"F5", 5, {f(1), f(6), enter, letter, f(5)}, true, 4},
        ChallengeCase{"Enter",
                      0,
                      {f(1), f(2), f(3), f(4), f(5), f(6), f(7), f(8), f(9), f(10), enter},
                      true,
                      10},
        ChallengeCase{"F10AmongArrowsF11F12",
                      10,
                      {extended(72), extended(80), extended(133), extended(134), space, f(10)},
                      true,
                      5},
        ChallengeCase{"F1", 1, {f(2), f(1)}, true, 1},
        ChallengeCase{"ClicksOff", 5, {f(1), letter, enter, f(5)}, false, 0},
        // 100 + 169 kept in 8 bits is 13: the key code of Enter.
        ChallengeCase{"KeyCodeKeepsEightBits", 0, {extended(169)}, true, 0},
        // The second byte of a-umlaut in UTF-8 is 164, F6's key code; Shift, Ctrl and
        // Alt with F6 in the forms of xterm, rxvt and an ESC before the key.
        ChallengeCase{"F6AgainstWhatTerminalsSendForOtherKeys", 6,
                      from_terminal("ä\x1b[17;2~\x1b[29~\x1b[17;5~\x1b[17^\x1b[17;3~"
                                    "\x1b\x1b[17~€\x1b[17~"),
                      true, 8},
        ChallengeCase{"F10AgainstEGrave", 10, from_terminal("è\x1b[21;2~\x1b[34~\x1b[21~"), true,
                      3},
        ChallengeCase{"EnterAgainstCtrlJ", 0, from_terminal("\n\r"), true, 1},
        ChallengeCase{"EnterByTheKeypadsEnter", 0, from_terminal("\x1bOM"), true, 0},
        // Alt with a letter, a digit or Enter, and Shift-Tab are wrong keys like any other.
        ChallengeCase{"EnterAgainstAltKeysAndShiftTab", 0,
                      from_terminal("\x1b"
                                    "a\x1b\r\x1b"
                                    "1\x1b[Z\r"),
                      true, 4},
        // In a locale of single bytes, a-ring in UTF-8 (C3 A5) is one key, not 165 (F7).
        ChallengeCase{"F7AgainstARingInSingleBytes", 7,
                      from_terminal("å\x1b[18~", platform::Typing::single_bytes), true, 1},
        // As on the PC, the character of code 159 gives F1's key code.
        ChallengeCase{"F1ByTheCharacterOfItsCode", 1, from_terminal("ƒ"), true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuitCase {
  const char* name;
  std::vector<Key> after_escape;  // the dialog's answer, then the page again
  bool quits;
};
void PrintTo(const QuitCase& c, std::ostream* os) {
  *os << c.name;
}

class Quitting : public testing::TitleTest, public ::testing::WithParamInterface<QuitCase> {};

TEST_P(Quitting, EscapeAsksAndOnlyASecondEscapeEndsTheProgram) {
  const QuitCase& c = GetParam();
  begin(testing::video(3, 25, 0x30));
  // Clicks are on so that silence proves something: if part of an answer were left unread, the
  // page would take it as a wrong key and click.
  screen::click_enabled = true;
  write_banner();
  const Cells before = screen_cells();

  // Each script key at its own wait; a plain key answers the dialog, the page waits again.
  std::vector<Key> script{escape};
  script.insert(script.end(), c.after_escape.begin(), c.after_escape.end());
  on_each_wait([&](std::size_t n) {
    // With the script used up the page is waiting again, and the asked key ends it without
    // quitting.
    if (n >= script.size()) {
      press_asked();
      return;
    }
    const Key key = script[n];
    if (key.code == 0) {
      console->press_extended(key.scan);
    } else {
      console->type(std::string(1, static_cast<char>(key.code)));
    }
  });
  const std::optional<int> code = show();

  EXPECT_TRUE(console->tones.empty()) << "neither escape nor the dialog's answer clicks";
  EXPECT_EQ(screen::window_stack, nullptr);
  EXPECT_EQ(screen_cells(), before);
  EXPECT_EQ(platform::cursor_shape(), 0x0607);
  EXPECT_EQ(platform::text_attr, 0x07);
  EXPECT_FALSE(console->in_full_screen);
  EXPECT_EQ(title::quit_requested, c.quits);
  if (c.quits) {
    EXPECT_EQ(code, 0);
    // The last Escape answers the dialog and ends show, so no further wait follows. In the other
    // cases the page waits once more, hence the extra one below.
    EXPECT_EQ(waits.size(), script.size());
    return;
  }
  EXPECT_EQ(code, std::nullopt);
  ASSERT_EQ(waits.size(), script.size() + 1);
  const testing::Wait& again = waits.back();
  EXPECT_EQ(again.cells, waits[0].cells) << "the same page and the same prompt";
  EXPECT_EQ(again.cursor_shape, platform::hidden_cursor) << "the closed dialog hid it";
}

// NoThenEscapeTwice goes page, dialog, page, dialog: the first Escape was spent by the "no", so
// quitting takes two new ones.
INSTANTIATE_TEST_SUITE_P(
    Title, Quitting,
    ::testing::Values(QuitCase{"No", {letter}, false}, QuitCase{"Enter", {enter}, false},
                      QuitCase{"Space", {space}, false},
                      QuitCase{"FunctionKeyIsOneAnswer", {f(1)}, false},
                      QuitCase{"TypedLetterIsOneAnswer", from_terminal("ä"), false},
                      QuitCase{"AltLetterIsAnAnswer", from_terminal("\x1bx"), false},
                      QuitCase{"AltEnterIsAnAnswer", from_terminal("\x1b\r"), false},
                      QuitCase{"ShiftTabIsAnAnswer", from_terminal("\x1b[Z"), false},
                      QuitCase{"KeypadEnterIsAnAnswer", from_terminal("\x1bOM"), false},
                      QuitCase{"Escape", {escape}, true},
                      QuitCase{"NoThenEscapeTwice", {letter, escape, escape}, true}),
    [](const auto& info) { return std::string(info.param.name); });

using TypeAhead = testing::TitleTest;

// Keys typed on a terminal before the page, or the dialog, is on the screen are dropped
// once it is shown; the wait then reads only keys typed after it.
TEST_F(TypeAhead, IsDroppedOnceThePageAndOnceTheDialogIsShown) {
  begin(testing::video(3));
  on_each_wait([&](std::size_t n) {
    if (n == 0) {
      console->type("\x1b");
    } else if (n == 1) {
      console->type("x");
    } else {
      press_asked();
    }
  });
  EXPECT_EQ(show(), std::nullopt);
  // Two drops for three waits: returning to the page after the dialog's answer does not drop keys
  // again.
  ASSERT_EQ(console->discards.size(), 2u);
  EXPECT_GT(console->discards[0], 0) << "the page was shown first";
  EXPECT_GT(console->discards[1], console->discards[0]) << "then the dialog";
}

}  // namespace
}  // namespace rewrap::title
