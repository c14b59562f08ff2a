#pragma once
// Turns the bytes a terminal sends into PC key events, one typed character or key
// one event. A pure function of the pending bytes, of how long the terminal has been
// silent since the last of them (so that a lone Esc and a slow escape sequence can
// be told apart without a clock) and of how the terminal encodes characters.

#include <cstddef>
#include <cstdint>

#include "platform/terminal/device.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

// A lone Esc is the Esc key once the terminal has been silent this long.
inline constexpr std::uint32_t escape_timeout_ms = 50;

// No sequence is longer than this; a longer one is swallowed in pieces, so a
// reader whose buffer holds this many bytes always makes progress.
inline constexpr std::size_t longest_sequence = 32;

// How the terminal sends the characters typed on it.
enum class Typing : std::uint8_t {
  single_bytes,  // each byte but those of a character in UTF-8 one character, as its PC code
  utf8,          // a character in one to four bytes, given as its code page 437 code
};

enum class Decoded : std::uint8_t {
  need_more,  // the bytes so far may still become a key; wait for more
  key,        // `key` holds a key; `consumed` bytes make it
  swallowed,  // `consumed` bytes are a sequence that is no key of ours
};

struct DecodeResult {
  Decoded kind = Decoded::need_more;
  std::size_t consumed = 0;
  KeyEvent key{};
};

// PC scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t none = 0;       // a character the PC keyboard has no code for
inline constexpr std::uint8_t back_tab = 15;  // Shift-Tab
inline constexpr std::uint8_t f1 = 59;        // F1 to F10 are 59 to 68
inline constexpr std::uint8_t shift_f1 = 84;
inline constexpr std::uint8_t ctrl_f1 = 94;
inline constexpr std::uint8_t alt_f1 = 104;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
}  // namespace scan

// Decodes the first key of `pending`. `waited_ms` is the time since the last byte
// of `pending` arrived; from escape_timeout_ms on, the answer is never need_more
// (unless `pending` is empty). Never reads past `pending`.
//
// A character in UTF-8 is one key whatever the locale. A character that code page 437
// lacks, or bytes that are no character (in a UTF-8 locale), give the extended key
// scan::none: a wrong key wherever a key is asked for. Alt with an ordinary key gives
// the PC's scan code for it (Alt-A 30, Alt-Enter 28), or scan::none.
// Shift, Ctrl and Alt with a function or cursor key give the PC's own scan code for
// that combination. The PC knows one modifier a key; of several, Alt (or one the PC
// lacks, such as Meta) counts first, then Ctrl, then Shift, as on the PC.
DecodeResult decode_key(reflow::Bytes pending, std::uint32_t waited_ms, Typing typing);

}  // namespace rewrap::platform
