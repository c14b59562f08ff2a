#pragma once
// The title screen driven like a user: at every key wait the screen is recorded, read
// and answered.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/console/test_console.hpp"
#include "screen/started_console.hpp"
#include "title/title_screen.hpp"

namespace rewrap::testing {

// What the user saw when a key was wanted.
struct Wait {
  Cells cells;
  std::uint16_t cursor_shape;
  std::uint8_t x;  // cursor, relative to the current window
  std::uint8_t y;
};

class TitleTest : public StartedConsole {
 protected:
  // The challenge table: prompt 0 asks for Enter, prompt n for Fn.
  static std::array<std::string, 11> prompts() {
    using namespace messages;
    return {MSG_KEY_PROMPT_ENTER.str(), MSG_KEY_PROMPT_F1.str(), MSG_KEY_PROMPT_F2.str(),
            MSG_KEY_PROMPT_F3.str(),    MSG_KEY_PROMPT_F4.str(), MSG_KEY_PROMPT_F5.str(),
            MSG_KEY_PROMPT_F6.str(),    MSG_KEY_PROMPT_F7.str(), MSG_KEY_PROMPT_F8.str(),
            MSG_KEY_PROMPT_F9.str(),    MSG_KEY_PROMPT_F10.str()};
  }

  // The screen column at which a prompt stands centred in the title's interior.
  static int prompt_column(const std::string& prompt) {
    return (78 - static_cast<int>(prompt.size())) / 2 + 1 + 1;
  }

  // The challenge whose prompt stands centred on screen row 24, -1 when none does.
  static int asked_challenge() {
    int asked = -1;
    std::size_t longest = 0;
    const auto all = prompts();
    for (std::size_t i = 0; i < all.size(); ++i) {
      const std::string& prompt = all[i];
      const int at = prompt_column(prompt);
      const int end = at + static_cast<int>(prompt.size());
      if (prompt.empty() || row_text(24, at, end - 1) != prompt) continue;
      if (end <= 79 && row_text(24, end, end) != " ") continue;
      if (prompt.size() > longest) {
        longest = prompt.size();
        asked = static_cast<int>(i);
      }
    }
    return asked;
  }

  static constexpr std::uint8_t f1_scan = 59;

  void press_challenge(int which) {
    if (which == 0) {
      console->type("\r");
    } else {
      console->press_extended(static_cast<std::uint8_t>(f1_scan - 1 + which));
    }
  }
  void press_asked() {
    const int asked = asked_challenge();
    ASSERT_GE(asked, 0) << "no prompt on the screen";
    press_challenge(asked);
  }

  // Calls answer(n) at the n-th key wait (from 0) after recording the screen.
  void on_each_wait(std::function<void(std::size_t)> answer) {
    console->on_key_wait = [this, answer] {
      waits.push_back(
          {screen_cells(), platform::cursor_shape(), platform::where_x(), platform::where_y()});
      answer(waits.size() - 1);
    };
  }

  // The exit code when the title screen ended the program, none when it returned.
  static std::optional<int> show() {
    try {
      title::show_title_screen();
    } catch (const platform::Halted& halted) {
      return halted.code;
    }
    return std::nullopt;
  }

  // A seed for the runtime's clock under which the title screen asks for `which`.
  static std::uint32_t seed_for(int which) {
    for (std::uint32_t seed = 1;; ++seed) {
      platform::rand_seed = seed;
      if (platform::random(11) == which) return seed;
    }
  }

  // Something on the screen before the title screen, like the banner.
  static void write_banner() {
    const std::uint8_t own_attr = platform::text_attr;
    platform::write_line();
    platform::text_attr = 0x0F;
    platform::write_text("Banner line one, in white");
    platform::write_line();
    platform::write_text("Banner line two");
    platform::write_line();
    platform::text_attr = own_attr;
    platform::write_line();
  }

  std::vector<Wait> waits;
};

}  // namespace rewrap::testing
