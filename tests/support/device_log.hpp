#pragma once
// A device that writes down every line-output call, pause and break check the console
// makes, in order, and hands each on to a test console: two runs that must look the
// same to the user must leave the same log.

#include <cstdint>
#include <string>

#include "platform/console/test_console.hpp"
#include "platform/terminal/device.hpp"

namespace rewrap::testing {

class DeviceLog final : public platform::Device {
 public:
  // Holds a reference only, so the test console must outlive this object.
  explicit DeviceLog(platform::TestConsole& inner) : inner_(inner) {}

  std::string log;  // one line per call

  void line_text(reflow::Bytes text, std::uint8_t attr) override {
    log += "text " + std::string(text.begin(), text.end()) + " " + std::to_string(attr) + "\n";
    inner_.line_text(text, attr);
  }
  void line_end() override {
    log += "end\n";
    inner_.line_end();
  }
  void line_move(int dx, int dy) override {
    log += "move " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
    inner_.line_move(dx, dy);
  }
  void line_character(char32_t c, std::uint8_t attr) override {
    log += "character " + std::to_string(static_cast<std::uint32_t>(c)) + " " +
           std::to_string(attr) + "\n";
    inner_.line_character(c, attr);
  }
  void error_line(reflow::Bytes text) override {
    log += "error " + std::string(text.begin(), text.end()) + "\n";
    inner_.error_line(text);
  }
  void enter_full_screen() override {
    log += "full screen\n";
    inner_.enter_full_screen();
  }
  void leave_full_screen() override {
    log += "lines\n";
    inner_.leave_full_screen();
  }
  void present(const platform::ScreenView& screen) override {
    log += "present\n";
    inner_.present(screen);
  }
  void cursor_visible(bool visible) override {
    log += visible ? "cursor on\n" : "cursor off\n";
    inner_.cursor_visible(visible);
  }
  platform::KeyEvent next_key() override { return inner_.next_key(); }
  bool take_break() override {
    log += "break?\n";
    return inner_.take_break();
  }
  void flush_keys() override { inner_.flush_keys(); }
  void discard_typed_ahead() override { inner_.discard_typed_ahead(); }
  void delay_ms(std::uint32_t ms) override {
    log += "delay " + std::to_string(ms) + "\n";
    inner_.delay_ms(ms);
  }
  void sound_on(std::uint16_t hz) override { inner_.sound_on(hz); }
  void sound_off() override { inner_.sound_off(); }
  platform::VideoStart video_start() override { return inner_.video_start(); }
  platform::DosVersion dos_version() override { return inner_.dos_version(); }
  bool shows_colour() override { return inner_.shows_colour(); }
  bool shows_unicode() override { return inner_.shows_unicode(); }
  std::uint32_t clock_seed() override { return inner_.clock_seed(); }
  void flush() override { inner_.flush(); }
  [[noreturn]] void halt(std::uint8_t code) override { inner_.halt(code); }

 private:
  platform::TestConsole& inner_;
};

}  // namespace rewrap::testing
