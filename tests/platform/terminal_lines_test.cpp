// Line output, every byte as a glyph, and output that is no terminal.

#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

using reflow::Bytes;
using reflow::bytes_of;

// ---- line output ----

struct ColourCase {
  std::uint8_t attr;
  int fg;  // -1: the terminal's own
  int bg;
  bool blink;
  bool bold = false;
};

// Terminal is already a Test, so the parameter comes from WithParamInterface; TestWithParam would
// bring in a second Test base.
class LineColours : public Terminal, public ::testing::WithParamInterface<ColourCase> {};

// Line output leaves a black background to the terminal, -1, where the full screen sends black
// itself. On it, white and bright white become the user's foreground, the latter in bold; other
// colours are sent. So 0x0A gives 10 on -1, while 0x17, white on blue, keeps 7 on 4.
TEST_P(LineColours, LinesUseTheUsersOwnColoursForStartUpTextAndBlack) {
  const ColourCase& c = GetParam();
  make();
  device->line_text(bytes_of("X"), c.attr);
  VtModel vt(80, 25);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.cell(0, 0).ch, U'X');
  EXPECT_EQ(vt.cell(0, 0).fg, c.fg);
  EXPECT_EQ(vt.cell(0, 0).bg, c.bg);
  EXPECT_EQ(vt.cell(0, 0).blink, c.blink);
  EXPECT_EQ(vt.cell(0, 0).bold, c.bold);
  EXPECT_FALSE(vt.cell(0, 0).reverse);
}

// White and bright white on the start-up background are the user's own foreground,
// so that the banner reads in a light theme too.
INSTANTIATE_TEST_SUITE_P(Attributes, LineColours,
                         ::testing::Values(ColourCase{0x07, -1, -1, false},  // start-up
                                           ColourCase{0x87, -1, -1, true},
                                           ColourCase{0x0F, -1, -1, false, true},  // banner
                                           ColourCase{0x8F, -1, -1, true, true},
                                           ColourCase{0x0A, 10, -1, false},  // summary green
                                           ColourCase{0x08, 8, -1, false},
                                           ColourCase{0x00, 0, -1, false},
                                           ColourCase{0x1E, 11, 4, false},  // yellow on blue
                                           ColourCase{0x4F, 15, 1, false},  // white on red
                                           ColourCase{0x17, 7, 4, false},
                                           ColourCase{0x70, 0, 7, false},
                                           ColourCase{0x9C, 9, 4, true}));

// Without colours (NO_COLOR) a cell keeps only what a monochrome display shows.
struct MonoCase {
  std::uint8_t attr;
  bool bold;
  bool reverse;
};

// The cases pin two rules: a bright foreground gives bold, and a background other than black gives
// reverse. 0x1E, yellow on blue, is therefore both, and 0x00 is neither, just like 0x07.
class NoColour : public Terminal, public ::testing::WithParamInterface<MonoCase> {};

TEST_P(NoColour, LinesAndPageAreBoldAndReverseOnly) {
  const MonoCase& c = GetParam();
  TerminalOptions options = base_options(true);
  options.colour = false;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("X"), c.attr);
  device->line_end();
  VtModel lines(80, 25);
  // Takes the line output away, so that the second model below sees only the bytes of the full
  // screen.
  lines.feed(written());
  Screen screen;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) screen.set(x, y, 'P', c.attr);
  device->enter_full_screen();
  device->present(screen.view());
  VtModel page(80, 25);
  page.feed(written());
  for (const VtModel* vt : {&lines, &page}) {
    expect_clean(*vt);
    const testing::VtCell& cell = vt->cell(0, 0);
    EXPECT_EQ(cell.fg, -1);
    EXPECT_EQ(cell.bg, -1);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
  EXPECT_EQ(page.cell(79, 24).reverse, c.reverse);
}

INSTANTIATE_TEST_SUITE_P(Attributes, NoColour,
                         ::testing::Values(MonoCase{0x07, false, false},
                                           MonoCase{0x0F, true, false}, MonoCase{0x70, false, true},
                                           MonoCase{0x7F, true, true}, MonoCase{0x1E, true, true},
                                           MonoCase{0x00, false, false}));

// A character of a name that the PC lacks goes out as itself in a UTF-8 locale, on a
// terminal and in plain output, and as "?" in another; blanks after it are no end.
TEST_F(Terminal, ACharacterThePcLacksIsWrittenAsItself) {
  // Each round makes a new device and a new model, so the letter lands in column 0 and the
  // character in column 1.
  for (const bool tty : {true, false}) {
    for (const bool utf8 : {true, false}) {
      make(tty, utf8);
      device->line_text(bytes_of("a"), 0x07);
      device->line_character(U'\u0436', 0x07);
      device->line_end();
      VtModel vt(80, 25, !utf8);
      vt.feed(written());
      expect_clean(vt);
      EXPECT_EQ(vt.cell(1, 0).ch, utf8 ? U'\u0436' : U'?') << tty << utf8;
    }
  }
}

TEST_F(Terminal, StyleIsSentOnlyWhenTheAttributeChanges) {
  make();
  device->line_text(bytes_of("a"), 0x0F);
  device->line_text(bytes_of("b"), 0x0F);
  device->line_text(bytes_of("c"), 0x07);
  device->line_text(bytes_of("d"), 0x07);
  const std::string out = written();
  std::size_t styles = 0;
  // Each style sent here opens with ESC [ 0 ; so counting that counts the styles. Four texts need
  // two: one before a, none for b, one before c, none for d.
  for (std::size_t at = out.find("\x1b[0;"); at != std::string::npos;
       at = out.find("\x1b[0;", at + 1))
    ++styles;
  EXPECT_EQ(styles, 2u) << out;
}

TEST_F(Terminal, ColouredBackgroundDoesNotBleedIntoTheNextLine) {
  make();
  // Three rows put the text on the last one after two line ends, so the third line end scrolls it
  // up to row 1. Many terminals fill the row that scrolls in with the current background, so the
  // red must be switched off before the line feed.
  VtModel vt(80, 3);
  device->line_end();
  device->line_end();
  device->line_text(bytes_of("Error"), 0x4F);
  device->line_end();  // scrolls the terminal
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.scrolls, 1);
  EXPECT_EQ(vt.cell(0, 1).bg, ansi(4));
  for (int x = 0; x < 80; ++x) EXPECT_EQ(vt.cell(x, 2).bg, -1) << x;
}

TEST_F(Terminal, SpinnerIsRedrawnInPlaceAndTheExitGoesOneRowUp) {
  make();
  device->line_text(bytes_of("Working "), 0x07);
  // Each step is drawn in column 8 and the cursor goes back over it, so the next step, and at last
  // the first letter of "done", replaces it. 0xB3 and 0xC4 are the upright and the level line of
  // code page 437.
  for (const char* step : {"\\", "\xb3", "/", "\xc4"}) {
    device->line_text(bytes_of(step), 0x07);
    device->line_move(-1, 0);
  }
  device->line_text(bytes_of("done"), 0x07);
  device->line_end();
  device->line_text(bytes_of(" "), 0x07);
  device->line_end();
  // The blank line ended on row 1 and left the cursor on row 2, column 0; one up gives row 1, as
  // checked below.
  device->line_move(0, -1);
  VtModel vt(80, 25);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.row_text(0).substr(0, 13), "Working done ");
  EXPECT_EQ(vt.cursor_x, 0);
  EXPECT_EQ(vt.cursor_y, 1);
}

TEST_F(Terminal, MovesDownAreLineEndsThatKeepTheColumn) {
  make();
  VtModel vt(80, 2);
  device->line_text(bytes_of("ab"), 0x07);
  // From column 2 on row 0 this goes to column 3 and two rows down. The model has only two rows,
  // so the second step must scroll; a plain cursor movement would stop at the bottom edge. The c
  // then stands after three blanks.
  device->line_move(1, 2);
  device->line_text(bytes_of("c"), 0x07);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.scrolls, 1);
  EXPECT_EQ(vt.row_text(1).substr(0, 4), "   c");
}

TEST_F(Terminal, LineCursorIsHiddenAndShown) {
  make();
  VtModel vt(80, 25);
  device->cursor_visible(false);
  vt.feed(written());
  EXPECT_FALSE(vt.cursor_visible);
  device->cursor_visible(true);
  vt.feed(written());
  EXPECT_TRUE(vt.cursor_visible);
}

TEST_F(Terminal, LineOutputIsWrittenAtEachLineEnd) {
  make();
  device->line_text(bytes_of("a line"), 0x07);
  device->line_end();
  // Read without a flush, so the line end itself must have sent the line.
  EXPECT_NE(output.take().find("a line\r\n"), std::string::npos);
}

// ---- no content byte reaches the terminal as a control ----

class EveryByte : public Terminal, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryByte, BecomesAGlyphInLineOutput) {
  const bool utf8 = GetParam();
  make(true, utf8);
  for (int row = 0; row < 4; ++row) {
    std::vector<std::uint8_t> text;
    // Four rows of 64 bytes cover all 256 and stay inside the 80 columns. Byte b is found at
    // column b % 64 of row b / 64, so ESC, 27, must show as a glyph at 27,0.
    for (int i = 0; i < 64; ++i) text.push_back(static_cast<std::uint8_t>(row * 64 + i));
    device->line_text(Bytes(text.data(), text.size()),
                      static_cast<std::uint8_t>(0x07 + row * 0x30));
    device->line_end();
  }
  VtModel vt(80, 25, !utf8);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs, 256);
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<std::uint8_t>(b);
    EXPECT_EQ(vt.cell(b % 64, b / 64).ch,
              utf8 ? glyph_code_point(c) : static_cast<char32_t>(glyph_ascii(c)))
        << b;
  }
}

// Compares colours as well as glyphs, and by expect_cell() black is sent as black here, unlike in
// line output.
TEST_P(EveryByte, BecomesAGlyphOnTheFullScreen) {
  const bool utf8 = GetParam();
  make(true, utf8);
  const Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25, !utf8);
  vt.feed(written());
  expect_clean(vt);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), utf8);
}

TEST_P(EveryByte, BecomesAGlyphInPlainOutput) {
  const bool utf8 = GetParam();
  make(false, utf8);
  std::vector<std::uint8_t> all;
  // 0 and 255 are left out. The list ends in 254, a block in code page 437 and no blank, which
  // matters because plain output drops the blanks at the end of a line.
  for (int b = 1; b < 255; ++b) all.push_back(static_cast<std::uint8_t>(b));
  device->line_text(Bytes(all.data(), all.size()), 0x07);
  device->line_end();
  std::string expected;
  for (const std::uint8_t c : all)
    expected += utf8 ? std::string(glyph_utf8(c)) : std::string(1, glyph_ascii(c));
  EXPECT_EQ(written(), expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, EveryByte, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Utf8" : "Ascii"; });

// ---- not a terminal ----

TEST_F(Terminal, PlainOutputIsTextLinesWithoutEscapesOrCarriageReturns) {
  make(false);
  device->line_end();
  device->line_text(bytes_of("Rewrap 1.1"), 0x0F);
  device->line_end();
  device->cursor_visible(false);
  device->line_text(bytes_of("Processing  "), 0x07);
  for (const char* step : {"\\", "|", "/"}) {
    device->line_text(bytes_of(step), 0x07);
    device->line_move(-1, 0);
  }
  device->line_text(bytes_of("Done    "), 0x07);
  device->line_end();
  Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  device->leave_full_screen();
  device->cursor_visible(true);
  device->line_text(bytes_of(" "), 0x07);
  device->line_end();
  device->line_move(0, -1);  // up: plain text cannot
  device->line_text(bytes_of("end"), 0x0E);
  device->give_back();  // the unfinished line still comes out
  // give_back() has to write by itself, so the output is read without a flush.
  EXPECT_EQ(output.take(), "\nRewrap 1.1\nProcessing  Done\n\nend\n");
}

// The step up cannot be done but is remembered: of the two rows down, one makes up for it and one
// is a real line feed. The column, 1 after the a, is kept, so b comes out after one blank.
TEST_F(Terminal, PlainOutputMovesDownOnlyPastTheRowsItCouldNotGoUp) {
  make(false);
  device->line_text(bytes_of("a"), 0x07);
  device->line_move(0, -1);
  device->line_move(0, 2);
  device->line_text(bytes_of("b"), 0x07);
  device->line_end();
  EXPECT_EQ(written(), "a\n b\n");
}

}  // namespace
}  // namespace rewrap::platform
