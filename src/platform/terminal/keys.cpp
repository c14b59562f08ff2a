#include "platform/terminal/keys.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/terminal/cp437.hpp"

namespace rewrap::platform {

using reflow::Bytes;

namespace {

constexpr std::uint8_t esc = 27;
constexpr std::uint8_t del = 127;
constexpr std::uint8_t backspace = 8;

// Modifiers as xterm counts them: its modifier parameter is 1 plus these bits.
namespace held {
constexpr unsigned shift = 1;
constexpr unsigned alt = 2;
constexpr unsigned ctrl = 4;
}  // namespace held

DecodeResult need_more() {
  return {};
}
DecodeResult plain(std::size_t consumed, std::uint8_t code) {
  return {Decoded::key, consumed, KeyEvent{false, code, 0}};
}
DecodeResult extended(std::size_t consumed, std::uint8_t scan_code) {
  return {Decoded::key, consumed, KeyEvent{false, 0, scan_code}};
}
DecodeResult swallowed(std::size_t consumed) {
  return {Decoded::swallowed, consumed, {}};
}

// A key of the PC keyboard: its scan code alone and with each modifier.
struct PcKey {
  std::uint8_t plain = 0;  // 0: no key of ours
  std::uint8_t shift = 0;
  std::uint8_t ctrl = 0;
  std::uint8_t alt = 0;
};

constexpr PcKey function_key(unsigned n) {  // F1 to F10
  const auto at = [n](std::uint8_t first) { return static_cast<std::uint8_t>(first + n - 1); };
  return {at(scan::f1), at(scan::shift_f1), at(scan::ctrl_f1), at(scan::alt_f1)};
}
namespace pc_key {
constexpr PcKey f11{scan::f11, 135, 137, 139};
constexpr PcKey f12{scan::f12, 136, 138, 140};
// The cursor keys give their own code with Shift.
constexpr PcKey home{scan::home, scan::home, 119, 151};
constexpr PcKey up{scan::up, scan::up, 141, 152};
constexpr PcKey page_up{scan::page_up, scan::page_up, 132, 153};
constexpr PcKey left{scan::left, scan::left, 115, 155};
constexpr PcKey right{scan::right, scan::right, 116, 157};
constexpr PcKey end{scan::end, scan::end, 117, 159};
constexpr PcKey down{scan::down, scan::down, 145, 160};
constexpr PcKey page_down{scan::page_down, scan::page_down, 118, 161};
constexpr PcKey insert{scan::insert, scan::insert, 146, 162};
constexpr PcKey del{scan::del, scan::del, 147, 163};
// Shift-Tab, which the terminal sends as back tab; with Ctrl or Alt, as Tab with them.
constexpr PcKey back_tab{scan::back_tab, scan::back_tab, 148, 165};
}  // namespace pc_key

// The PC's keyboard knows one modifier a key: Alt counts before Ctrl, Ctrl before
// Shift, and one the PC lacks (Meta, Super) counts as Alt.
std::uint8_t scan_with(PcKey key, unsigned modifiers) {
  if ((modifiers & ~(held::ctrl | held::shift)) != 0) return key.alt;
  if ((modifiers & held::ctrl) != 0) return key.ctrl;
  if ((modifiers & held::shift) != 0) return key.shift;
  return key.plain;
}

// A key that a sequence names, with the modifiers the name itself implies.
struct NamedKey {
  PcKey key;
  unsigned modifiers = 0;
};

// ---- characters ----

// The length a UTF-8 lead byte announces; 0 for a byte that cannot begin one.
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether b may follow at index i of a character that `lead` begins. The second
// byte's range shuts out overlong forms, surrogates and code points past U+10FFFF.
bool continues(std::uint8_t lead, std::size_t i, std::uint8_t b) {
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (i == 1 && lead == 0xE0) low = 0xA0;
  if (i == 1 && lead == 0xED) high = 0x9F;
  if (i == 1 && lead == 0xF0) low = 0x90;
  if (i == 1 && lead == 0xF4) high = 0x8F;
  return b >= low && b <= high;
}

DecodeResult no_pc_code(std::size_t consumed) {
  return extended(consumed, scan::none);
}

// A character of two or more bytes, or the bytes of a broken one, which make one
// key (no code) as far as they go together. In a locale of single bytes a broken one
// is no character: its first byte is the PC code it is.
DecodeResult utf8_character(Bytes pending, std::uint32_t waited_ms, Typing typing) {
  const std::uint8_t lead = pending[0];
  const auto broken = [&](std::size_t consumed) {
    return typing == Typing::utf8 ? no_pc_code(consumed) : plain(1, lead);
  };
  const std::size_t length = utf8_length(lead);
  if (length == 0) return broken(1);
  char32_t code_point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i == pending.size()) return waited_ms >= escape_timeout_ms ? broken(i) : need_more();
    if (!continues(lead, i, pending[i])) return broken(i);
    code_point = (code_point << 6) | (pending[i] & 0x3Fu);
  }
  const std::uint8_t code = code_of_character(code_point);
  return code != 0 ? plain(length, code) : no_pc_code(length);
}

// ---- escape sequences ----

bool is_parameter(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
bool is_final(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// The keys that end in a letter: ESC [ x, ESC O x, and those with modifiers.
PcKey letter_key(std::uint8_t final) {
  switch (final) {
    case 'A':
      return pc_key::up;
    case 'B':
      return pc_key::down;
    case 'C':
      return pc_key::right;
    case 'D':
      return pc_key::left;
    case 'H':
      return pc_key::home;
    case 'F':
      return pc_key::end;
    case 'Z':
      return pc_key::back_tab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1u);
    default:
      return {};
  }
}

// The keys of the VT220 form ESC [ n ~.
NamedKey numbered_key(unsigned n) {
  switch (n) {
    case 1:
    case 7:  // rxvt
      return {pc_key::home};
    case 2:
      return {pc_key::insert};
    case 3:
      return {pc_key::del};
    case 4:
    case 8:  // rxvt
      return {pc_key::end};
    case 5:
      return {pc_key::page_up};
    case 6:
      return {pc_key::page_down};
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return {function_key(n - 10)};
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return {function_key(n - 11)};
    // F11 and F12, which rxvt and the linux console also send for Shift-F1 and
    // Shift-F2: F11 and F12 are safe, they match neither.
    case 23:
      return {pc_key::f11};
    case 24:
      return {pc_key::f12};
    // F13 to F20: rxvt and the linux console send them for Shift-F3 to Shift-F10.
    case 25:
    case 26:
      return {function_key(n - 22), held::shift};
    case 28:
    case 29:
      return {function_key(n - 23), held::shift};
    case 31:
    case 32:
    case 33:
    case 34:
      return {function_key(n - 24), held::shift};
    default:
      return {};
  }
}

// The parameter bytes of a key sequence: a number and, after ';', xterm's modifier
// parameter. Anything else (a private marker, sub-parameters, a third number) is
// no key of ours.
struct Parameters {
  bool key_like = true;
  bool has_first = false;
  unsigned first = 0;
  bool has_modifier = false;
  unsigned modifier = 1;
};

Parameters read_parameters(Bytes p) {
  Parameters result;
  for (const std::uint8_t b : p) {
    if (b == ';' && !result.has_modifier) {
      result.has_modifier = true;
      result.modifier = 0;
    } else if (b >= '0' && b <= '9') {
      unsigned& n = result.has_modifier ? result.modifier : result.first;
      if (!result.has_modifier) result.has_first = true;
      n = std::min(n * 10 + (b - '0'), 1000u);
    } else {
      return {.key_like = false};
    }
  }
  return result;
}

// The modifiers of xterm's parameter m; 0 and 1 mean none.
unsigned modifiers_of(unsigned m) {
  return m > 1 ? m - 1 : 0;
}

// The modifiers of ESC [ 1 ; m x, ESC O x and the older ESC O m x; none when the
// numbers make no key (ESC [ 2 A is a count).
std::optional<unsigned> letter_modifiers(bool csi, const Parameters& p) {
  if (!csi && p.has_first && !p.has_modifier) return modifiers_of(p.first);
  if (p.has_first && p.first != 1) return std::nullopt;
  return modifiers_of(p.modifier);
}

// The modifiers of rxvt's final byte: $ Shift, ^ Ctrl, @ both.
unsigned rxvt_modifiers(std::uint8_t final) {
  if (final == '$') return held::shift;
  if (final == '^') return held::ctrl;
  if (final == '@') return held::ctrl | held::shift;
  return 0;
}

// A complete sequence: its parameters, intermediates and final byte, and the key
// it stands for, if any. `modifiers` are those an Alt prefix gave.
DecodeResult sequence_key(std::size_t length, bool csi, Bytes parameters, bool intermediates,
                          std::uint8_t final, unsigned modifiers) {
  const Parameters p = read_parameters(parameters);
  if (!p.key_like || intermediates) return swallowed(length);
  // the keypad's Enter in application mode; with a modifier the PC gives it no code
  if (!csi && final == 'M') {
    const std::optional<unsigned> m = letter_modifiers(csi, p);
    if (m && (*m | modifiers) == 0) return plain(length, key_enter);
    return m ? no_pc_code(length) : swallowed(length);
  }
  if (const PcKey k = letter_key(final); k.plain != 0) {
    const std::optional<unsigned> m = letter_modifiers(csi, p);
    return m ? extended(length, scan_with(k, modifiers | *m)) : swallowed(length);
  }
  if (!csi) return swallowed(length);
  // VT220 style ends in ~; rxvt marks Shift with $, Ctrl with ^, both with @
  if (final == '~' || rxvt_modifiers(final) != 0) {
    const NamedKey named = numbered_key(p.first);
    const unsigned m = modifiers_of(p.modifier) | rxvt_modifiers(final) | named.modifiers;
    if (p.has_first && named.key.plain != 0)
      return extended(length, scan_with(named.key, modifiers | m));
  }
  return swallowed(length);
}

// The end of a sequence begun by ESC [ or ESC O; `start` is the index of its first
// parameter byte. CSI allows intermediates, SS3 only parameters.
DecodeResult control_sequence(Bytes pending, std::size_t start, bool csi, std::uint32_t waited_ms,
                              unsigned modifiers) {
  const std::size_t limit = std::min(pending.size(), longest_sequence);
  std::size_t i = start;
  while (i < limit && is_parameter(pending[i])) ++i;
  const std::size_t parameters_end = i;
  const Bytes parameters = pending.subspan(start, parameters_end - start);
  while (csi && i < limit && is_intermediate(pending[i])) ++i;
  // rxvt's ESC [ 2 $ would read as an intermediate; take it as its final
  if (csi && i == parameters_end + 1 && pending[parameters_end] == '$' && parameters_end > start &&
      pending[start] <= '9' && (i == limit || !is_final(pending[i])))
    return sequence_key(i, true, parameters, false, '$', modifiers);
  if (i < limit) {
    if (!is_final(pending[i])) return swallowed(i);  // broken off; the odd byte stays
    return sequence_key(i + 1, csi, parameters, i > parameters_end, pending[i], modifiers);
  }
  if (i >= longest_sequence) return swallowed(i);
  if (waited_ms >= escape_timeout_ms) return swallowed(pending.size());
  return need_more();
}

// linux console: ESC [ [ A to E are F1 to F5.
DecodeResult linux_function_key(Bytes pending, std::uint32_t waited_ms, unsigned modifiers) {
  if (pending.size() == 3) return waited_ms >= escape_timeout_ms ? swallowed(3) : need_more();
  const std::uint8_t x = pending[3];
  if (x >= 'A' && x <= 'E') return extended(4, scan_with(function_key(x - 'A' + 1u), modifiers));
  return swallowed(x >= 0x20 && x <= 0x7E ? 4 : 3);
}

// The PC's scan codes of the letter keys, a to z, and of the digit keys 1 to 9 and 0
// with Alt.
constexpr std::array<std::uint8_t, 26> letter_scans = {30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                       36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                       31, 20, 22, 47, 17, 45, 21, 44};
constexpr std::uint8_t alt_digit_1 = 120;  // Alt-1 to Alt-9, then Alt-0 is 129
constexpr std::uint8_t alt_enter = 28;
constexpr std::uint8_t alt_backspace = 14;

// The PC's code for Alt with an ordinary key; none for keys it gives no code.
std::uint8_t alt_scan(std::uint8_t c) {
  const std::uint8_t lower = c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c;
  if (lower >= 'a' && lower <= 'z') return letter_scans[lower - 'a'];
  if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(alt_digit_1 + (c - '1'));
  if (c == '0') return alt_digit_1 + 9;
  if (c == '\r' || c == '\n') return alt_enter;
  if (c == del || c == backspace) return alt_backspace;
  return scan::none;
}

// Alt with an ordinary key: an extended key, so that it is a wrong key like any other
// where a key is asked for. The whole character goes with it.
DecodeResult alt_character(Bytes pending, std::uint32_t waited_ms) {
  if (pending[1] >= 0x80) {
    const DecodeResult c = utf8_character(pending.subspan(1), waited_ms, Typing::utf8);
    return c.kind == Decoded::need_more ? c : no_pc_code(1 + c.consumed);
  }
  return extended(2, alt_scan(pending[1]));
}

DecodeResult escape_sequence(Bytes pending, std::uint32_t waited_ms, Typing typing,
                             unsigned modifiers);

// Some terminals send Alt with a key as ESC before the key's own sequence (ESC ESC O P
// is Alt-F1). Before anything else that is no key, the first ESC is the Esc key.
DecodeResult alt_prefixed(Bytes pending, std::uint32_t waited_ms, Typing typing) {
  // ESC before Alt with a character is the Esc key, then that key
  if (pending.size() >= 3 && pending[2] != 'O' && pending[2] != '[') return plain(1, esc);
  const DecodeResult inner = escape_sequence(pending.subspan(1), waited_ms, typing, held::alt);
  if (inner.kind == Decoded::need_more) return need_more();
  if (inner.kind == Decoded::key && inner.key.code == 0)
    return {Decoded::key, inner.consumed + 1, inner.key};
  return plain(1, esc);
}

// `modifiers`: none, or Alt when an ESC came before this one.
DecodeResult escape_sequence(Bytes pending, std::uint32_t waited_ms, Typing typing,
                             unsigned modifiers) {
  if (pending.size() == 1) return waited_ms >= escape_timeout_ms ? plain(1, esc) : need_more();
  switch (pending[1]) {
    case esc:
      return modifiers == 0 ? alt_prefixed(pending, waited_ms, typing) : plain(1, esc);
    case 'O':
      return control_sequence(pending, 2, false, waited_ms, modifiers);
    case '[':
      if (pending.size() >= 3 && pending[2] == '[')
        return linux_function_key(pending, waited_ms, modifiers);
      return control_sequence(pending, 2, true, waited_ms, modifiers);
    default:
      return alt_character(pending, waited_ms);
  }
}

}  // namespace

DecodeResult decode_key(Bytes pending, std::uint32_t waited_ms, Typing typing) {
  if (pending.empty()) return need_more();
  const std::uint8_t b = pending[0];
  if (b == esc) return escape_sequence(pending, waited_ms, typing, 0);
  // A character in UTF-8 is one key in every locale, so no byte of it is a key of its own.
  if (b >= 0x80) return utf8_character(pending, waited_ms, typing);
  if (b == del) return plain(1, backspace);  // the PC's Backspace
  return plain(1, b);
}

}  // namespace rewrap::platform
