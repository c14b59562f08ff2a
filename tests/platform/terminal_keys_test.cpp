// Keys, the break and the facts of the system.

#include "terminal_fixture.hpp"

namespace rewrap::platform {
namespace {

// ---- keys ----

TEST_F(Terminal, KeysFromAPipeAreDecodedAndTheEndIsReported) {
  make(false);
  input.write("\x1bOPa\n\x1b[15~\x1b[Z\x03\x1b");
  input.close_write();
  // In order: ESC O P is F1, then the letter, the line feed, ESC [ 15 ~ as F5, ESC [ Z as
  // Shift-Tab, Ctrl-C and an Esc cut off by the end of input. Keys without a character have code 0
  // and are told apart by their scan code.
  const std::vector<std::pair<int, int>> expected = {{0, 59}, {'a', 0}, {10, 0}, {0, 63},
                                                     {0, 15}, {3, 0},   {27, 0}};
  for (const auto& [code, scan_code] : expected) {
    const KeyEvent key = device->next_key();
    ASSERT_FALSE(key.end);
    EXPECT_EQ(key.code, code);
    EXPECT_EQ(key.scan, scan_code);
  }
  EXPECT_TRUE(device->next_key().end);
  // Asked again, the device must go on reporting the end.
  EXPECT_TRUE(device->next_key().end);
}

TEST_F(Terminal, TypedUtf8CharactersAreOneKeyInEveryLocale) {
  const std::string typed = "\xc3\xa4\xc3\xa5";  // a-umlaut, a-ring in UTF-8
  for (const bool utf8 : {true, false}) {
    make(false, utf8);
    input.write(typed);
    // 132 and 134 are the places of the two letters in code page 437, so two bytes of input become
    // one PC byte, whatever the output locale.
    EXPECT_EQ(device->next_key().code, 132);
    EXPECT_EQ(device->next_key().code, 134);
  }
  make(false, false);
  // In UTF-8 0xE9 opens a sequence of three bytes, but x cannot continue it. The byte must then
  // come through as it is, and the x must not be lost with it.
  input.write("\xe9x");  // a byte of a single-byte character set
  EXPECT_EQ(device->next_key().code, 0xE9);
  EXPECT_EQ(device->next_key().code, 'x');
}

TEST_F(Terminal, LoneEscIsEscWhenNothingFollows) {
  make(false);
  // The pipe stays open, so no end of input tells the device that the sequence is over; it has to
  // settle for Esc by itself.
  input.write("\x1b");
  const KeyEvent key = device->next_key();
  EXPECT_FALSE(key.end);
  EXPECT_EQ(key.code, 27);
}

TEST_F(Terminal, NoInputAtAllIsTheEnd) {
  TerminalOptions options;
  options.input_fd = -1;
  options.output_fd = output.fd();
  options.catch_signals = false;
  TerminalDevice closed(options);
  EXPECT_TRUE(closed.next_key().end);
}

TEST_F(Terminal, FlushKeysDiscardsWhatWasTyped) {
  make(false);
  input.write("abc");
  EXPECT_EQ(device->next_key().code, 'a');
  // Takes b and c away. The x is written only afterwards, so it must survive.
  device->flush_keys();
  input.write("x");
  EXPECT_EQ(device->next_key().code, 'x');
}

TEST_F(Terminal, KeysPipedInAreKeptWhenTypedAheadIsDropped) {
  make(false);
  input.write("abc");
  EXPECT_EQ(device->next_key().code, 'a');
  // Unlike flush_keys(), this leaves the b in place, because the input is not a terminal: piped
  // keys are a script, not typing ahead.
  device->discard_typed_ahead();
  EXPECT_EQ(device->next_key().code, 'b');
}

TEST_F(Terminal, CtrlCIsABreakTakenOnce) {
  // Has to come before make(), which copies it. Without the device's handler the SIGINT below
  // would end the test program.
  catch_signals = true;
  make(false);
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
  // The value is not read as yes or no: "0" asks for no colour as well.
  EXPECT_TRUE(no_colour_asked("0"));
}

TEST(TerminalColour, OutputThatIsNoTerminalShowsNoColour) {
  CapturedOutput output;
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
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // A variable that was unset is removed again and not left empty; the optional keeps the two
    // cases apart.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TerminalLocale, Utf8ComesFromTheLocaleAndTheProgramLocaleStaysAsItWas) {
  // A null locale only asks. The answer is copied, since a later setlocale call may overwrite it.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  {
    ScopedEnv all("LC_ALL", "C.UTF-8");
    EXPECT_TRUE(locale_is_utf8());
  }
  {
    // LC_ALL outranks LANG, so the UTF-8 in LANG must not count. In the next block an empty LC_ALL
    // counts as unset and LC_CTYPE decides.
    ScopedEnv all("LC_ALL", "C");
    ScopedEnv lang("LANG", "C.UTF-8");
    EXPECT_FALSE(locale_is_utf8());
  }
  {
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

}  // namespace
}  // namespace rewrap::platform
