// Any bytes a terminal may send, arriving in pieces with silences between them, through
// the key decoder as the key wait drives it. For every answer:
// - consumption stays in bounds: a key or a swallowed sequence takes at least one byte
//   and no more than are pending, a wait for more takes none, and the decoder reads no
//   byte past the pending ones (each call sees an exact copy);
// - nothing waits for more bytes once the terminal has been silent for 50 ms, nor when
//   more than the longest sequence is pending, and every wait from 50 ms on answers alike;
// - no input decodes to F1 to F10 unless its bytes are a sequence a terminal sends for
//   that key, and none to Enter unless it is a lone CR or the keypad's Enter.
//
// Input: the first byte's lowest bit chooses UTF-8 typing; then pieces, each a header
// byte (length: the low five bits + 1; silence after it: the high three bits) and its
// bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/keys.hpp"

using namespace rewrap::platform;
using rewrap::reflow::Bytes;

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint32_t silences_ms[] = {0, 1, 20, 49, 50, 51, 200, 100000};
constexpr std::size_t reader_capacity = 64;  // the key wait's buffer

bool all_digits(std::string_view s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The number that digits spell, held at 9999 once past it.
unsigned number_of(std::string_view digits) {
  unsigned n = 0;
  for (const char c : digits) n = std::min(n * 10 + static_cast<unsigned>(c - '0'), 9999u);
  return n;
}

// Whether s is a sequence that a terminal sends for Fn (1 to 10) without a modifier:
//   ESC O P..S, ESC O m P..S (older xterm), ESC [ P..S, ESC [ 1 ; m P..S: F1 to F4
//   ESC [ n ~, ESC [ n ; m ~ with n 11 to 15, 17 to 21: F1 to F5, F6 to F10 (VT220)
//   ESC [ [ A..E: F1 to F5 (linux console)
// where m, a modifier parameter that says none, is empty, 0 or 1.
bool is_function_key_sequence(std::string_view s, unsigned n) {
  if (s.size() < 3 || s[0] != '\x1b' || (s[1] != 'O' && s[1] != '[')) return false;
  const bool csi = s[1] == '[';
  if (csi && s[2] == '[') return s.size() == 4 && n <= 5 && s[3] == static_cast<char>('A' + n - 1);
  const char final = s.back();
  const std::string_view parameters = s.substr(2, s.size() - 3);
  const std::size_t semicolon = parameters.find(';');
  const std::string_view first = parameters.substr(0, semicolon);
  const std::string_view modifier =
      semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
  if (!all_digits(first) || !all_digits(modifier) || number_of(modifier) > 1) return false;
  if (final >= 'P' && final <= 'S') {
    if (n != static_cast<unsigned>(final - 'P' + 1)) return false;
    if (first.empty()) return true;
    if (!csi && semicolon == std::string_view::npos) return number_of(first) <= 1;
    return number_of(first) == 1;
  }
  if (final != '~' || !csi || first.empty()) return false;
  const unsigned k = number_of(first);
  return (k >= 11 && k <= 15 && n == k - 10) || (k >= 17 && k <= 21 && n == k - 11);
}

// Whether s is the keypad's Enter in application mode without a modifier: ESC O M with
// the parameters that F1's ESC O P may carry.
bool is_keypad_enter(std::string_view s) {
  if (s.size() < 3 || s.substr(0, 2) != "\x1bO" || s.back() != 'M') return false;
  std::string as_f1(s);
  as_f1.back() = 'P';
  return is_function_key_sequence(as_f1, 1);
}

// One answer of the decoder for what is pending after `waited_ms` of silence, checked.
DecodeResult decode_checked(const std::vector<std::uint8_t>& pending, std::uint32_t waited_ms,
                            Typing typing) {
  // An exact copy on the heap: a read past its end is a finding.
  const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[pending.size()]);
  if (!pending.empty()) std::memcpy(copy.get(), pending.data(), pending.size());
  const Bytes bytes(copy.get(), pending.size());
  const DecodeResult r = decode_key(bytes, waited_ms, typing);

  require(r.consumed <= pending.size());
  require((r.kind == Decoded::need_more) == (r.consumed == 0));
  if (r.kind == Decoded::need_more) {
    require(waited_ms < escape_timeout_ms || pending.empty());
    // The longest sequence, and the Esc that Alt may put before it.
    require(pending.size() <= longest_sequence);
  }
  if (waited_ms >= escape_timeout_ms) {
    for (const std::uint32_t later : {escape_timeout_ms, 1000u, UINT32_MAX}) {
      const DecodeResult again = decode_key(bytes, later, typing);
      require(again.kind == r.kind && again.consumed == r.consumed &&
              again.key.code == r.key.code && again.key.scan == r.key.scan);
    }
  }
  if (r.kind == Decoded::key) {
    require(!r.key.end);
    const std::string_view taken(reinterpret_cast<const char*>(pending.data()), r.consumed);
    if (r.key.code == 0 && r.key.scan >= scan::f1 && r.key.scan < scan::f1 + 10)
      require(is_function_key_sequence(taken, r.key.scan - scan::f1 + 1u));
    if (r.key.code == 13) require(taken == "\r" || is_keypad_enter(taken));
  }
  return r;
}

// Decodes what is pending until the decoder waits for more or nothing is left.
void decode_pending(std::vector<std::uint8_t>& pending, std::uint32_t waited_ms, Typing typing) {
  while (!pending.empty()) {
    const DecodeResult r = decode_checked(pending, waited_ms, typing);
    if (r.kind == Decoded::need_more) return;
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(r.consumed));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Typing typing = (data[0] & 1) != 0 ? Typing::utf8 : Typing::single_bytes;
  std::vector<std::uint8_t> pending;
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t header = data[at++];
    std::size_t length = std::min<std::size_t>((header & 0x1F) + 1u, size - at);
    const std::uint32_t silence = silences_ms[header >> 5];
    while (length > 0) {
      // The key wait reads only what its buffer has room for; the rest comes later.
      const std::size_t room = reader_capacity - pending.size();
      const std::size_t part = std::min(length, room);
      pending.insert(pending.end(), data + at, data + at + part);
      at += part;
      length -= part;
      decode_pending(pending, 0, typing);
      require(pending.size() < reader_capacity);
    }
    decode_pending(pending, silence, typing);
  }
  // The input has ended: the key wait takes it as silence long enough for anything.
  decode_pending(pending, escape_timeout_ms, typing);
  require(pending.empty());
  return 0;
}
