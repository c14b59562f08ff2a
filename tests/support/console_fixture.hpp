#pragma once
// A test console under the console model, started as the program starts it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/console/console.hpp"
#include "platform/console/test_console.hpp"

namespace rewrap::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { start(platform::TestConsole::Settings{}); }

  void start(platform::TestConsole::Settings settings) {
    console = std::make_unique<platform::TestConsole>(settings);
    platform::use_device(*console);
    platform::start_console();
  }

  // The characters of one screen row (1-based), as the cells hold them.
  static std::string row_text(int row, int from = 1, int to = 80) {
    std::string s;
    for (int x = from; x <= to; ++x)
      s += static_cast<char>(platform::cell_char(static_cast<std::uint8_t>(x - 1),
                                                 static_cast<std::uint8_t>(row - 1)));
    return s;
  }
  static std::uint8_t attr_at(int x, int y) {
    return platform::cell_attr(static_cast<std::uint8_t>(x - 1), static_cast<std::uint8_t>(y - 1));
  }

  std::unique_ptr<platform::TestConsole> console;
};

}  // namespace rewrap::testing
