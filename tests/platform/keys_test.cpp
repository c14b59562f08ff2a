#include "platform/keys.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace rewrap::platform {
namespace {

Bytes bytes(std::string_view s) {
  return bytes_of(s);
}

struct KeyCase {
  const char* name;
  std::string_view sent;
  std::uint8_t code;
  std::uint8_t scan;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

// What real terminals send for the keys the program knows.
constexpr KeyCase key_cases[] = {
    {"Enter_CR", "\r", 13, 0},
    {"Enter_LF", "\n", 13, 0},
    {"letter", "a", 'a', 0},
    {"CtrlC_in_a_key_wait", "\x03", 3, 0},
    {"Backspace_DEL", "\x7f", 127, 0},
    {"high_byte", "\xe9", 0xE9, 0},
    {"C1_CSI_byte_is_just_a_byte", "\x9b", 0x9B, 0},
    // xterm, VT100 application keypad
    {"F1_SS3", "\x1bOP", 0, 59},
    {"F2_SS3", "\x1bOQ", 0, 60},
    {"F3_SS3", "\x1bOR", 0, 61},
    {"F4_SS3", "\x1bOS", 0, 62},
    // VT220 style, also xterm's F5 and up
    {"F1_tilde", "\x1b[11~", 0, 59},
    {"F2_tilde", "\x1b[12~", 0, 60},
    {"F3_tilde", "\x1b[13~", 0, 61},
    {"F4_tilde", "\x1b[14~", 0, 62},
    {"F5_tilde", "\x1b[15~", 0, 63},
    {"F6_tilde", "\x1b[17~", 0, 64},
    {"F7_tilde", "\x1b[18~", 0, 65},
    {"F8_tilde", "\x1b[19~", 0, 66},
    {"F9_tilde", "\x1b[20~", 0, 67},
    {"F10_tilde", "\x1b[21~", 0, 68},
    {"F11", "\x1b[23~", 0, 133},
    {"F12", "\x1b[24~", 0, 134},
    // linux console
    {"F1_linux", "\x1b[[A", 0, 59},
    {"F2_linux", "\x1b[[B", 0, 60},
    {"F3_linux", "\x1b[[C", 0, 61},
    {"F4_linux", "\x1b[[D", 0, 62},
    {"F5_linux", "\x1b[[E", 0, 63},
    // xterm with modifiers
    {"Shift_F1_xterm", "\x1b[1;2P", 0, 59},
    {"Ctrl_F4_xterm", "\x1b[1;5S", 0, 62},
    {"Ctrl_F5_xterm", "\x1b[15;5~", 0, 63},
    {"Shift_F10_xterm", "\x1b[21;2~", 0, 68},
    {"Shift_F1_old_xterm", "\x1bO2P", 0, 59},
    {"Ctrl_Up", "\x1b[1;5A", 0, 72},
    // rxvt modifiers
    {"Shift_F5_rxvt", "\x1b[15$", 0, 63},
    {"Ctrl_F6_rxvt", "\x1b[17^", 0, 64},
    {"Ctrl_Shift_F7_rxvt", "\x1b[18@", 0, 65},
    // cursor keys, normal and application mode
    {"Up", "\x1b[A", 0, 72},
    {"Down", "\x1b[B", 0, 80},
    {"Right", "\x1b[C", 0, 77},
    {"Left", "\x1b[D", 0, 75},
    {"Up_SS3", "\x1bOA", 0, 72},
    {"Down_SS3", "\x1bOB", 0, 80},
    {"Right_SS3", "\x1bOC", 0, 77},
    {"Left_SS3", "\x1bOD", 0, 75},
    {"Home_CSI", "\x1b[H", 0, 71},
    {"Home_SS3", "\x1bOH", 0, 71},
    {"Home_VT220", "\x1b[1~", 0, 71},
    {"Home_rxvt", "\x1b[7~", 0, 71},
    {"End_CSI", "\x1b[F", 0, 79},
    {"End_SS3", "\x1bOF", 0, 79},
    {"End_VT220", "\x1b[4~", 0, 79},
    {"End_rxvt", "\x1b[8~", 0, 79},
    {"PageUp", "\x1b[5~", 0, 73},
    {"PageDown", "\x1b[6~", 0, 81},
    {"Insert", "\x1b[2~", 0, 82},
    {"Delete", "\x1b[3~", 0, 83},
    {"Shift_Delete", "\x1b[3;2~", 0, 83},
};

class DecodeKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKey, WholeSequenceIsOneKey) {
  const KeyCase& c = GetParam();
  const DecodeResult r = decode_key(bytes(c.sent), 0);
  ASSERT_EQ(r.kind, Decoded::key);
  EXPECT_EQ(r.consumed, c.sent.size());
  EXPECT_FALSE(r.key.end);
  EXPECT_EQ(r.key.code, c.code);
  EXPECT_EQ(r.key.scan, c.scan);
}

TEST_P(DecodeKey, EveryProperPrefixWaitsForTheRest) {
  const KeyCase& c = GetParam();
  for (std::size_t n = 1; n < c.sent.size(); ++n)
    EXPECT_EQ(decode_key(bytes(c.sent.substr(0, n)), escape_timeout_ms - 1).kind,
              Decoded::need_more)
        << n << " bytes";
}

TEST_P(DecodeKey, KeyFollowedByAnotherLeavesTheOtherAlone) {
  const KeyCase& c = GetParam();
  const std::string joined = std::string(c.sent) + "\x1b[B";
  const DecodeResult r = decode_key(bytes(joined), 0);
  ASSERT_EQ(r.kind, Decoded::key);
  EXPECT_EQ(r.consumed, c.sent.size());
  const DecodeResult next = decode_key(bytes(joined).subspan(r.consumed), 0);
  EXPECT_EQ(next.kind, Decoded::key);
  EXPECT_EQ(next.key.scan, scan::down);
}

INSTANTIATE_TEST_SUITE_P(RealTerminals, DecodeKey, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SwallowCase {
  const char* name;
  std::string_view sent;
  std::size_t consumed;  // the rest of `sent` is left for the next key
};

void PrintTo(const SwallowCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr SwallowCase swallow_cases[] = {
    {"Shift_Tab", "\x1b[Z", 3},
    {"F13_xterm", "\x1b[25~", 5},
    {"unknown_tilde_number", "\x1b[99~", 5},
    {"tilde_without_number", "\x1b[~", 3},
    {"cursor_report", "\x1b[12;40R", 8},
    {"private_reply", "\x1b[?1;2c", 7},
    {"mouse_SGR", "\x1b[<0;10;5M", 10},
    {"intermediate_byte", "\x1b[1 q", 5},
    {"letter_with_count", "\x1b[2A", 4},
    {"keypad_enter_SS3", "\x1bOM", 3},
    {"SS3_with_modifier_unknown", "\x1bO5x", 4},
    {"Alt_x", "\x1bx", 2},
    {"Alt_Enter", "\x1b\r", 2},
    {"linux_unknown", "\x1b[[Z", 4},
    {"CSI_broken_by_CR_keeps_the_CR", "\x1b[1\r", 3},
    {"SS3_broken_by_control_keeps_it", "\x1bO\x03", 2},
    {"linux_broken_by_control", "\x1b[[\x01", 3},
};

class SwallowSequence : public ::testing::TestWithParam<SwallowCase> {};

TEST_P(SwallowSequence, UnknownSequenceNeverLeaksItsBytes) {
  const SwallowCase& c = GetParam();
  const DecodeResult r = decode_key(bytes(c.sent), 0);
  EXPECT_EQ(r.kind, Decoded::swallowed);
  EXPECT_EQ(r.consumed, c.consumed);
}

INSTANTIATE_TEST_SUITE_P(RealTerminals, SwallowSequence, ::testing::ValuesIn(swallow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeKeyTimeout, LoneEscIsEscOnlyOnceTheTerminalHasBeenSilent) {
  EXPECT_EQ(decode_key(bytes("\x1b"), 0).kind, Decoded::need_more);
  EXPECT_EQ(decode_key(bytes("\x1b"), 49).kind, Decoded::need_more);
  const DecodeResult r = decode_key(bytes("\x1b"), 50);
  ASSERT_EQ(r.kind, Decoded::key);
  EXPECT_EQ(r.key.code, 27);
  EXPECT_EQ(r.consumed, 1u);
}

TEST(DecodeKeyTimeout, SequenceCutOffByTheTimeoutIsSwallowedWhole) {
  for (const std::string_view partial : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\x1b[15"}) {
    EXPECT_EQ(decode_key(bytes(partial), 49).kind, Decoded::need_more);
    const DecodeResult r = decode_key(bytes(partial), 50);
    EXPECT_EQ(r.kind, Decoded::swallowed);
    EXPECT_EQ(r.consumed, partial.size());
  }
}

TEST(DecodeKeyTimeout, EscEscIsTwoEscs) {
  const DecodeResult first = decode_key(bytes("\x1b\x1b"), 0);
  ASSERT_EQ(first.kind, Decoded::key);
  EXPECT_EQ(first.key.code, 27);
  EXPECT_EQ(first.consumed, 1u);
  EXPECT_EQ(decode_key(bytes("\x1b"), 50).key.code, 27);
}

TEST(DecodeKeyTimeout, EscThenAnArrowIsEscAndTheArrow) {
  const DecodeResult first = decode_key(bytes("\x1b\x1b[A"), 0);
  ASSERT_EQ(first.kind, Decoded::key);
  EXPECT_EQ(first.key.code, 27);
  const DecodeResult second = decode_key(bytes("\x1b[A"), 0);
  EXPECT_EQ(second.key.scan, scan::up);
}

// Decodes a stream the way the device does: bytes arrive in the given pieces,
// and the terminal falls silent after the last one.
std::vector<KeyEvent> decode_stream(const std::vector<std::string>& pieces) {
  std::vector<KeyEvent> keys;
  std::string pending;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    pending += pieces[i];
    const bool silent = i + 1 == pieces.size();
    for (;;) {
      const DecodeResult r = decode_key(bytes(pending), silent ? escape_timeout_ms : 0);
      if (r.kind == Decoded::need_more) break;
      if (r.kind == Decoded::key) keys.push_back(r.key);
      pending.erase(0, r.consumed);
    }
  }
  EXPECT_TRUE(pending.empty());
  return keys;
}

TEST(DecodeKeyStream, SplitAndJoinedReadsGiveTheSameKeys) {
  const std::string typed = "a\x1bOP\x1b[15;5~\x1b[Z\r\x1b[[E\x1b[A\x1b";
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {
      {'a', 0}, {0, 59}, {0, 63}, {13, 0}, {0, 63}, {0, 72}, {27, 0}};
  const auto check = [&](const std::vector<KeyEvent>& keys) {
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].code, expected[i].first) << i;
      EXPECT_EQ(keys[i].scan, expected[i].second) << i;
    }
  };
  check(decode_stream({typed}));
  std::vector<std::string> one_by_one;
  for (const char c : typed) one_by_one.emplace_back(1, c);
  check(decode_stream(one_by_one));
  check(decode_stream({typed.substr(0, 2), typed.substr(2, 7), typed.substr(9)}));
}

TEST(DecodeKeyStream, EndlessParametersAreSwallowedInPieces) {
  const std::string endless = "\x1b[" + std::string(100, '1');
  const DecodeResult r = decode_key(bytes(endless), 0);
  EXPECT_EQ(r.kind, Decoded::swallowed);
  EXPECT_GT(r.consumed, 0u);
  EXPECT_LE(r.consumed, longest_sequence);
}

TEST(DecodeKeyStream, ArbitraryBytesAlwaysMakeProgressWithinBounds) {
  std::mt19937 random(12345);
  const std::string alphabet = "\x1b[O;0123456789~$^@ABCDEFHPQRSZ\r\n\x03\x7f\x9b?<q ";
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::uint8_t> pending(random() % 40);
    for (auto& b : pending)
      b = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                            : static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
    const Bytes view(pending.data(), pending.size());
    const std::uint32_t waited = random() % 100;
    const DecodeResult r = decode_key(view, waited);
    if (pending.empty()) {
      EXPECT_EQ(r.kind, Decoded::need_more);
      continue;
    }
    if (r.kind == Decoded::need_more) {
      EXPECT_LT(waited, escape_timeout_ms);
      EXPECT_LT(pending.size(), longest_sequence);
      EXPECT_EQ(pending[0], 27);
    } else {
      EXPECT_GE(r.consumed, 1u);
      EXPECT_LE(r.consumed, pending.size());
    }
  }
}

}  // namespace
}  // namespace rewrap::platform
