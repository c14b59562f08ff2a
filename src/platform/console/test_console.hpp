#pragma once
// The console device for tests: keys come from a script, delays and tones are
// recorded, the end of the program is an exception with its exit code, and the line
// output is kept as text lines.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/device.hpp"

namespace rewrap::platform {

// Thrown by the test console where the program would end.
struct Halted {
  std::uint8_t code;
};

struct Tone {
  std::uint16_t hz;     // 0: speaker off
  std::uint64_t at_ms;  // recorded time when it started
};

class TestConsole final : public Device {
 public:
  struct Settings {
    VideoStart video{};
    DosVersion dos{5, 0};
    bool colour = true;
    bool unicode = false;
    std::uint32_t seed = 1;
  };

  TestConsole();
  explicit TestConsole(Settings settings);

  // The key script.
  void type(std::string_view keys);        // each byte one key
  void press_extended(std::uint8_t scan);  // 0, then the scan code
  void press_break();
  // Called when a key is wanted and the script is empty; may add keys. Without one,
  // or when it adds none, the input has ended.
  std::function<void()> on_key_wait;

  // What was recorded.
  std::vector<std::uint32_t> delays;
  std::uint64_t elapsed_ms = 0;
  std::vector<Tone> tones;
  std::vector<std::string> error_lines;  // what standard error would get besides the lines
  int presents = 0;
  ScreenView last_view{};     // as the last present showed it
  std::vector<int> discards;  // the count of presents at each discard of typed keys
  bool in_full_screen = false;
  bool line_cursor_visible = true;
  std::vector<std::string> lines() const { return transcript_; }  // line output, CP437 bytes
  std::string text() const;  // the line output joined with "\n"

  void line_text(reflow::Bytes text, std::uint8_t attr) override;
  void line_character(char32_t c, std::uint8_t attr) override;  // kept in UTF-8
  void line_end() override;
  void line_move(int dx, int dy) override;
  void error_line(reflow::Bytes text) override {
    error_lines.emplace_back(text.begin(), text.end());
  }
  void enter_full_screen() override { in_full_screen = true; }
  void leave_full_screen() override { in_full_screen = false; }
  void present(const ScreenView& view) override {
    ++presents;
    last_view = view;
  }
  void cursor_visible(bool visible) override { line_cursor_visible = visible; }
  KeyEvent next_key() override;
  bool take_break() override;
  void flush_keys() override { keys_.clear(); }
  // The script is keys piped in: kept. Recorded with the presents made before it.
  void discard_typed_ahead() override { discards.push_back(presents); }
  void delay_ms(std::uint32_t ms) override;
  void sound_on(std::uint16_t hz) override { tones.push_back({hz, elapsed_ms}); }
  void sound_off() override { tones.push_back({0, elapsed_ms}); }
  VideoStart video_start() override { return settings_.video; }
  DosVersion dos_version() override { return settings_.dos; }
  bool shows_colour() override { return settings_.colour; }
  bool shows_unicode() override { return settings_.unicode; }
  std::uint32_t clock_seed() override { return settings_.seed; }
  void flush() override {}
  [[noreturn]] void halt(std::uint8_t code) override { throw Halted{code}; }

 private:
  Settings settings_;
  std::deque<KeyEvent> keys_;
  bool break_pending_ = false;
  std::vector<std::string> transcript_{std::string()};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

}  // namespace rewrap::platform
