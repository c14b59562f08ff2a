#pragma once
// The console as the run sequence hands it to the title screen: every module started,
// then the screen mode set up. Shared by the screen and title tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "main/program.hpp"
#include "platform/console/console.hpp"
#include "screen/colours.hpp"
#include "screen/windows.hpp"
#include "support/console_fixture.hpp"

namespace rewrap::testing {

using Settings = platform::TestConsole::Settings;

inline Settings video(std::uint8_t bios_mode, std::uint8_t rows = 25, std::uint8_t attr = 0x07) {
  Settings settings;
  settings.video.bios_mode = bios_mode;
  settings.video.rows = rows;
  settings.video.attr_under_cursor = attr;
  return settings;
}

// Every cell of the screen, character and attribute bytes as the memory holds them.
using Cells = std::vector<std::uint8_t>;

inline Cells screen_cells() {
  const std::uint8_t* memory = platform::video_memory(platform::video_segment());
  const std::size_t size =
      static_cast<std::size_t>(platform::bios_columns()) * platform::screen_rows() * 2;
  return Cells(memory, memory + size);
}

class StartedConsole : public ConsoleTest {
 protected:
  void SetUp() override { begin(Settings{}); }
  void TearDown() override {
    while (screen::window_stack != nullptr) screen::close_window();
  }

  void begin(const Settings& settings) {
    start(settings);
    main::start_modules();
    screen::init_screen_mode();
  }
};

}  // namespace rewrap::testing
