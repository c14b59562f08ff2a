#pragma once
// The user's terminal under the console model. Line output goes into the user's
// scrollback in the user's own colours; the full screen is drawn on the alternate
// screen, on the controlling terminal when the output is redirected; keys are read in
// raw mode and decoded into PC keys. A terminal that takes no escape sequence gets
// plain lines and the page as text. Whatever way the program ends, the terminal is
// given back as it was found.

#include <cstdint>
#include <memory>

#include "platform/terminal/device.hpp"
#include "platform/terminal/key_reader.hpp"
#include "platform/terminal/line_output.hpp"
#include "platform/terminal/page_output.hpp"
#include "platform/terminal/terminal_state.hpp"

namespace rewrap::platform {

struct TerminalSignals;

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

// The device itself owns the three parts, hands each the state they share, and
// takes and gives back the terminal as mirror images.
class TerminalDevice final : public Device {
 public:
  TerminalDevice();
  explicit TerminalDevice(TerminalOptions options);
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void line_text(reflow::Bytes text, std::uint8_t attr) override { lines_.line_text(text, attr); }
  void line_character(char32_t c, std::uint8_t attr) override { lines_.line_character(c, attr); }
  void line_end() override { lines_.line_end(); }
  void line_move(int dx, int dy) override { lines_.line_move(dx, dy); }
  void error_line(reflow::Bytes text) override { lines_.error_line(text); }

  void enter_full_screen() override { page_.enter_full_screen(); }
  void leave_full_screen() override { page_.leave_full_screen(); }
  void present(const ScreenView& screen) override { page_.present(screen); }
  void cursor_visible(bool visible) override { page_.cursor_visible(visible); }

  KeyEvent next_key() override { return keys_.next_key(); }
  bool take_break() override { return keys_.take_break(); }
  void flush_keys() override { keys_.flush_keys(); }
  void discard_typed_ahead() override { keys_.discard_typed_ahead(); }

  void delay_ms(std::uint32_t ms) override;
  void sound_on(std::uint16_t) override {}  // there is no PC speaker
  void sound_off() override {}

  VideoStart video_start() override;
  DosVersion dos_version() override;
  bool shows_colour() override;
  bool shows_unicode() override { return state_.utf8; }
  std::uint32_t clock_seed() override;
  void flush() override { state_.flush(); }
  [[noreturn]] void halt(std::uint8_t code) override;

  // Gives the terminal back as it was found; the device draws nothing afterwards.
  void give_back();

 private:
  void take();

  TerminalState state_;
  std::unique_ptr<TerminalSignals> own_signals_;  // when this device catches no signals
  LineOutput lines_{state_};
  PageOutput page_{state_};
  KeyReader keys_{state_, page_};
};

}  // namespace rewrap::platform
