// The title page in a real UTF-8 terminal: what the terminal sends for other keys
// than the asked one, a typed letter or the asked F-key with Shift, Ctrl or Alt,
// must not pass for it.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/asked_key.hpp"
#include "support/run_binary.hpp"
#include "support/temp_dir.hpp"
#include "support/tmux.hpp"

namespace rewrap::testing {
namespace {

const std::string notes =
    "A line that is long enough to be cut by the reflow, since it runs on past the width "
    "of seventy-eight characters.\r\nA short one.\r\n";

const std::string quit_question = "Quit rewrap now?";

// The key the page asks for: 0 for Enter, n for Fn; -1 while no prompt shows.
int asked(const TmuxSession& tmux) {
  return asked_key(tmux.screen()).value_or(-1);
}

// Bytes as the terminal would send them for a key, whatever tmux makes of names.
void send_bytes(const TmuxSession& tmux, std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char byte[4];
    std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned char>(c));
    hex += byte;
  }
  tmux.tmux("send-keys -t " + tmux.name() + " -H" + hex);
}

// The numbers of rxvt's F1 to F10 in ESC [ n ~, and of the same keys with Shift.
constexpr int rxvt_number[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21};
constexpr int rxvt_shifted_number[] = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_available()) GTEST_SKIP() << "\n*** NOT TESTED: tmux is not installed ***\n";
    dir.write_file("notes.txt", notes);
  }

  // A run in a UTF-8 locale, whatever the test's own, waiting on the title page.
  std::unique_ptr<TmuxSession> start() {
    auto tmux = std::make_unique<TmuxSession>(dir.path(),
                                              "LC_ALL=C.UTF-8 '" + rewrap_binary() + "' notes.txt");
    EXPECT_TRUE(tmux->wait_for([&](const std::string&) { return asked(*tmux) >= 0; }))
        << tmux->screen();
    return tmux;
  }

  // The page still waits for its key: Esc opens the quit dialog there, and another
  // key brings back the same prompt. Had a key passed, the reflow would have run.
  void expect_still_waiting(TmuxSession& tmux, int challenge) {
    tmux.send_keys({"Escape"});
    ASSERT_TRUE(tmux.wait_for_text(quit_question)) << tmux.screen();
    tmux.send_keys({"n"});
    ASSERT_TRUE(tmux.wait_for(
        [](const std::string& s) { return s.find(quit_question) == std::string::npos; }));
    EXPECT_EQ(asked(tmux), challenge) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.txt"), notes);
    EXPECT_FALSE(dir.exists("notes.bak"));
  }

  void expect_asked_key_reflows(TmuxSession& tmux, int challenge) {
    tmux.send_keys({key_name(challenge)});
    ASSERT_EQ(tmux.wait_for_exit(), 0) << tmux.screen();
    EXPECT_EQ(dir.read_file("notes.bak"), notes);
    EXPECT_NE(dir.read_file("notes.txt"), notes);
  }

  TempDir dir;
};

TEST_F(Keys, LetterWhoseSecondByteIsTheAskedKeysCodeIsAWrongKey) {
  auto tmux = start();
  const int challenge = asked(*tmux);
  ASSERT_GE(challenge, 0) << tmux->screen();
  if (challenge == 0) {
    tmux->send_keys({"C-j"});  // the line feed, which is no Enter
  } else {
    // ß and à to è are C3 9F to C3 A8 in UTF-8: their second bytes are 159 to 168,
    // the key codes of F1 to F10.
    send_bytes(*tmux, std::string{'\xc3', static_cast<char>(158 + challenge)});
  }
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

TEST_F(Keys, AskedFunctionKeyWithShiftCtrlOrAltIsAWrongKey) {
  // Enter has no such forms: run again until an F-key is asked (ten times in eleven).
  std::unique_ptr<TmuxSession> tmux;
  int challenge = 0;
  for (int run = 0; run < 10 && challenge <= 0; ++run) {
    tmux = start();
    challenge = asked(*tmux);
  }
  ASSERT_GT(challenge, 0) << "only Enter was asked";
  const std::string f = key_name(challenge);
  // xterm's forms, as tmux sends them
  tmux->send_keys({"S-" + f, "C-" + f, "M-" + f, "C-S-" + f});
  // rxvt's Shift and Ctrl, and Alt as an ESC before the key
  const std::string n = std::to_string(rxvt_number[challenge - 1]);
  send_bytes(*tmux, "\x1b[" + std::to_string(rxvt_shifted_number[challenge - 1]) + "~" + "\x1b[" +
                        n + "^" + "\x1b\x1b[" + n + "~");
  expect_still_waiting(*tmux, challenge);
  expect_asked_key_reflows(*tmux, challenge);
}

}  // namespace
}  // namespace rewrap::testing
