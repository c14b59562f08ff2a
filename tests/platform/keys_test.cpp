#include "platform/terminal/keys.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/cp437.hpp"

namespace rewrap::platform {
namespace {

using reflow::Bytes;
using reflow::bytes_of;

Bytes bytes(std::string_view s) {
  return bytes_of(s);
}

struct KeyCase {
  const char* name;
  std::string_view sent;
  std::uint8_t code;
  std::uint8_t scan;
  Typing typing = Typing::utf8;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr Typing bytes_locale = Typing::single_bytes;

// What real terminals send for the keys the program knows.
constexpr KeyCase key_cases[] = {
    {"Enter_CR", "\r", 13, 0},
    {"CtrlJ_LF", "\n", 10, 0},
    {"Tab", "\t", 9, 0},
    {"Backspace_DEL", "\x7f", 8, 0},
    {"Backspace_CtrlH", "\b", 8, 0},
    {"letter", "a", 'a', 0},
    {"CtrlC_in_a_key_wait", "\x03", 3, 0},
    // a locale of single bytes: each byte that is no part of a UTF-8 character is the
    // PC code it is; a character in UTF-8 is one key, as in a UTF-8 locale
    {"C1_CSI_byte_is_just_a_byte", "\x9b", 0x9B, 0, bytes_locale},
    {"a_umlaut_in_single_bytes", "ä", 132, 0, bytes_locale},
    {"a_ring_in_single_bytes_is_no_F7", "å", 134, 0, bytes_locale},
    {"euro_in_single_bytes", "€", 0, 0, bytes_locale},
    // UTF-8: one character, its code page 437 code
    {"a_umlaut", "ä", 132, 0},
    {"sharp_s", "ß", 225, 0},
    {"e_grave", "è", 138, 0},
    {"inverted_exclamation", "¡", 173, 0},
    {"n_tilde_is_the_PCs_164", "ñ", 164, 0},
    {"no_break_space", "\u00a0", 255, 0},
    {"box_line_3_bytes", "─", 196, 0},
    {"peseta_3_bytes", "₧", 158, 0},
    // UTF-8 without a PC code: an extended key without a scan code
    {"o_slash_2_bytes", "ø", 0, 0},
    {"euro_3_bytes", "€", 0, 0},
    {"clef_4_bytes", "𝄞", 0, 0},
    {"control_picture_is_no_character", "♪", 0, 0},
    // xterm, VT100 application keypad
    {"F1_SS3", "\x1bOP", 0, 59},
    {"F2_SS3", "\x1bOQ", 0, 60},
    {"F3_SS3", "\x1bOR", 0, 61},
    {"F4_SS3", "\x1bOS", 0, 62},
    // VT220 style, also xterm's F5 and up, tmux and the linux console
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
    // xterm and tmux with modifiers: Shift 2, Alt 3, Ctrl 5, and their sums
    {"Shift_F1_xterm", "\x1b[1;2P", 0, 84},
    {"Alt_F1_xterm", "\x1b[1;3P", 0, 104},
    {"Ctrl_F1_xterm", "\x1b[1;5P", 0, 94},
    {"Ctrl_F4_xterm", "\x1b[1;5S", 0, 97},
    {"Shift_F5_xterm", "\x1b[15;2~", 0, 88},
    {"Shift_F6_xterm", "\x1b[17;2~", 0, 89},
    {"Alt_F6_xterm", "\x1b[17;3~", 0, 109},
    {"Ctrl_F6_xterm", "\x1b[17;5~", 0, 99},
    {"Shift_F10_xterm", "\x1b[21;2~", 0, 93},
    {"Ctrl_Shift_F6_is_Ctrl", "\x1b[17;6~", 0, 99},
    {"Ctrl_Alt_F6_is_Alt", "\x1b[17;7~", 0, 109},
    {"Alt_Shift_F6_is_Alt", "\x1b[17;4~", 0, 109},
    {"Meta_F6_is_Alt", "\x1b[17;9~", 0, 109},
    {"modifier_the_PC_lacks_is_Alt", "\x1b[17;17~", 0, 109},
    {"no_modifier_F6", "\x1b[17;1~", 0, 64},
    {"Shift_F11_xterm", "\x1b[23;2~", 0, 135},
    {"Ctrl_F12_xterm", "\x1b[24;5~", 0, 138},
    // SS3 with modifiers, from older xterms and others
    {"Shift_F1_SS3", "\x1bO2P", 0, 84},
    {"Alt_F3_SS3", "\x1bO3R", 0, 106},
    {"Ctrl_F2_SS3", "\x1bO5Q", 0, 95},
    {"Shift_F4_SS3_two_numbers", "\x1bO1;2S", 0, 87},
    // rxvt and the linux console: Shift-F1 and Shift-F2 are F11 and F12, Shift-F3 to
    // Shift-F10 are F13 to F20
    {"Shift_F1_rxvt_is_F11", "\x1b[23~", 0, 133},
    {"Shift_F3_rxvt", "\x1b[25~", 0, 86},
    {"Shift_F4_rxvt", "\x1b[26~", 0, 87},
    {"Shift_F5_rxvt", "\x1b[28~", 0, 88},
    {"Shift_F6_rxvt", "\x1b[29~", 0, 89},
    {"Shift_F7_rxvt", "\x1b[31~", 0, 90},
    {"Shift_F10_rxvt", "\x1b[34~", 0, 93},
    // rxvt marks Shift with $, Ctrl with ^, both with @
    {"Ctrl_F1_rxvt", "\x1b[11^", 0, 94},
    {"Shift_F1_dollar", "\x1b[11$", 0, 84},
    {"Shift_F5_dollar", "\x1b[15$", 0, 88},
    {"Ctrl_F6_rxvt", "\x1b[17^", 0, 99},
    {"Ctrl_Shift_F6_rxvt", "\x1b[29^", 0, 99},
    {"Ctrl_Shift_F7_rxvt", "\x1b[18@", 0, 100},
    {"Shift_F11_rxvt", "\x1b[23$", 0, 135},
    // Alt as ESC before the key
    {"Alt_F1_ESC_prefix", "\x1b\x1bOP", 0, 104},
    {"Alt_F6_ESC_prefix", "\x1b\x1b[17~", 0, 109},
    {"Alt_Ctrl_F6_ESC_prefix_is_Alt", "\x1b\x1b[17^", 0, 109},
    {"Alt_F1_linux_ESC_prefix", "\x1b\x1b[[A", 0, 104},
    {"Alt_Up_ESC_prefix", "\x1b\x1b[A", 0, 152},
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
    // cursor keys with modifiers: Shift keeps the code
    {"Shift_Delete", "\x1b[3;2~", 0, 83},
    {"Shift_Delete_rxvt", "\x1b[3$", 0, 83},
    {"Ctrl_Up", "\x1b[1;5A", 0, 141},
    {"Ctrl_Home", "\x1b[1;5H", 0, 119},
    {"Alt_PageDown", "\x1b[6;3~", 0, 161},
    {"Ctrl_Insert_rxvt", "\x1b[2^", 0, 146},
    // the keypad's Enter in application mode is Enter
    {"keypad_Enter_SS3", "\x1bOM", 13, 0},
    {"keypad_Enter_with_modifier_has_no_code", "\x1bO5M", 0, 0},
    // Shift-Tab, and Tab with Ctrl or Alt
    {"Shift_Tab", "\x1b[Z", 0, 15},
    {"Ctrl_Shift_Tab_is_Ctrl_Tab", "\x1b[1;5Z", 0, 148},
    {"Alt_Shift_Tab_ESC_prefix", "\x1b\x1b[Z", 0, 165},
    // Alt with an ordinary key, as ESC before it: the PC's Alt codes
    {"Alt_a",
     "\x1b"
     "a",
     0, 30},
    {"Alt_Shift_A",
     "\x1b"
     "A",
     0, 30},
    {"Alt_x", "\x1bx", 0, 45},
    {"Alt_z", "\x1bz", 0, 44},
    {"Alt_q", "\x1bq", 0, 16},
    {"Alt_m", "\x1bm", 0, 50},
    {"Alt_1",
     "\x1b"
     "1",
     0, 120},
    {"Alt_0",
     "\x1b"
     "0",
     0, 129},
    {"Alt_Enter", "\x1b\r", 0, 28},
    {"Alt_Backspace", "\x1b\x7f", 0, 14},
    {"Alt_punctuation_has_no_code", "\x1b,", 0, 0},
    {"Alt_a_umlaut_has_no_code", "\x1bä", 0, 0},
};

class DecodeKey : public ::testing::TestWithParam<KeyCase> {};

// Escape sequences are the same whatever the locale.
std::vector<Typing> typings_of(const KeyCase& c) {
  if (c.sent[0] == '\x1b') return {Typing::single_bytes, Typing::utf8};
  return {c.typing};
}

TEST_P(DecodeKey, WholeSequenceIsOneKey) {
  const KeyCase& c = GetParam();
  for (const Typing typing : typings_of(c)) {
    const DecodeResult r = decode_key(bytes(c.sent), 0, typing);
    ASSERT_EQ(r.kind, Decoded::key);
    EXPECT_EQ(r.consumed, c.sent.size());
    EXPECT_FALSE(r.key.end);
    EXPECT_EQ(r.key.code, c.code);
    EXPECT_EQ(r.key.scan, c.scan);
  }
}

TEST_P(DecodeKey, EveryProperPrefixWaitsForTheRest) {
  const KeyCase& c = GetParam();
  for (std::size_t n = 1; n < c.sent.size(); ++n)
    EXPECT_EQ(decode_key(bytes(c.sent.substr(0, n)), escape_timeout_ms - 1, c.typing).kind,
              Decoded::need_more)
        << n << " bytes";
}

TEST_P(DecodeKey, KeyFollowedByAnotherLeavesTheOtherAlone) {
  const KeyCase& c = GetParam();
  const std::string joined = std::string(c.sent) + "\x1b[B";
  const DecodeResult r = decode_key(bytes(joined), 0, c.typing);
  ASSERT_EQ(r.kind, Decoded::key);
  EXPECT_EQ(r.consumed, c.sent.size());
  const DecodeResult next = decode_key(bytes(joined).subspan(r.consumed), 0, c.typing);
  EXPECT_EQ(next.kind, Decoded::key);
  EXPECT_EQ(next.key.scan, scan::down);
}

INSTANTIATE_TEST_SUITE_P(RealTerminals, DecodeKey, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes that make no key of ours: swallowed, or one key without a code.
struct SwallowCase {
  const char* name;
  std::string_view sent;
  std::size_t consumed;  // the rest of `sent` is left for the next key
  Decoded as = Decoded::swallowed;
};

void PrintTo(const SwallowCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr SwallowCase swallow_cases[] = {
    {"F21_and_gaps", "\x1b[22~", 5},
    {"unknown_tilde_number", "\x1b[99~", 5},
    {"tilde_without_number", "\x1b[~", 3},
    {"cursor_report", "\x1b[12;40R", 8},
    {"private_reply", "\x1b[?1;2c", 7},
    {"mouse_SGR", "\x1b[<0;10;5M", 10},
    {"intermediate_byte", "\x1b[1 q", 5},
    {"letter_with_count", "\x1b[2A", 4},
    {"letter_with_count_and_modifier", "\x1b[2;2P", 6},
    {"three_numbers", "\x1b[1;2;3P", 8},
    {"sub_parameters", "\x1b[17;5:1~", 9},
    {"SS3_with_modifier_unknown", "\x1bO5x", 4},
    // Alt with a character the PC has no Alt code for: one key without a code
    {"Alt_a_umlaut_whole", "\x1b\xc3\xa4", 3, Decoded::key},
    {"Alt_clef_whole", "\x1b\xf0\x9d\x84\x9e", 5, Decoded::key},
    {"linux_unknown", "\x1b[[Z", 4},
    {"CSI_broken_by_CR_keeps_the_CR", "\x1b[1\r", 3},
    {"SS3_broken_by_control_keeps_it", "\x1bO\x03", 2},
    {"linux_broken_by_control", "\x1b[[\x01", 3},
    // bytes that are no UTF-8 character: one key for as many bytes as belong together,
    // so that no byte of them becomes a key of its own
    {"lone_continuation_byte_of_a_umlaut", "\xa4", 1, Decoded::key},
    {"overlong_lead", "\xc0\xa4", 1, Decoded::key},
    {"lead_then_ASCII", "\xc3x", 1, Decoded::key},
    {"two_of_three_then_ASCII", "\xe2\x82x", 2, Decoded::key},
    {"surrogate", "\xed\xa0\x80", 1, Decoded::key},
    {"past_the_last_code_point", "\xf4\x90\x80\x80", 1, Decoded::key},
    {"lead_F5", "\xf5\x80", 1, Decoded::key},
    {"byte_FF", "\xff", 1, Decoded::key},
    {"lead_then_escape_sequence", "\xc3\x1b[17~", 1, Decoded::key},
};

class SwallowSequence : public ::testing::TestWithParam<SwallowCase> {};

TEST_P(SwallowSequence, NoKeyOfOursNeverLeaksItsBytes) {
  const SwallowCase& c = GetParam();
  const DecodeResult r = decode_key(bytes(c.sent), 0, Typing::utf8);
  EXPECT_EQ(r.kind, c.as);
  EXPECT_EQ(r.consumed, c.consumed);
  EXPECT_EQ(r.key.code, 0);
  EXPECT_EQ(r.key.scan, scan::none);
}

INSTANTIATE_TEST_SUITE_P(RealTerminals, SwallowSequence, ::testing::ValuesIn(swallow_cases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string utf8_of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  const std::size_t length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  std::string s(length, '\0');
  for (std::size_t i = length - 1; i > 0; --i, c >>= 6) s[i] = static_cast<char>(0x80 | (c & 0x3F));
  s[0] = static_cast<char>(((0xFFu << (8 - length)) & 0xFF) | c);
  return s;
}

TEST(DecodeKeyUtf8, EveryCharacterOfThePcGivesItsCode) {
  for (int code = 128; code < 255; ++code) {
    const std::string typed = utf8_of(glyph_code_point(static_cast<std::uint8_t>(code)));
    const DecodeResult r = decode_key(bytes(typed), 0, Typing::utf8);
    ASSERT_EQ(r.kind, Decoded::key) << code;
    EXPECT_EQ(r.consumed, typed.size()) << code;
    EXPECT_EQ(r.key.code, code);
  }
}

// The title page asks for Enter (13) or F1 to F10, whose key codes are 159 to 168
// (100 plus the scan code, in 8 bits). Only Enter and the PC's own characters of
// those codes may give them.
TEST(DecodeKeyUtf8, NoCharacterPassesForAnAskedKeyButThePcsOwn) {
  const auto key_code = [](const KeyEvent& k) {
    return k.code != 0 ? k.code : static_cast<std::uint8_t>(k.scan + 100);
  };
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string typed = utf8_of(c);
    const auto u = static_cast<std::uint32_t>(c);
    const DecodeResult r = decode_key(bytes(typed), 0, Typing::utf8);
    ASSERT_EQ(r.kind, Decoded::key) << std::hex << u;
    ASSERT_EQ(r.consumed, typed.size()) << std::hex << u;
    const std::uint8_t code = key_code(r.key);
    if (code == 13 || (code >= 159 && code <= 168)) {
      EXPECT_EQ(r.key.code, code) << std::hex << u;
      EXPECT_EQ(glyph_code_point(code), c) << std::hex << u;
    }
  }
}

TEST(DecodeKeyTimeout, LoneEscIsEscOnlyOnceTheTerminalHasBeenSilent) {
  EXPECT_EQ(decode_key(bytes("\x1b"), 0, Typing::utf8).kind, Decoded::need_more);
  EXPECT_EQ(decode_key(bytes("\x1b"), 49, Typing::utf8).kind, Decoded::need_more);
  const DecodeResult r = decode_key(bytes("\x1b"), 50, Typing::utf8);
  ASSERT_EQ(r.kind, Decoded::key);
  EXPECT_EQ(r.key.code, 27);
  EXPECT_EQ(r.consumed, 1u);
}

TEST(DecodeKeyTimeout, SequenceCutOffByTheTimeoutIsSwallowedWhole) {
  for (const std::string_view partial : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[[", "\x1b[15"}) {
    EXPECT_EQ(decode_key(bytes(partial), 49, Typing::utf8).kind, Decoded::need_more);
    const DecodeResult r = decode_key(bytes(partial), 50, Typing::utf8);
    EXPECT_EQ(r.kind, Decoded::swallowed);
    EXPECT_EQ(r.consumed, partial.size());
  }
}

// In a locale of single bytes, a byte that begins no complete UTF-8 character is the
// PC code it is, and what follows it is left for the next key.
TEST(DecodeKeyTimeout, InSingleBytesABrokenCharacterIsItsFirstByte) {
  struct Row {
    std::string_view sent;
    std::uint32_t waited;
    std::uint8_t code;
  };
  for (const Row& row :
       {Row{"\xc3", 50, 0xC3}, Row{"\xe9", 50, 0xE9}, Row{"\xe9x", 0, 0xE9},
        Row{"\xc3\x1b[17~", 0, 0xC3}, Row{"\xa5", 0, 0xA5}, Row{"\xe2\x82x", 0, 0xE2}}) {
    EXPECT_EQ(decode_key(bytes(row.sent.substr(0, 1)), 49, bytes_locale).kind,
              row.sent[0] == '\xa5' ? Decoded::key : Decoded::need_more);
    const DecodeResult r = decode_key(bytes(row.sent), row.waited, bytes_locale);
    ASSERT_EQ(r.kind, Decoded::key);
    EXPECT_EQ(r.consumed, 1u);
    EXPECT_EQ(r.key.code, row.code);
  }
}

TEST(DecodeKeyTimeout, CharacterCutOffByTheTimeoutIsOneKeyWithoutACode) {
  for (const std::string_view partial : {"\xc3", "\xe2\x82", "\xf0\x9d\x84"}) {
    EXPECT_EQ(decode_key(bytes(partial), 49, Typing::utf8).kind, Decoded::need_more);
    const DecodeResult r = decode_key(bytes(partial), 50, Typing::utf8);
    ASSERT_EQ(r.kind, Decoded::key);
    EXPECT_EQ(r.consumed, partial.size());
    EXPECT_EQ(r.key.code, 0);
    EXPECT_EQ(r.key.scan, scan::none);
  }
}

TEST(DecodeKeyTimeout, EscEscIsTwoEscsOnceTheTerminalHasBeenSilent) {
  EXPECT_EQ(decode_key(bytes("\x1b\x1b"), 49, Typing::utf8).kind, Decoded::need_more);
  const DecodeResult first = decode_key(bytes("\x1b\x1b"), 50, Typing::utf8);
  ASSERT_EQ(first.kind, Decoded::key);
  EXPECT_EQ(first.key.code, 27);
  EXPECT_EQ(first.consumed, 1u);
  EXPECT_EQ(decode_key(bytes("\x1b"), 50, Typing::utf8).key.code, 27);
}

TEST(DecodeKeyTimeout, EscBeforeWhatIsNoKeyIsTheEscKey) {
  for (const std::string_view sent : {"\x1b\x1bx", "\x1b\x1b[99~", "\x1b\x1b\x1b", "\x1b\x1b\r"}) {
    const DecodeResult r = decode_key(bytes(sent), 0, Typing::utf8);
    ASSERT_EQ(r.kind, Decoded::key);
    EXPECT_EQ(r.key.code, 27);
    EXPECT_EQ(r.consumed, 1u);
  }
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
      const DecodeResult r =
          decode_key(bytes(pending), silent ? escape_timeout_ms : 0, Typing::utf8);
      if (r.kind == Decoded::need_more) break;
      if (r.kind == Decoded::key) keys.push_back(r.key);
      pending.erase(0, r.consumed);
    }
  }
  EXPECT_TRUE(pending.empty());
  return keys;
}

TEST(DecodeKeyStream, SplitAndJoinedReadsGiveTheSameKeys) {
  const std::string typed =
      "a\x1bOP\x1b[15;5~\x1b[Z\r\x1b[[E\x1b[A"
      "ä\x1b\x1b[17~€\n\x1b";
  const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected = {
      {'a', 0}, {0, 59},  {0, 98},  {0, 15}, {13, 0}, {0, 63},
      {0, 72},  {132, 0}, {0, 109}, {0, 0},  {10, 0}, {27, 0}};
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
  check(decode_stream(
      {typed.substr(0, 2), typed.substr(2, 7), typed.substr(9, 18), typed.substr(27)}));
}

TEST(DecodeKeyStream, EndlessParametersAreSwallowedInPieces) {
  const std::string endless = "\x1b[" + std::string(100, '1');
  const DecodeResult r = decode_key(bytes(endless), 0, Typing::utf8);
  EXPECT_EQ(r.kind, Decoded::swallowed);
  EXPECT_GT(r.consumed, 0u);
  EXPECT_LE(r.consumed, longest_sequence);
}

TEST(DecodeKeyStream, ArbitraryBytesAlwaysMakeProgressWithinBounds) {
  std::mt19937 random(12345);
  const std::string alphabet =
      "\x1b[O;0123456789~$^@ABCDEFHPQRSZ\r\n\x03\x7f\x9b?<q \xc3\xa4\xe2\x82\xf0\x9d";
  for (const Typing typing : {Typing::single_bytes, Typing::utf8}) {
    for (int round = 0; round < 20000; ++round) {
      std::vector<std::uint8_t> pending(random() % 40);
      for (auto& b : pending)
        b = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                              : static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]);
      const Bytes view(pending.data(), pending.size());
      const std::uint32_t waited = random() % 100;
      const DecodeResult r = decode_key(view, waited, typing);
      if (pending.empty()) {
        EXPECT_EQ(r.kind, Decoded::need_more);
        continue;
      }
      if (r.kind == Decoded::need_more) {
        EXPECT_LT(waited, escape_timeout_ms);
        EXPECT_LT(pending.size(), longest_sequence);
        const bool utf8_lead = pending[0] >= 0xC2 && pending[0] <= 0xF4;
        EXPECT_TRUE(pending[0] == 27 || utf8_lead) << int{pending[0]};
      } else {
        EXPECT_GE(r.consumed, 1u);
        EXPECT_LE(r.consumed, pending.size());
      }
    }
  }
}

}  // namespace
}  // namespace rewrap::platform
