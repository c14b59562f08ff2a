#include "platform/keys.hpp"

#include <algorithm>

namespace rewrap::platform {

namespace {

constexpr std::uint8_t esc = 27;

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
std::uint8_t letter_key(std::uint8_t final) {
  switch (final) {
    case 'A':
      return scan::up;
    case 'B':
      return scan::down;
    case 'C':
      return scan::right;
    case 'D':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
      return scan::f1;
    case 'Q':
      return scan::f1 + 1;
    case 'R':
      return scan::f1 + 2;
    case 'S':
      return scan::f1 + 3;
    default:
      return 0;
  }
}

// The keys of the VT220 form ESC [ n ~.
std::uint8_t numbered_key(unsigned n) {
  switch (n) {
    case 1:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::del;
    case 4:
      return scan::end;
    case 5:
      return scan::page_up;
    case 6:
      return scan::page_down;
    case 7:
      return scan::home;  // rxvt
    case 8:
      return scan::end;  // rxvt
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(scan::f1 + (n - 11));
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(scan::f1 + 5 + (n - 17));
    case 23:
      return scan::f11;
    case 24:
      return scan::f12;
    default:
      return 0;
  }
}

// The parameter bytes of a sequence, split at ';'. Only the first number matters
// here; the ones after it are modifiers (Shift, Ctrl, Alt), which PC keys lack.
struct Parameters {
  bool private_marker = false;  // starts with one of < = > ?
  bool has_first = false;
  unsigned first = 0;
};

Parameters read_parameters(Bytes p) {
  Parameters result;
  if (!p.empty() && p[0] >= 0x3C) result.private_marker = true;
  for (const std::uint8_t b : p) {
    if (b < '0' || b > '9') break;
    result.has_first = true;
    result.first = std::min(result.first * 10 + (b - '0'), 1000u);
  }
  return result;
}

// A complete sequence: its parameters, intermediates and final byte, and the key
// it stands for, if any.
DecodeResult sequence_key(std::size_t length, bool csi, Bytes parameters, bool intermediates,
                          std::uint8_t final) {
  const Parameters p = read_parameters(parameters);
  if (p.private_marker || intermediates) return swallowed(length);
  // ESC [ 1 ; m x and ESC O m x, m the modifiers
  if (const std::uint8_t k = letter_key(final); k != 0 && (!csi || !p.has_first || p.first == 1))
    return extended(length, k);
  if (!csi) return swallowed(length);
  // VT220 style ends in ~; rxvt marks Shift with $, Ctrl with ^, both with @
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    if (const std::uint8_t k = numbered_key(p.first); p.has_first && k != 0)
      return extended(length, k);
  }
  return swallowed(length);
}

// The end of a sequence begun by ESC [ or ESC O; `start` is the index of its first
// parameter byte. CSI allows intermediates, SS3 only parameters.
DecodeResult control_sequence(Bytes pending, std::size_t start, bool csi, std::uint32_t waited_ms) {
  const std::size_t limit = std::min(pending.size(), longest_sequence);
  std::size_t i = start;
  while (i < limit && is_parameter(pending[i])) ++i;
  const std::size_t parameters_end = i;
  while (csi && i < limit && is_intermediate(pending[i])) ++i;
  // rxvt's ESC [ 2 $ would read as an intermediate; take it as its final
  if (csi && i == parameters_end + 1 && pending[parameters_end] == '$' && parameters_end > start &&
      pending[start] <= '9' && (i == limit || !is_final(pending[i])))
    return sequence_key(i, true, pending.subspan(start, parameters_end - start), false, '$');
  if (i < limit) {
    if (!is_final(pending[i])) return swallowed(i);  // broken off; the odd byte stays
    return sequence_key(i + 1, csi, pending.subspan(start, parameters_end - start),
                        i > parameters_end, pending[i]);
  }
  if (i >= longest_sequence) return swallowed(i);
  if (waited_ms >= escape_timeout_ms) return swallowed(pending.size());
  return need_more();
}

DecodeResult escape_sequence(Bytes pending, std::uint32_t waited_ms) {
  if (pending.size() == 1) return waited_ms >= escape_timeout_ms ? plain(1, esc) : need_more();
  switch (pending[1]) {
    case esc:
      return plain(1, esc);
    case 'O':
      return control_sequence(pending, 2, false, waited_ms);
    case '[':
      // linux console: ESC [ [ A to E are F1 to F5
      if (pending.size() >= 3 && pending[2] == '[') {
        if (pending.size() == 3) return waited_ms >= escape_timeout_ms ? swallowed(3) : need_more();
        const std::uint8_t x = pending[3];
        if (x >= 'A' && x <= 'E') return extended(4, static_cast<std::uint8_t>(scan::f1 + x - 'A'));
        return swallowed(x >= 0x20 && x <= 0x7E ? 4 : 3);
      }
      return control_sequence(pending, 2, true, waited_ms);
    default:
      return swallowed(2);  // Alt with a key
  }
}

}  // namespace

DecodeResult decode_key(Bytes pending, std::uint32_t waited_ms) {
  if (pending.empty()) return need_more();
  const std::uint8_t b = pending[0];
  if (b == esc) return escape_sequence(pending, waited_ms);
  if (b == '\r' || b == '\n') return plain(1, 13);
  return plain(1, b);
}

}  // namespace rewrap::platform
