#pragma once
// The user's terminal under the console model. Line output goes into the user's
// scrollback in the user's own colours; the full screen is drawn on the alternate
// screen, on the controlling terminal when the output is redirected; keys are read in
// raw mode and decoded into PC keys. A terminal that takes no escape sequence gets
// plain lines and the page as text. Whatever way the program ends, the terminal is
// given back as it was found.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device.hpp"
#include "platform/page_renderer.hpp"
#include "platform/terminal_output.hpp"

namespace rewrap::platform {

struct TerminalSignals;

// What the device works on. Facts left open are learned from the file descriptors
// and the environment; tests give them so as not to depend on where they run.
struct TerminalOptions {
  int input_fd = 0;
  int output_fd = 1;
  int error_fd = 2;
  std::optional<bool> input_is_tty;
  std::optional<bool> output_is_tty;
  std::optional<bool> utf8;            // the locale's character set is UTF-8
  std::optional<bool> colour;          // the terminal shows colours
  std::optional<bool> dumb;            // the terminal takes no escape sequence
  std::optional<int> screen_fd;        // where the full screen goes; -1: nowhere
  std::function<TerminalSize()> size;  // asked again after every resize
  bool catch_signals = true;           // at most one device at a time
};

// The filter mode's device: standard output carries the reflowed text alone, so the
// lines the console writes (a help, an error) go to standard error as plain text. The
// terminal is never taken, no signal is caught, the page is drawn nowhere.
TerminalOptions filter_options();

// Whether the locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 as its character set.
bool locale_is_utf8();

// Whether a terminal of this TERM shows colours; none, empty and "dumb" do not.
bool term_shows_colour(const char* term);

// Whether NO_COLOR of this value asks for no colours: set and not empty.
bool no_colour_asked(const char* no_color);

class TerminalDevice final : public Device {
 public:
  TerminalDevice();
  explicit TerminalDevice(TerminalOptions options);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void line_text(Bytes text, std::uint8_t attr) override;
  void line_character(char32_t c, std::uint8_t attr) override;
  void line_end() override;
  void line_move(int dx, int dy) override;
  void error_line(Bytes text) override;

  void enter_full_screen() override;
  void leave_full_screen() override;
  void present(const ScreenView& screen) override;
  void cursor_visible(bool visible) override;

  KeyEvent next_key() override;
  bool take_break() override;
  void flush_keys() override;
  void discard_typed_ahead() override;

  void delay_ms(std::uint32_t ms) override;
  void sound_on(std::uint16_t) override {}  // there is no PC speaker
  void sound_off() override {}

  VideoStart video_start() override;
  DosVersion dos_version() override;
  bool shows_colour() override;
  bool shows_unicode() override { return utf8_; }
  std::uint32_t clock_seed() override;
  void flush() override;
  [[noreturn]] void halt(std::uint8_t code) override;

  // Gives the terminal back as it was found; the device draws nothing afterwards.
  void give_back();

 private:
  enum class Mode : std::uint8_t { found, program, raw };

  void take();
  void use_mode(Mode mode);
  void notice_signals();

  void flush_now_and_then();

  void plain_text(Bytes text);
  void plain_line_end();
  void put_cell_glyph(std::uint8_t c, char32_t character);
  void tty_line_end();

  void show_page();
  void draw();
  void write_page_text();
  void show_cursor(bool visible);
  TerminalSize terminal_size() const;

  void read_input(int timeout_ms);
  std::uint32_t ms_since_last_byte() const;
  static std::uint64_t now_ns();

  TerminalOptions options_;
  bool in_tty_ = false;
  bool out_tty_ = false;
  bool errors_apart_ = false;  // standard error is another file than the output
  bool utf8_ = false;
  bool colour_ = false;
  bool lines_escapes_ = false;  // line output may carry escape sequences
  int screen_fd_ = -1;          // where the full screen goes
  bool own_screen_fd_ = false;  // the controlling terminal, opened here
  bool page_escapes_ = false;   // the page is drawn with escape sequences
  bool page_text_ = false;      // the page is written as rows of plain text
  bool given_back_ = false;
  // Shared with the signal handlers when this device catches signals.
  std::unique_ptr<TerminalSignals> own_signals_;
  TerminalSignals* signals_ = nullptr;

  TerminalOutput out_;
  std::uint64_t last_flush_ns_ = 0;
  bool cursor_hidden_ = false;

  // Line output.
  std::size_t column_ = 0;
  std::vector<std::uint8_t> plain_line_;    // not a terminal: the line not yet written
  std::vector<char32_t> plain_characters_;  // what its cells of byte 0 show
  unsigned rows_up_ = 0;                    // moves up that plain output could not make

  // Full screen.
  bool full_screen_ = false;
  bool redraw_all_ = true;
  bool have_view_ = false;
  ScreenView view_{};
  std::vector<std::uint8_t> view_cells_;  // a copy of the last screen presented
  std::vector<char32_t> view_characters_;
  PageRenderer renderer_;
  TerminalSize size_{};                     // the part of the terminal in use
  std::vector<std::uint8_t> text_written_;  // the page last written as text

  // Keys.
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_length_ = 0;
  std::uint64_t last_byte_ns_ = 0;
  bool input_ended_ = false;
};

}  // namespace rewrap::platform
