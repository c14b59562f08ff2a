/*
 * Drives a TerminalDevice through lines, full-screen pages and keys, and judges it by what a
 * terminal would show. Most tests use a fixture that gives the device a temporary file as output
 * and a pipe as input; the captured bytes are fed to a VtModel, whose cells, cursor, modes and
 * counters are then checked. Options must be set before the device is made, while the reported
 * size may change later. Terminal modes, fatal signals, stopping and live resizing need a real
 * pseudo-terminal, and there the cases that stop or end the program run the device in a forked
 * child.
 */
#include "platform/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.hpp"
#include "platform/keys.hpp"
#include "support/vt_model.hpp"

namespace rewrap::platform {
namespace {

using testing::VtModel;

// PC colour numbers as ANSI numbers, as the terminal shows them.
int ansi(int pc_colour) {
  // PC colours keep blue in bit 0 and red in bit 2, ANSI colours the other way round, so the table
  // swaps these bits and the bright bit is carried over. PC yellow, 14, is 8 + order[6] = 8 + 3 =
  // 11.
  constexpr std::array<int, 8> order = {0, 4, 2, 6, 1, 5, 3, 7};
  return (pc_colour & 8) + order[pc_colour & 7];
}

// What the device writes, read back in pieces.
class CapturedOutput {
 public:
  // A file, unlike a pipe, takes a whole page of output without a reader; tmpfile() also removes
  // it on closing.
  CapturedOutput() : file_(std::tmpfile()) {}
  ~CapturedOutput() { std::fclose(file_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  int fd() const { return fileno(file_); }
  // Everything written since the last call.
  std::string take() {
    std::string s;
    char buf[4096];
    ssize_t n;
    // pread() leaves the file position alone. The device writes through the same descriptor, and a
    // plain read or a seek would move the place where its next bytes go.
    while ((n = ::pread(fd(), buf, sizeof buf, offset_)) > 0) {
      s.append(buf, static_cast<std::size_t>(n));
      offset_ += n;
    }
    return s;
  }

 private:
  std::FILE* file_;
  off_t offset_ = 0;
};

// Carries typed bytes to a device, or a result from a child process back to the test.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_.data()), 0); }
  ~Pipe() {
    close_write();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  // The tests write a few bytes at a time, far below a pipe's capacity, so this does not block
  // although the reader may be the same thread.
  void write(std::string_view s) const {
    EXPECT_EQ(::write(fds_[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Closing lets the reader meet the end of input once the bytes are used up. The -1 makes a
  // second call, such as the destructor's, do nothing.
  void close_write() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  std::array<int, 2> fds_{-1, -1};
};

// An 80 x 25 cell screen for present().
struct Screen {
  // Two bytes for each cell, character then attribute, row after row: 4000 bytes, all zero at
  // first.
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(80 * 25 * 2);
  std::uint8_t cursor_x = 0;
  std::uint8_t cursor_y = 0;
  bool cursor_visible = true;

  void set(int x, int y, std::uint8_t ch, std::uint8_t attr) {
    // Cell 40,12 is number 12 * 80 + 40 = 1000, so its character is at byte 2000 and its attribute
    // at 2001. The position is not checked, so callers stay within 80 x 25.
    cells[(static_cast<std::size_t>(y) * 80 + x) * 2] = ch;
    cells[(static_cast<std::size_t>(y) * 80 + x) * 2 + 1] = attr;
  }
  std::uint8_t ch(int x, int y) const { return cells[(static_cast<std::size_t>(y) * 80 + x) * 2]; }
  std::uint8_t attr(int x, int y) const {
    return cells[(static_cast<std::size_t>(y) * 80 + x) * 2 + 1];
  }
  // The view points into `cells` and must not outlive the screen. In
  // present(Screen::pattern().view()) the temporary screen lives until the call has returned.
  ScreenView view() const {
    return ScreenView{cells.data(), 80, 25, cursor_x, cursor_y, cursor_visible, 0x07};
  }
  // Every character byte, in every colour and with and without blink.
  static Screen pattern() {
    // The casts keep the low eight bits. Cell 40,12 gets character 1000 mod 256 = 232 and
    // attribute 436 mod 256 = 180. The 2000 cells run through the 256 character values more than
    // seven times, and neighbours differ in both bytes.
    Screen s;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x)
        s.set(x, y, static_cast<std::uint8_t>(y * 80 + x),
              static_cast<std::uint8_t>(x * 7 + y * 13));
    return s;
  }
};

// Checks that a cell shows the PC cell's glyph in its exact colours.
void expect_cell(const VtModel& vt, int x, int y, std::uint8_t ch, std::uint8_t attr, bool utf8) {
  // For attribute 0x9C the foreground is ansi(12) = 9, the background is ansi(1) = 4, and bit 7
  // asks for blink. The background has only three bits, so it is one of the eight dark colours.
  const testing::VtCell& c = vt.cell(x, y);
  const char32_t glyph = utf8 ? glyph_code_point(ch) : static_cast<char32_t>(glyph_ascii(ch));
  EXPECT_EQ(c.ch, glyph) << "at " << x << "," << y;
  EXPECT_EQ(c.fg, ansi(attr & 0x0F)) << "at " << x << "," << y;
  EXPECT_EQ(c.bg, ansi((attr >> 4) & 7)) << "at " << x << "," << y;
  EXPECT_EQ(c.blink, (attr & 0x80) != 0) << "at " << x << "," << y;
}

void expect_clean(const VtModel& vt) {
  // The message is evaluated only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(vt.problems.empty()) << vt.problems.front();
  EXPECT_TRUE(vt.complete());
}

class Terminal : public ::testing::Test {
 protected:
  // Builds the device from the fixture's current settings. A second call replaces the device but
  // keeps the same pipe and file, so unread input would pass to the new one.
  void make(bool tty = true, bool utf8 = true) {
    TerminalOptions options = base_options(tty);
    options.utf8 = utf8;
    device = std::make_unique<TerminalDevice>(options);
  }
  TerminalOptions base_options(bool tty) {
    TerminalOptions options;
    options.input_fd = input.read_end();
    options.output_fd = output.fd();
    // Given explicitly so that the device takes the temporary file for a terminal when `tty` is
    // set, and the pipe for none.
    options.input_is_tty = false;
    options.output_is_tty = tty;
    options.utf8 = true;
    options.colour = tty;
    options.dumb = false;
    // Reads the fixture's `size` at each call, so a test can resize the terminal after the device
    // has been made.
    options.size = [this] { return size; };
    options.catch_signals = catch_signals;
    return options;
  }
  // Flushes first, as the device may still hold back output. Tests that call output.take()
  // directly check that the bytes came out without this.
  std::string written() {
    device->flush();
    return output.take();
  }

  CapturedOutput output;
  Pipe input;
  TerminalSize size{80, 25};
  // Copied by base_options(), so a test that raises a signal has to set it before make().
  bool catch_signals = false;
  // Declared last and so destroyed first, while the file and the pipe it uses are still open.
  std::unique_ptr<TerminalDevice> device;
};

// ---- line output ----

struct ColourCase {
  std::uint8_t attr;
  int fg;  // -1: the terminal's own
  int bg;
  bool blink;
  bool bold = false;
};

class LineColours : public Terminal, public ::testing::WithParamInterface<ColourCase> {};

// A black background becomes the terminal's own. Foregrounds 7 and 15 do too, but only on black:
// 0x0F gives the user's colour in bold, whereas 0x4F gives a real 15 on red. Other colours go
// through the PC to ANSI order, so 0x1E is 11 on 4.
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
  // The bright bit of the foreground becomes bold and a background other than black becomes
  // reverse, so 0x1E is both and 0x00 is neither.
  std::uint8_t attr;
  bool bold;
  bool reverse;
};

class NoColour : public Terminal, public ::testing::WithParamInterface<MonoCase> {};

TEST_P(NoColour, LinesAndPageAreBoldAndReverseOnly) {
  const MonoCase& c = GetParam();
  TerminalOptions options = base_options(true);
  // base_options(true) turns colours on, so this has to come after it and before the device is
  // made.
  options.colour = false;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("X"), c.attr);
  device->line_end();
  VtModel lines(80, 25);
  lines.feed(written());
  Screen screen;
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) screen.set(x, y, 'P', c.attr);
  device->enter_full_screen();
  device->present(screen.view());
  VtModel page(80, 25);
  page.feed(written());
  // Lines and page are drawn in different ways by the device, but without colours both must come
  // to the same look.
  for (const VtModel* vt : {&lines, &page}) {
    expect_clean(*vt);
    const testing::VtCell& cell = vt->cell(0, 0);
    EXPECT_EQ(cell.fg, -1);
    EXPECT_EQ(cell.bg, -1);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.reverse, c.reverse);
  }
  // The last cell shows that the style holds over the whole page and not just at its start.
  EXPECT_EQ(page.cell(79, 24).reverse, c.reverse);
}

INSTANTIATE_TEST_SUITE_P(Attributes, NoColour,
                         ::testing::Values(MonoCase{0x07, false, false},
                                           MonoCase{0x0F, true, false}, MonoCase{0x70, false, true},
                                           MonoCase{0x7F, true, true}, MonoCase{0x1E, true, true},
                                           MonoCase{0x00, false, false}));

// Of the four texts, only "a" and "c" bring a new attribute, so two style sequences are expected.
// Each search starts one past the last hit, so a sequence is counted once.
TEST_F(Terminal, StyleIsSentOnlyWhenTheAttributeChanges) {
  make();
  device->line_text(bytes_of("a"), 0x0F);
  device->line_text(bytes_of("b"), 0x0F);
  device->line_text(bytes_of("c"), 0x07);
  device->line_text(bytes_of("d"), 0x07);
  const std::string out = written();
  std::size_t styles = 0;
  for (std::size_t at = out.find("\x1b[0;"); at != std::string::npos;
       at = out.find("\x1b[0;", at + 1))
    ++styles;
  EXPECT_EQ(styles, 2u) << out;
}

TEST_F(Terminal, ColouredBackgroundDoesNotBleedIntoTheNextLine) {
  make();
  // On three rows the two line ends below put "Error" on the last one, so its own line end has to
  // scroll. A terminal may fill the new row with the current background; it stays plain only if
  // the style is reset before the scroll. The error line itself moves up to row 1.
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
  // Each step is one byte drawn in column 8, after which the cursor goes back onto it. "done" then
  // starts in that same column and covers the last step.
  for (const char* step : {"\\", "\xb3", "/", "\xc4"}) {
    device->line_text(bytes_of(step), 0x07);
    device->line_move(-1, 0);
  }
  device->line_text(bytes_of("done"), 0x07);
  device->line_end();
  device->line_text(bytes_of(" "), 0x07);
  device->line_end();
  // Two line ends have brought the cursor to row 2, so one row up is row 1, in column 0.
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
  // From column 2 in row 0 this goes to column 3, two rows down. The model has only two rows, so
  // the second step must scroll; a plain cursor-down sequence would stop at the bottom edge.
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
  // The same model is fed piece by piece, so the cursor state carries over between the two checks.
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
  // Read without a flush: the line end itself has to write the line out. A terminal's line ends in
  // \r\n, plain output in \n alone.
  EXPECT_NE(output.take().find("a line\r\n"), std::string::npos);
}

// ---- no content byte reaches the terminal as a control ----

class EveryByte : public Terminal, public ::testing::WithParamInterface<bool> {};

TEST_P(EveryByte, BecomesAGlyphInLineOutput) {
  const bool utf8 = GetParam();
  make(true, utf8);
  // Four rows of 64 cover the byte values 0 to 255, and byte b lands in column b % 64 of row b /
  // 64. The attribute changes from row to row: 0x07, 0x37, 0x67, 0x97.
  for (int row = 0; row < 4; ++row) {
    std::vector<std::uint8_t> text;
    for (int i = 0; i < 64; ++i) text.push_back(static_cast<std::uint8_t>(row * 64 + i));
    device->line_text(Bytes(text.data(), text.size()),
                      static_cast<std::uint8_t>(0x07 + row * 0x30));
    device->line_end();
  }
  // The third argument follows the device's choice of encoding, so that the model reads the bytes
  // as they were meant.
  VtModel vt(80, 25, !utf8);
  vt.feed(written());
  expect_clean(vt);
  // One glyph for each byte, the control range included: an escape byte sent as it is would start
  // a sequence and the count would fall short.
  EXPECT_EQ(vt.glyphs, 256);
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<std::uint8_t>(b);
    EXPECT_EQ(vt.cell(b % 64, b / 64).ch,
              utf8 ? glyph_code_point(c) : static_cast<char32_t>(glyph_ascii(c)))
        << b;
  }
}

TEST_P(EveryByte, BecomesAGlyphOnTheFullScreen) {
  const bool utf8 = GetParam();
  make(true, utf8);
  const Screen screen = Screen::pattern();
  device->enter_full_screen();
  // The pattern brings each byte value onto the page several times, with the colours changing from
  // cell to cell.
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
  // Runs from 1 to 254; the two end values are left out of the plain text.
  for (int b = 1; b < 255; ++b) all.push_back(static_cast<std::uint8_t>(b));
  device->line_text(Bytes(all.data(), all.size()), 0x07);
  device->line_end();
  std::string expected;
  // In UTF-8 a glyph may take several bytes, while the other case has exactly one ASCII character
  // for each input byte.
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
  // Moving back one column lets each step replace the one before in the unfinished line, so plain
  // output shows only what stood there last. "Done" then replaces the final step, and its trailing
  // blanks are dropped.
  for (const char* step : {"\\", "|", "/"}) {
    device->line_text(bytes_of(step), 0x07);
    device->line_move(-1, 0);
  }
  device->line_text(bytes_of("Done    "), 0x07);
  device->line_end();
  Screen screen = Screen::pattern();
  device->enter_full_screen();
  // The output is no terminal and no other one is given for the page, so nothing of it may appear
  // among the lines.
  device->present(screen.view());
  device->leave_full_screen();
  device->cursor_visible(true);
  device->line_text(bytes_of(" "), 0x07);
  device->line_end();
  device->line_move(0, -1);  // up: plain text cannot
  device->line_text(bytes_of("end"), 0x0E);
  device->give_back();  // the unfinished line still comes out
  EXPECT_EQ(output.take(), "\nRewrap 1.1\nProcessing  Done\n\nend\n");
}

TEST_F(Terminal, PlainOutputMovesDownOnlyPastTheRowsItCouldNotGoUp) {
  make(false);
  device->line_text(bytes_of("a"), 0x07);
  device->line_move(0, -1);
  // The row up could not be written and is remembered. Of the two rows down, one only makes up for
  // it, which leaves a single line end; the column stays at 1, hence the blank before "b".
  device->line_move(0, 2);
  device->line_text(bytes_of("b"), 0x07);
  device->line_end();
  EXPECT_EQ(written(), "a\n b\n");
}

// ---- full screen ----

TEST_F(Terminal, FullScreenDrawsEveryCellAndTheCursor) {
  make();
  Screen screen = Screen::pattern();
  screen.cursor_x = 10;
  screen.cursor_y = 5;
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_TRUE(vt.alternate);
  EXPECT_FALSE(vt.autowrap);
  EXPECT_EQ(vt.scrolls, 0);
  EXPECT_EQ(vt.wraps, 0);
  // 2000 glyphs for 2000 cells: no cell is skipped and none is drawn twice.
  EXPECT_EQ(vt.glyphs, 80 * 25);
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), true);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.cursor_x, 10);
  EXPECT_EQ(vt.cursor_y, 5);
}

TEST_F(Terminal, NextPresentWritesOnlyTheCellsThatChanged) {
  make();
  Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(80, 25);
  vt.feed(written());
  const int before = vt.glyphs;

  // The pattern holds byte 232 with attribute 180 here, so both the character and the colours of
  // this one cell change.
  screen.set(40, 12, 'Z', 0x1E);
  device->present(screen.view());
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs - before, 1);
  expect_cell(vt, 40, 12, 'Z', 0x1E, true);

  device->present(screen.view());
  // Expecting an empty string rules out a repeated style or cursor sequence as well as repeated
  // glyphs.
  EXPECT_EQ(written(), "");
}

TEST_F(Terminal, HiddenCursorStaysHidden) {
  make();
  Screen screen;
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  // The model is checked after the whole page has been drawn, so a cursor shown again at the end
  // of the drawing would be noticed.
  VtModel vt(80, 25);
  vt.feed(written());
  EXPECT_FALSE(vt.cursor_visible);
}

// A terminal smaller than the page: the page from the top, but the cursor's row on
// the terminal's last row and the columns shifted to keep the cursor in view.
struct SmallCase {
  TerminalSize size;
  int cursor_x;
  int cursor_y;
  int left;      // the first page column shown
  int kept_row;  // the page row on the terminal's last row
};

class SmallTerminal : public Terminal, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallTerminal, ShowsThePageFromTheTopAndKeepsTheCursorInView) {
  const SmallCase& c = GetParam();
  // The model further down is built from the same member, so device and model agree on the size.
  size = c.size;
  make();
  Screen screen = Screen::pattern();
  screen.cursor_x = static_cast<std::uint8_t>(c.cursor_x);
  screen.cursor_y = static_cast<std::uint8_t>(c.cursor_y);
  device->enter_full_screen();
  device->present(screen.view());
  VtModel vt(size.columns, size.rows);
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.scrolls, 0);
  EXPECT_EQ(vt.wraps, 0);
  // A terminal larger than the page shows just the page, so at 132 x 43 the glyph count is still
  // 80 * 25.
  const int columns = std::min<int>(80, size.columns);
  const int rows = std::min<int>(25, size.rows);
  EXPECT_EQ(vt.glyphs, columns * rows);
  for (int y = 0; y < rows; ++y) {
    const int page_y = y == rows - 1 ? c.kept_row : y;
    for (int x = 0; x < columns; ++x)
      expect_cell(vt, x, y, screen.ch(c.left + x, page_y), screen.attr(c.left + x, page_y), true);
  }
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.cursor_x, c.cursor_x - c.left);
  // With the cursor at 5,3 on 12 rows, row 11 is an ordinary page row and the cursor stays in row
  // 3. With the cursor at 50,23 its row is the kept one, so it moves to row 11.
  EXPECT_EQ(vt.cursor_y, c.cursor_y == c.kept_row ? rows - 1 : c.cursor_y);
}

// The 1 x 1 case is the extreme: only the cell under the cursor is left, with column 79 shifted to
// 0 and row 24 kept. At 132 x 43 nothing shifts and the last page row is simply 24.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SmallTerminal,
    ::testing::Values(SmallCase{{80, 24}, 50, 23, 0, 23},   // the prompt row is the last
                      SmallCase{{80, 24}, 79, 24, 0, 24},   // the frame's row kept instead
                      SmallCase{{79, 25}, 79, 24, 1, 24},   //
                      SmallCase{{60, 20}, 50, 23, 0, 23},   // the title page's prompt
                      SmallCase{{40, 12}, 50, 23, 11, 23},  //
                      SmallCase{{40, 12}, 5, 3, 0, 11},     // the cursor fits: no row kept
                      SmallCase{{1, 1}, 79, 24, 79, 24},    //
                      SmallCase{{132, 43}, 79, 24, 0, 24}),
    [](const auto& info) {
      const SmallCase& c = info.param;
      // Makes names such as 40x12_cursor_50_23. They must be unique within the suite, and the size
      // alone is not, as 80 x 24 and 40 x 12 occur twice.
      return std::to_string(c.size.columns) + "x" + std::to_string(c.size.rows) + "_cursor_" +
             std::to_string(c.cursor_x) + "_" + std::to_string(c.cursor_y);
    });

TEST_F(Terminal, ResizeDrawsThePageAgainInFull) {
  catch_signals = true;
  make();
  const Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  // Empties the capture, so the counts below belong to the redraw alone.
  written();
  size = TerminalSize{60, 20};
  ::raise(SIGWINCH);
  // The page itself has not changed. Without the resize this call would write nothing, so the 1200
  // glyphs come from the new size.
  device->present(screen.view());
  VtModel vt(60, 20);
  vt.feed("\x1b[?1049h");
  vt.feed(written());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs, 60 * 20);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) expect_cell(vt, x, y, screen.ch(x, y), screen.attr(x, y), true);
}

TEST_F(Terminal, LeavingBringsTheUsersScreenBackAndLinesGoOnBelow) {
  make();
  VtModel vt(80, 25);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  device->enter_full_screen();
  device->present(Screen::pattern().view());
  device->leave_full_screen();
  device->line_text(bytes_of("after"), 0x07);
  device->line_end();
  vt.feed(written());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_EQ(vt.row_text(0).substr(0, 6), "banner");
  EXPECT_EQ(vt.row_text(1).substr(0, 5), "after");
  // The banner was bold and the page coloured, so the terminal's own foreground here shows that
  // neither carried over into the later line.
  EXPECT_EQ(vt.cell(0, 1).fg, -1);
}

// A terminal that takes no escape sequence (TERM=dumb): plain lines, and the page
// as its rows of text when a key is awaited, once for each page that differs.
TEST_F(Terminal, DumbTerminalGetsNoEscapeSequenceAndThePageAsText) {
  TerminalOptions options = base_options(true);
  options.dumb = true;
  // Also switched off by hand, because base_options(true) has set it.
  options.colour = false;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  device->cursor_visible(false);
  Screen screen;
  for (int y = 0; y < 25; ++y) {
    // The two blanks at the end are part of the row but not of the expected text, where rows are
    // cut after their last visible character.
    const std::string text = "row " + std::to_string(y) + "  ";
    for (std::size_t x = 0; x < text.size(); ++x)
      screen.set(static_cast<int>(x), y, static_cast<std::uint8_t>(text[x]), 0x1E);
    for (int x = static_cast<int>(text.size()); x < 80; ++x) screen.set(x, y, ' ', 0x1E);
  }
  screen.set(79, 0, 186, 0x1E);
  device->enter_full_screen();
  device->present(screen.view());
  EXPECT_EQ(written(), "banner\n");  // nothing of the page before the wait
  input.write("ab");
  EXPECT_EQ(device->next_key().code, 'a');
  std::string page = "row 0" + std::string(74, ' ') + "\u2551\n";
  for (int y = 1; y < 25; ++y) page += "row " + std::to_string(y) + "\n";
  // The page was written by next_key() before it returned the first key, not by present().
  EXPECT_EQ(written(), page);
  EXPECT_EQ(device->next_key().code, 'b');  // the same page is not written again
  EXPECT_EQ(written(), "");
  device->leave_full_screen();
  device->line_text(bytes_of("after"), 0x07);
  // Ends the unfinished line, so the newline after "after" comes from here.
  device->give_back();
  EXPECT_EQ(output.take(), "after\n");
}

// Output redirected, input a terminal: the page goes to the terminal, the lines stay
// plain on the output.
TEST_F(Terminal, PageOnItsOwnTerminalWhileTheLinesArePlain) {
  CapturedOutput screen_out;
  TerminalOptions options = base_options(false);
  // Gives the page a descriptor of its own. The line output keeps its plain form because
  // base_options(false) marks it as no terminal.
  options.screen_fd = screen_out.fd();
  options.colour = true;
  device = std::make_unique<TerminalDevice>(options);
  device->line_text(bytes_of("banner"), 0x0F);
  device->line_end();
  Screen screen = Screen::pattern();
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  device->flush();
  VtModel vt(80, 25);
  vt.feed(screen_out.take());
  expect_clean(vt);
  EXPECT_TRUE(vt.alternate);
  EXPECT_EQ(vt.glyphs, 80 * 25);
  expect_cell(vt, 3, 4, screen.ch(3, 4), screen.attr(3, 4), true);
  device->leave_full_screen();
  device->line_text(bytes_of("summary"), 0x0A);
  device->line_end();
  device->give_back();
  // The rest of the page's output goes to the same model, so leaving the alternate screen and
  // showing the cursor again are judged from the state reached before.
  vt.feed(screen_out.take());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(output.take(), "banner\nsummary\n");
  EXPECT_TRUE(device->shows_colour());
}

TEST_F(Terminal, GivingBackRestoresEveryMode) {
  make();
  VtModel vt(80, 25);
  device->line_text(bytes_of("x"), 0x1E);
  Screen screen;
  screen.cursor_visible = false;
  device->enter_full_screen();
  device->present(screen.view());
  // Called with the page still up: leaving the full screen first is not required.
  device->give_back();
  vt.feed(output.take());
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.pen().fg, -1);
  EXPECT_EQ(vt.pen().bg, -1);
  EXPECT_FALSE(vt.pen().blink);
}

// ---- keys ----

TEST_F(Terminal, KeysFromAPipeAreDecodedAndTheEndIsReported) {
  make(false);
  // The seven inputs give six keys: \x1b[Z has no entry in the list and is dropped whole, with no
  // stray bytes. The lone Esc at the end can start no sequence, as the pipe is closed after it.
  input.write("\x1bOPa\n\x1b[15~\x1b[Z\x03\x1b");
  input.close_write();
  const std::vector<std::pair<int, int>> expected = {{0, 59}, {'a', 0}, {10, 0},
                                                     {0, 63}, {3, 0},   {27, 0}};
  for (const auto& [code, scan_code] : expected) {
    // A key with a character has scan 0; the two function-key sequences have code 0 and are told
    // apart by their scan.
    const KeyEvent key = device->next_key();
    ASSERT_FALSE(key.end);
    EXPECT_EQ(key.code, code);
    EXPECT_EQ(key.scan, scan_code);
  }
  // Asked twice, because the end has to stay the end and not turn into a wait.
  EXPECT_TRUE(device->next_key().end);
  EXPECT_TRUE(device->next_key().end);
}

TEST_F(Terminal, TypedCharactersAreDecodedInTheLocalesEncoding) {
  const std::string typed = "\xc3\xa4";  // a-umlaut in UTF-8
  make(false, true);
  input.write(typed);
  // The two bytes are one character, which has code 132 in CP437. In the other locale the same
  // bytes come through as two keys with their values unchanged.
  EXPECT_EQ(device->next_key().code, 132);
  make(false, false);
  input.write(typed);
  EXPECT_EQ(device->next_key().code, 0xC3);
  EXPECT_EQ(device->next_key().code, 0xA4);
}

TEST_F(Terminal, LoneEscIsEscWhenNothingFollows) {
  make(false);
  // The write end stays open, so no end of input helps here: the device has to give up waiting for
  // the rest of a sequence by itself.
  input.write("\x1b");
  const KeyEvent key = device->next_key();
  EXPECT_FALSE(key.end);
  EXPECT_EQ(key.code, 27);
}

TEST_F(Terminal, NoInputAtAllIsTheEnd) {
  TerminalOptions options;
  // There is no descriptor to read at all, and the result is the same `end` as for a closed pipe.
  options.input_fd = -1;
  options.output_fd = output.fd();
  options.catch_signals = false;
  TerminalDevice closed(options);
  EXPECT_TRUE(closed.next_key().end);
}

TEST_F(Terminal, FlushKeysDiscardsWhatWasTyped) {
  make(false);
  input.write("abc");
  // Once 'a' has been read, the other two bytes may sit in the pipe or already in the device; the
  // flush has to drop them in either place.
  EXPECT_EQ(device->next_key().code, 'a');
  device->flush_keys();
  input.write("x");
  EXPECT_EQ(device->next_key().code, 'x');
}

TEST_F(Terminal, CtrlCIsABreakTakenOnce) {
  catch_signals = true;
  make(false);
  // A signal raised in its own thread has been handled by the time raise() returns, so the next
  // check needs no wait. Taking the break also clears it.
  EXPECT_FALSE(device->take_break());
  ::raise(SIGINT);
  EXPECT_TRUE(device->take_break());
  EXPECT_FALSE(device->take_break());
}

TEST_F(Terminal, SystemFacts) {
  make();
  const VideoStart v = device->video_start();
  EXPECT_EQ(v.bios_mode, 3);
  EXPECT_EQ(v.rows, 25);
  EXPECT_EQ(v.cursor_shape, 0x0607);
  EXPECT_EQ(v.attr_under_cursor, 0x07);
  EXPECT_EQ(device->dos_version().major, 5);
  EXPECT_EQ(device->dos_version().minor, 0);
}

TEST(TerminalColour, OnlyARealTerminalTypeShowsColour) {
  // A null pointer is what getenv() returns for a variable that is not set.
  EXPECT_FALSE(term_shows_colour(nullptr));
  EXPECT_FALSE(term_shows_colour(""));
  EXPECT_FALSE(term_shows_colour("dumb"));
  EXPECT_TRUE(term_shows_colour("xterm-256color"));
  EXPECT_TRUE(term_shows_colour("linux"));
}

TEST(TerminalColour, NoColorAsksOnlyWhenSetAndNotEmpty) {
  EXPECT_FALSE(no_colour_asked(nullptr));
  EXPECT_FALSE(no_colour_asked(""));
  EXPECT_TRUE(no_colour_asked("1"));
  // The value does not matter: "0" asks for no colours just as "1" does.
  EXPECT_TRUE(no_colour_asked("0"));
}

TEST(TerminalColour, OutputThatIsNoTerminalShowsNoColour) {
  CapturedOutput output;
  // Nothing is said about terminal or colours, so the device has to find out from the descriptor,
  // here a plain file.
  TerminalOptions options;
  options.input_fd = -1;
  options.output_fd = output.fd();
  options.catch_signals = false;
  TerminalDevice device(options);
  EXPECT_FALSE(device.shows_colour());
}

// Sets an environment variable for the length of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, since the pointer from getenv() may no longer hold once setenv()
    // has run.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was not set is removed again and not left empty, as the two can mean different
  // things.
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TerminalLocale, Utf8ComesFromTheLocaleAndTheProgramLocaleStaysAsItWas) {
  // With a null argument setlocale() only asks. The answer is copied because a later call may
  // overwrite its buffer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_TRUE(locale_is_utf8());
  }
  {
    // LC_ALL outranks LANG, so the UTF-8 in LANG must not count.
    ScopedEnv all("LC_ALL", "C");
    ScopedEnv lang("LANG", "C.UTF-8");
    EXPECT_FALSE(locale_is_utf8());
  }
  {
    // An empty LC_ALL is treated as not set, which leaves the decision to LC_CTYPE.
    ScopedEnv all("LC_ALL", "");
    ScopedEnv ctype("LC_CTYPE", "POSIX");
    EXPECT_FALSE(locale_is_utf8());
  }
  EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before);
}

TEST_F(Terminal, DelayReallySleeps) {
  make();
  const auto start = std::chrono::steady_clock::now();
  device->delay_ms(30);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

TEST_F(Terminal, ResizeDuringADelayRedrawsThePage) {
  catch_signals = true;
  make();
  const Screen screen = Screen::pattern();
  device->enter_full_screen();
  device->present(screen.view());
  written();
  size = TerminalSize{60, 20};
  // Taken here because pthread_self() inside the new thread would name that thread. The signal has
  // to reach the one that sleeps in delay_ms().
  const pthread_t waiting = ::pthread_self();
  std::thread resizer([waiting] {
    // 20 ms places the signal well inside the 200 ms delay. The new size was stored before the
    // thread started.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::pthread_kill(waiting, SIGWINCH);
  });
  device->delay_ms(200);
  resizer.join();
  VtModel vt(60, 20);
  vt.feed("\x1b[?1049h");
  // No present() and no flush() follow the delay, so these bytes were written while it lasted.
  vt.feed(output.take());
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs, 60 * 20);
}

// ---- on a pseudo-terminal ----

struct Pty {
  int master = -1;
  int slave = -1;
  termios found{};
  Pty() {
    winsize ws{};
    // The size of the page, so a child's full screen is neither cut nor shifted.
    ws.ws_col = 80;
    ws.ws_row = 25;
    EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ::tcgetattr(slave, &found);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // Reads the modes afresh at each call. They belong to the terminal and not to a process, so
  // changes made by a child are seen here too.
  termios now() const {
    termios t{};
    ::tcgetattr(slave, &t);
    return t;
  }
  // Writes as the keyboard would: the bytes pass through the terminal's input handling, so the
  // modes in force decide whether Ctrl-C is a byte or a signal.
  void type(std::string_view s) const {
    EXPECT_EQ(::write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
  }
  // Reads what the program wrote until `done` holds or five seconds have passed.
  std::string read_until(const std::function<bool(const std::string&)>& done) const {
    std::string s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done(s) && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      // A timeout or an interrupted poll() goes back to the loop's condition, which ends the wait
      // after the deadline.
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) s.append(buf, static_cast<std::size_t>(n));
    }
    return s;
  }
};

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TerminalOptions on_pty(const Pty& pty, bool catch_signals) {
  TerminalOptions options;
  // Both directions use the one slave, as for a program started in a terminal window.
  options.input_fd = pty.slave;
  options.output_fd = pty.slave;
  options.utf8 = true;
  options.catch_signals = catch_signals;
  return options;
}

TEST(TerminalPty, ProgramModeKeepsKeysAndCtrlCAndTheEndRestoresTheModes) {
  Pty pty;
  {
    TerminalDevice device(on_pty(pty, false));
    const termios program = pty.now();
    EXPECT_EQ(program.c_lflag & (ICANON | ECHO), 0u);
    // Outside the key wait Ctrl-C must still raise its signal, so only line editing and echo are
    // off.
    EXPECT_NE(program.c_lflag & ISIG, 0u);
    pty.type("\r");  // pressed before the program asks
    device.line_text(bytes_of("banner"), 0x0F);
    device.line_end();
    const KeyEvent key = device.next_key();
    EXPECT_EQ(key.code, 13);
    // The key wait has changed the modes for its own time and must be back in program mode on
    // return.
    EXPECT_TRUE(same_modes(pty.now(), program));
  }
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

// In the key wait Ctrl-C is a key, while Ctrl-Z and Ctrl-\ keep their signals.
TEST(TerminalPty, KeyWaitTakesCtrlCAsAKeyAndKeepsTheOtherSignalKeys) {
  Pty pty;
  TerminalDevice device(on_pty(pty, false));
  termios waiting{};
  std::thread typist([&] {
    // types once the key wait has turned the interrupt character off
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls every millisecond, as nothing reports a change of modes. After five seconds it types
    // anyway, and the later check on `waiting` then tells whether the character was off.
    while (pty.now().c_cc[VINTR] != _POSIX_VDISABLE && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waiting = pty.now();
    pty.type("\x03");
  });
  const KeyEvent key = device.next_key();
  // After join() the thread's write to `waiting` is complete and can be read here.
  typist.join();
  EXPECT_EQ(key.code, 3);
  EXPECT_EQ(waiting.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_NE(waiting.c_lflag & ISIG, 0u);
  EXPECT_EQ(waiting.c_cc[VSUSP], pty.found.c_cc[VSUSP]);
  EXPECT_EQ(waiting.c_cc[VQUIT], pty.found.c_cc[VQUIT]);
  EXPECT_EQ(pty.now().c_cc[VINTR], pty.found.c_cc[VINTR]);  // back after the wait
}

TEST(TerminalPty, FlushKeysDiscardsTypedKeys) {
  Pty pty;
  TerminalDevice device(on_pty(pty, false));
  pty.type("zz");
  pollfd p{pty.slave, POLLIN, 0};
  // Exactly one descriptor is asked about, so 1 means input is there; 0 would be the two seconds
  // running out.
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  device.flush_keys();
  pty.type("y");
  EXPECT_EQ(device.next_key().code, 'y');
}

// Runs `body` in a child process on the pty with its own signal handling.
pid_t run_child(const Pty& pty, const std::function<void(TerminalDevice&)>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);  // a job of its own, as a shell would start it
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::close(pty.master);
    // The child can catch signals freely because handlers set after the fork do not touch the test
    // process.
    TerminalOptions options = on_pty(pty, true);
    TerminalDevice device(options);
    body(device);
    ::_exit(99);
  }
  return pid;
}

// Returns the raw status for the W... macros. A child that is still running after ten seconds is
// killed and collected, so that it is not left behind, and the test is marked as failed.
int wait_for(pid_t pid, int flags = 0) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::waitpid(pid, &status, flags | WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "child did not finish";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

bool ends_with(const std::string& s, std::string_view tail) {
  // For a 10-character string and "?25h" the comparison starts at position 6.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

struct FatalCase {
  int signo;
  bool full_screen;
};

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalSignal, EndsWithTheSignalAndGivesTheTerminalBack) {
  const FatalCase c = GetParam();
  Pty pty;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    device.line_text(bytes_of("banner"), 0x1E);
    if (c.full_screen) {
      device.enter_full_screen();
      device.present(Screen::pattern().view());
    }
    // Hides the cursor in both variants, so the final ?25h has to come from giving the terminal
    // back after the signal.
    device.cursor_visible(false);
    device.flush();
    ::raise(c.signo);
  });
  const std::string out = pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  const int status = wait_for(pid);
  // The child has to die of the signal itself; ending through exit() after the clean-up would fail
  // here.
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(128 + WTERMSIG(status), 128 + c.signo);
  VtModel vt(80, 25);
  vt.feed(out);
  expect_clean(vt);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(vt.autowrap);
  EXPECT_TRUE(vt.cursor_visible);
  EXPECT_EQ(vt.pen().bg, -1);
  // The parent still holds the slave open, so the modes can be read although the child is gone.
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         ::testing::Values(FatalCase{SIGTERM, true}, FatalCase{SIGTERM, false},
                                           FatalCase{SIGHUP, true}, FatalCase{SIGQUIT, true},
                                           FatalCase{SIGABRT, false}),
                         [](const auto& info) {
                           // sigabbrev_np() gives the name without SIG, so a case is called
                           // TERM_full_screen or ABRT_lines.
                           return std::string(sigabbrev_np(info.param.signo)) +
                                  (info.param.full_screen ? "_full_screen" : "_lines");
                         });

TEST(TerminalPty, HaltGivesTheTerminalBackAndEndsWithTheCode) {
  Pty pty;
  const pid_t pid = run_child(pty, [](TerminalDevice& device) {
    device.enter_full_screen();
    device.present(Screen::pattern().view());
    // Must not return: run_child() would then end the child with 99 and not with 7.
    device.halt(7);
  });
  const std::string out = pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  VtModel vt(80, 25);
  vt.feed(out);
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

TEST(TerminalPty, StoppedProgramGivesTheTerminalBackAndTakesItAgain) {
  Pty pty;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    const Screen screen = Screen::pattern();
    device.enter_full_screen();
    device.present(screen.view());
    device.flush();
    ::raise(SIGTSTP);
    device.present(screen.view());  // drawn again in full
    device.flush();
    termios taken{};
    ::tcgetattr(pty.slave, &taken);
    // Shows that the program's modes were taken again after the continue, and not just the screen.
    const bool program_mode = (taken.c_lflag & (ICANON | ECHO)) == 0;
    // Needed because _exit() skips the device's destructor, which would leave the terminal in
    // program mode.
    device.give_back();
    ::_exit(program_mode ? 0 : 1);
  });
  const std::string before =
      pty.read_until([](const std::string& s) { return ends_with(s, "?25h"); });
  const int stopped = wait_for(pid, WUNTRACED);
  ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
  // Checked while the child is stopped, when a shell would be using the terminal.
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
  VtModel vt(80, 25);
  vt.feed(before);
  EXPECT_FALSE(vt.alternate);
  const int glyphs_before = vt.glyphs;

  ::kill(pid, SIGCONT);
  // Searched for anywhere in the text, as further sequences may follow the one that leaves the
  // alternate screen.
  const std::string after = pty.read_until(
      [](const std::string& s) { return s.find("\x1b[?1049l") != std::string::npos; });
  const int status = wait_for(pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  vt.feed(after);
  expect_clean(vt);
  EXPECT_EQ(vt.glyphs - glyphs_before, 80 * 25);  // the whole page again
  EXPECT_FALSE(vt.alternate);
  EXPECT_TRUE(same_modes(pty.now(), pty.found));
}

TEST(TerminalPty, ResizeWhileWaitingForAKeyRedrawsAndGoesOnWaiting) {
  Pty pty;
  // Made before the fork, so that parent and child share it. The key goes through it because the
  // exit status is used for the clean end.
  Pipe result;
  const pid_t pid = run_child(pty, [&](TerminalDevice& device) {
    device.enter_full_screen();
    device.present(Screen::pattern().view());
    // The resize is handled inside this call; it returns only for the key typed later.
    const KeyEvent key = device.next_key();
    const char code = static_cast<char>(key.code);
    [[maybe_unused]] const ssize_t n = ::write(result.write_end(), &code, 1);
    device.give_back();
    ::_exit(0);
  });
  result.close_write();
  // the first page, then the cursor placed for the wait
  pty.read_until([](const std::string& s) { return ends_with(s, "\x1b[1;1H"); });
  winsize ws{};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ::ioctl(pty.master, TIOCSWINSZ, &ws);
  ::kill(pid, SIGWINCH);
  const std::string redraw =
      pty.read_until([](const std::string& s) { return ends_with(s, "\x1b[1;1H"); });
  // Typed only after the redraw has been seen, so the key shows that the wait went on after the
  // resize.
  pty.type("\r");
  const int status = wait_for(pid);
  EXPECT_TRUE(WIFEXITED(status));
  char code = 0;
  EXPECT_EQ(::read(result.read_end(), &code, 1), 1);
  EXPECT_EQ(code, 13);
  VtModel vt(60, 20);
  vt.feed("\x1b[?1049h");
  vt.feed(redraw);
  expect_clean(vt);
  // 1200 glyphs mean a full redraw for the new size and not just the cells that differ.
  EXPECT_EQ(vt.glyphs, 60 * 20);
  EXPECT_EQ(vt.scrolls, 0);
}

}  // namespace
}  // namespace rewrap::platform
