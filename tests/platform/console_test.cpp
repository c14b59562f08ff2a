#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "support/console_fixture.hpp"
#include "support/device_log.hpp"

namespace rewrap::platform {
namespace {

using reflow::Bytes;
using reflow::bytes_of;

using Console = testing::ConsoleTest;

TEST_F(Console, StartsLikeAShellThatHasScrolled) {
  EXPECT_EQ(last_mode, 3);
  EXPECT_EQ(text_attr, 0x07);
  EXPECT_EQ(window_min, 0x0000);
  // The high byte is the row and the low byte the column, both counted from 0: 18h is row 24 and
  // 4Fh is column 79, the last cell of an 80 by 25 screen.
  EXPECT_EQ(window_max, 0x184F);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 25);
  EXPECT_TRUE(break_check);
  EXPECT_FALSE(snow_check);
  EXPECT_EQ(cursor_shape(), 0x0607);
}

TEST_F(Console, StartUpAttributeLosesItsBlinkBitAndOddModesBecomeThree) {
  TestConsole::Settings settings;
  settings.video.bios_mode = 4;
  settings.video.attr_under_cursor = 0x9E;
  start(settings);
  EXPECT_EQ(last_mode, 3);
  // 9Eh without its top bit, 80h, is 1Eh.
  EXPECT_EQ(text_attr, 0x1E);
}

TEST_F(Console, SetWindowRefusesRectanglesOutsideTheScreen) {
  set_window(10, 5, 20, 8);
  // Corner (10, 5) is stored from 0 as row 4, column 9, and (20, 8) as row 7, column 19, which is
  // 13h.
  EXPECT_EQ(window_min, 0x0409);
  EXPECT_EQ(window_max, 0x0713);
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 1);
  // In turn: a column 0, a right edge left of the left one, a column past 80, a row past 25, and a
  // bottom above the top. A refused call must leave the earlier window as it was.
  for (auto [x1, y1, x2, y2] : {std::array<int, 4>{0, 1, 5, 5},
                                {5, 1, 4, 5},
                                {1, 1, 81, 5},
                                {1, 1, 80, 26},
                                {1, 3, 80, 2}}) {
    set_window(static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(y1),
               static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y2));
    EXPECT_EQ(window_min, 0x0409) << x1 << "," << y1 << "," << x2 << "," << y2;
    EXPECT_EQ(window_max, 0x0713);
  }
}

TEST_F(Console, GotoOutsideTheWindowIsIgnored) {
  set_window(10, 5, 20, 8);
  goto_xy(3, 2);
  // Coordinates count from 1 within the window, which is 11 columns by 4 rows, so 12 and 5 are
  // each one too far.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {12, 1}, {1, 5}}) {
    goto_xy(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
    EXPECT_EQ(where_x(), 3);
    EXPECT_EQ(where_y(), 2);
  }
  goto_xy(11, 4);
  EXPECT_EQ(where_x(), 11);
  EXPECT_EQ(where_y(), 4);
}

TEST_F(Console, ColourFormulas) {
  text_attr = 0x1E;
  set_foreground(4);
  EXPECT_EQ(text_attr, 0x14);
  set_foreground(0x8C);
  // The background nibble stays 1 and the low nibble becomes Ch; bit 7 of the colour sets the
  // blink bit, giving 9Ch.
  EXPECT_EQ(text_attr, 0x9C);
  set_foreground(20);
  // A colour above 15 blinks too: 20 is 14h, so the low nibble is 4 and 80h is added to the
  // background 10h.
  EXPECT_EQ(text_attr, 0x94);
  set_background(6);
  // The background replaces bits 4 to 6 and keeps blink and foreground: 84h is left of 94h, and 6
  // adds 60h.
  EXPECT_EQ(text_attr, 0xE4);
  set_background(9);  // only the low three bits count
  EXPECT_EQ(text_attr, 0x94);
}

TEST_F(Console, WritesWrapAtTheRightEdgeAndScrollAtTheBottom) {
  set_window(1, 1, 10, 3);
  text_attr = 0x1F;
  // Ten characters fill the first row and the other three go to the second, which leaves the
  // cursor in column 4.
  write_text("abcdefghijKLM");
  EXPECT_EQ(row_text(1, 1, 10), "abcdefghij");
  EXPECT_EQ(row_text(2, 1, 10), "KLM       ");
  EXPECT_EQ(where_x(), 4);
  write_line();
  write_text("row3");
  write_line();  // scrolls the window, not the screen
  EXPECT_EQ(row_text(1, 1, 10), "KLM       ");
  EXPECT_EQ(row_text(2, 1, 10), "row3      ");
  EXPECT_EQ(row_text(3, 1, 10), "          ");
  // The row that scrolls in takes the current attribute, not the one the screen had before.
  EXPECT_EQ(attr_at(1, 3), 0x1F);
  EXPECT_EQ(where_y(), 3);
  EXPECT_EQ(attr_at(11, 1), 0x07);  // outside the window untouched
}

TEST_F(Console, ExactlyFullRowWrapsAtOnce) {
  set_window(1, 1, 4, 2);
  write_text("abcd");
  // The cursor moves on as soon as the last cell is filled, without waiting for another character.
  EXPECT_EQ(where_x(), 1);
  EXPECT_EQ(where_y(), 2);
}

// The spinner's straight path must leave what goto_xy and write_char leave: the cells,
// the cursor and every device call, at the window's right edge and outside it too.
TEST_F(Console, WriteCharAtDoesWhatGotoAndWriteCharDo) {
  struct Case {
    std::uint8_t window_x1, window_x2, x;
  };
  // The first window is 80 columns wide, the second 21. The columns tried lie inside, on the right
  // edge (80 and 21) and outside (0, 81 and 22); on the bottom row a character at the right edge
  // also scrolls the window.
  const Case cases[] = {{1, 80, 15}, {1, 80, 1},  {1, 80, 79},  {1, 80, 80}, {1, 80, 0},
                        {1, 80, 81}, {10, 30, 5}, {10, 30, 21}, {10, 30, 22}};
  for (const bool ctrl_break : {false, true}) {
    for (const Case& c : cases) {
      // Runs the same scene from a new start by either path and returns all that can be compared
      // as one string: device calls, the last two rows, the cursor and one attribute.
      const auto run = [&](bool straight) {
        start(platform::TestConsole::Settings{});
        testing::DeviceLog log(*console);
        use_device(log);
        set_window(c.window_x1, 20, c.window_x2, 25);
        // Row 6 of a window that starts at row 20 is screen row 25, the bottom.
        goto_xy(1, 6);
        write_text(std::string_view("Rewrapping..."));
        set_foreground(14);
        // Pressed after the text is out, so that the call under test is the first to meet the
        // break.
        if (ctrl_break) console->press_break();
        try {
          if (straight) {
            write_char_at(c.x, 179);
          } else {
            goto_xy(c.x, where_y());
            write_char(179);
          }
        } catch (const Halted& halted) {
          log.log += "halted " + std::to_string(halted.code) + "\n";
        }
        // The log lives only until this lambda returns, so the console must be the device again
        // before that.
        use_device(*console);
        // "Rewrapping..." has 13 characters, so this attribute belongs to the cell right after it.
        return log.log + row_text(24) + row_text(25) + "\n" + std::to_string(where_x()) + "," +
               std::to_string(where_y()) + " " + std::to_string(attr_at(c.window_x1 + 13, 25));
      };
      EXPECT_EQ(run(true), run(false)) << "window " << int{c.window_x1} << "-" << int{c.window_x2}
                                       << ", x " << int{c.x} << (ctrl_break ? ", Ctrl-Break" : "");
    }
  }
}

TEST_F(Console, ClearWindowFillsInTheCurrentAttribute) {
  set_window(3, 3, 5, 4);
  text_attr = 0x4E;
  clear_window();
  EXPECT_EQ(row_text(3, 3, 5), "   ");
  EXPECT_EQ(attr_at(3, 3), 0x4E);
  EXPECT_EQ(attr_at(5, 4), 0x4E);
  // Column 6 lies just right of the window and column 2 just left of it; both keep the start-up
  // attribute.
  EXPECT_EQ(attr_at(6, 4), 0x07);
  EXPECT_EQ(attr_at(2, 3), 0x07);
}

TEST_F(Console, WriteNumberHasNoPadding) {
  goto_xy(1, 25);
  write_number(0);
  write_char(' ');
  write_number(-42);
  write_char(' ');
  // The value does not fit in 32 bits, so the number has to be taken as a wider type.
  write_number(3000000000LL);
  EXPECT_EQ(row_text(25, 1, 16), "0 -42 3000000000");
}

TEST_F(Console, LineOutputFollowsTheModel) {
  write_text("Working: ");
  const auto column = where_x();
  write_char('\\');
  goto_xy(column, where_y());
  write_text("Done");
  write_line();
  write_char(' ');
  write_line();
  // Moving the cursor up takes nothing back: the empty last line stays in the model.
  goto_xy(where_x(), static_cast<std::uint8_t>(where_y() - 1));
  EXPECT_EQ(console->lines(), (std::vector<std::string>{"Working: Done", " ", ""}));
}

TEST_F(Console, ExtendedKeysComeAsZeroThenTheScanCode) {
  console->press_extended(63);
  console->type("a");
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 63);
  EXPECT_EQ(read_key(), 'a');
}

// With no key waiting and none to come, read_key must halt with code 255 instead of waiting for
// ever.
TEST_F(Console, NoKeyCanComeEndsTheProgram) {
  try {
    read_key();
    FAIL() << "read_key returned";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 255);
  }
}

TEST_F(Console, CtrlBreakEndsTheProgramOnlyWhileCheckingIsOn) {
  console->press_break();
  break_check = false;
  write_text("x");  // ends nothing, and the break is gone
  break_check = true;
  write_text("y");
  console->press_break();
  try {
    write_text("z");
    FAIL() << "write returned";
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 255);
  }
  // The break shows as ^C and ends the line; the z is not written, because the break is met before
  // the text goes out.
  EXPECT_EQ(console->lines(), (std::vector<std::string>{"xy^C", ""}));
}

TEST_F(Console, SoundBelowNineteenHertzIsIgnored) {
  sound_on(18);
  sound_on(19);
  sound_off();
  ASSERT_EQ(console->tones.size(), 2u);
  EXPECT_EQ(console->tones[0].hz, 19);
  EXPECT_EQ(console->tones[1].hz, 0);
}

TEST_F(Console, TextModesAndTheirVideoMemory) {
  set_text_mode(9);
  EXPECT_EQ(last_mode, 3);
  set_text_mode(0x101);
  EXPECT_EQ(last_mode, 0x101);
  EXPECT_EQ(bios_columns(), 40);
  EXPECT_EQ(screen_rows(), 50);
  // Mode 101h has 40 columns and 50 rows, so the last cell is row 49 (31h), column 39 (27h).
  EXPECT_EQ(window_max, 0x3127);
  set_text_mode(7);
  EXPECT_EQ(video_segment(), mono_segment);
  write_char('M');
  EXPECT_EQ(video_memory(mono_segment)[0], 'M');
  EXPECT_EQ(video_memory(colour_segment)[0], ' ');
  EXPECT_EQ(text_attr, 0x07);
}

TEST_F(Console, RuntimeErrorReportsOnALineOfItsOwn) {
  write_text("Working ");
  try {
    runtime_error(101, "write_line");
  } catch (const Halted& h) {
    EXPECT_EQ(h.code, 101);
  }
  // The cursor stood behind unfinished text, so the report first ends that line.
  EXPECT_EQ(console->lines(),
            (std::vector<std::string>{"Working ", "Runtime error 101 at write_line.", ""}));
}

// Counts the calls of the function below. It outlives a test, so a test that reads it sets it to 0
// first.
int give_backs;
std::string give_back_to_the_backup() {
  ++give_backs;
  return "notes.bak";
}
void write_note() {
  write_text("note");
  write_line();
}

// What the work on a folder registered is given back once, before the report; where the
// original stayed is said after the run's note.
TEST_F(Console, RuntimeErrorGivesBackWhatIsRegisteredOnce) {
  give_backs = 0;
  failure_path.give_back = give_back_to_the_backup;
  failure_path.note = write_note;
  for (int failure = 0; failure < 2; ++failure) {
    try {
      runtime_error(5, "rename_file");
      FAIL() << "runtime_error returned";
    } catch (const Halted& h) {
      EXPECT_EQ(h.code, 5);
    }
  }
  EXPECT_EQ(give_backs, 1);
  EXPECT_EQ(console->lines(), (std::vector<std::string>{"Runtime error 5 at rename_file.", "note",
                                                        "The original is in notes.bak",
                                                        "Runtime error 5 at rename_file.", ""}));
}

TEST_F(Console, ARunThatIsDoneGivesNothingBack) {
  give_backs = 0;
  failure_path.give_back = give_back_to_the_backup;
  failure_path.give_back = nullptr;
  try {
    runtime_error(101, "write_line");
  } catch (const Halted&) {
  }
  EXPECT_EQ(give_backs, 0);
  EXPECT_EQ(console->lines(), (std::vector<std::string>{"Runtime error 101 at write_line.", ""}));
}

// ---- file names ----

struct NameCase {
  const char* name;
  // A view into a literal, as are the cells, so the bytes can be compared without copies.
  std::string_view file;
  bool unicode;
  std::vector<std::string_view> cells;  // the bytes of each cell
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class Names : public testing::ConsoleTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(Names, TakeOneCellForEachCharacterTheTerminalShowsAndOneForEachOtherByte) {
  const NameCase& c = GetParam();
  TestConsole::Settings settings;
  settings.unicode = c.unicode;
  start(settings);
  std::vector<std::string_view> cells;
  // The cells are pieces of the name itself, in order.
  for (const Bytes cell : name_cells(bytes_of(c.file)))
    cells.emplace_back(reinterpret_cast<const char*>(cell.data()), cell.size());
  EXPECT_EQ(cells, c.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Console, Names,
    ::testing::Values(
        NameCase{"Ascii", "a.txt", true, {"a", ".", "t", "x", "t"}},
        NameCase{"Utf8", "\xc3\xa9\xd0\xb6", true, {"\xc3\xa9", "\xd0\xb6"}},
        NameCase{"Utf8WithoutUnicodeIsBytes", "\xc3\xa9", false, {"\xc3", "\xa9"}},
        NameCase{"ControlBytes", "\x1b[\x9b", true, {"\x1b", "[", "\x9b"}},
        NameCase{"BrokenUtf8", "\xc3(\xe2\x82", true, {"\xc3", "(", "\xe2", "\x82"}},
        NameCase{"C1Control", "\xc2\x85", true, {"\xc2", "\x85"}},
        NameCase{"BidiOverride", "\xe2\x80\xae", true, {"\xe2", "\x80", "\xae"}},
        NameCase{"CombiningMark", "e\xcc\x81", true, {"e", "\xcc", "\x81"}},
        NameCase{"WideCharacter", "\xe6\x97\xa5.", true, {"\xe6\x97\xa5", "", "."}},
        NameCase{"WideWithoutUnicodeIsBytes", "\xe6\x97\xa5", false, {"\xe6", "\x97", "\xa5"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A name as shown: composed where the terminal shows Unicode and the name is valid
// UTF-8; every other name keeps its bytes.
TEST_F(Console, ANameIsShownComposedWhereTheTerminalShowsUnicode) {
  const struct {
    const char* name;
    bool unicode;
    std::string shown;
  } cases[] = {
      {"cafe\xcc\x81.txt", true, "caf\xc3\xa9.txt"},  // e and U+0301
      {"A\xcc\x8a\xe1\x84\x80\xe1\x85\xa1", true,
       "\xc3\x85\xea\xb0\x80"},                                // Å, and a Hangul syllable
      {"q\xcc\x83", true, "q\xcc\x83"},                        // no composed form
      {"caf\xc3\xa9.txt", true, "caf\xc3\xa9.txt"},            // composed already
      {"cafe\xcc\x81\xff.txt", true, "cafe\xcc\x81\xff.txt"},  // not UTF-8: its bytes
      {"cafe\xcc\x81.txt", false, "cafe\xcc\x81.txt"},         // a single-byte terminal
  };
  for (const auto& c : cases) {
    TestConsole::Settings settings;
    settings.unicode = c.unicode;
    start(settings);
    EXPECT_EQ(shown_name(bytes_of(c.name)), c.shown) << c.name;
    // The summary and the page write it as shown.
    write_name(bytes_of(c.name));
    const std::string written = console->text();
    start(settings);
    write_name(bytes_of(c.shown));
    EXPECT_EQ(written, console->text()) << c.name;
  }
}

// A character the PC lacks lives in a cell of byte 0; it goes with its cell when the
// window scrolls, and a window closed over it gives it back with its cell.
TEST_F(Console, ACharacterThePcLacksGoesWithItsCell) {
  TestConsole::Settings settings;
  settings.unicode = true;
  start(settings);
  write_name(bytes_of("\xd0\xb6\xc3\xa9"));
  EXPECT_EQ(console->text(), "\xd0\xb6\x82");
  // The byte 0 says that the cell's character is kept elsewhere, as the PC has no code for it.
  EXPECT_EQ(cell_char(0, 24), 0);
  EXPECT_EQ(cell_char(1, 24), 0x82);  // é has its PC code
  write_line();
  present();
  // Indexes the last view by row and column, assuming 80 columns.
  const auto shown = [&](int x, int y) { return console->last_view.characters[y * 80 + x]; };
  set_full_screen(true);
  EXPECT_EQ(shown(0, 23), U'\u0436') << "scrolled up with its cell";
  EXPECT_EQ(cell_char(0, 24), ' ');
  // A window's cells given back, as the window stack does it, bring the character back.
  std::uint8_t saved[2];
  std::copy_n(cell_address(0, 23), 2, saved);
  goto_xy(1, 24);
  write_text("x");
  std::copy_n(saved, 2, cell_address(0, 23));
  present();
  EXPECT_EQ(shown(0, 23), U'\u0436');
  EXPECT_EQ(cell_char(0, 23), 0);
  set_full_screen(false);
}

// A character two columns wide takes two cells, the second marked as its right half,
// and never stands split at the window's right edge.
TEST_F(Console, AWideCharacterTakesTwoCellsAndIsNotSplitAtTheEdge) {
  TestConsole::Settings settings;
  settings.unicode = true;
  start(settings);
  write_name(bytes_of("\xe6\x97\xa5\xe6\x9c\xac.txt"));
  EXPECT_EQ(console->text(), "\xe6\x97\xa5\xe6\x9c\xac.txt");
  EXPECT_EQ(where_x(), 9);
  set_full_screen(true);
  present();
  const auto shown = [&](int x, int y) { return console->last_view.characters[y * 80 + x]; };
  EXPECT_EQ(shown(0, 24), U'\u65e5' | wide_character);
  EXPECT_EQ(shown(1, 24), wide_tail);
  EXPECT_EQ(shown(2, 24), U'\u672c' | wide_character);
  EXPECT_EQ(shown(3, 24), wide_tail);
  EXPECT_EQ(cell_char(4, 24), '.');
  goto_xy(80, 10);
  write_name(bytes_of("\xe6\x97\xa5"));
  present();
  EXPECT_EQ(shown(0, 10), U'\u65e5' | wide_character) << "on the next row, whole";
  EXPECT_EQ(shown(1, 10), wide_tail);
  set_full_screen(false);
}

TEST_F(Console, TheEllipsisIsOneCellOnlyWhereTheTerminalShowsUnicode) {
  for (const bool unicode : {true, false}) {
    TestConsole::Settings settings;
    settings.unicode = unicode;
    start(settings);
    write_ellipsis();
    // The cursor starts in column 1 and ends in column 2 with the single character, or in column 4
    // with three dots.
    EXPECT_EQ(where_x(), 1 + ellipsis_cells());
    EXPECT_EQ(console->text(), unicode ? "\xe2\x80\xa6" : "...");
  }
}

}  // namespace
}  // namespace rewrap::platform
