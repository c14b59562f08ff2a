#pragma once
// The scrambling arithmetic, shared by the message generator (which scrambles at build
// time) and the store (which unscrambles at start-up), so that both compute every
// number, and above all every shift t, in exactly the same way.
//
// All integer arithmetic wraps in 32-bit two's complement; division and remainder
// truncate toward zero, as C++ does.

#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string_view>

namespace rewrap::messages::scramble {

// The fixed key text. Only its last 32 characters reach the seed.
inline constexpr std::string_view key_text =
    "jMA^Seoj^:&[scrN8;WNZ9)|myyAt>0XSo4Z6+cGF!J4/.@rEOKzR+M&|$:p"
    "`uYfh.ct(i3&>(Fe>OXa_Y=bRcld;=XscUsJ0_Doko|H.T4r*NJn2[c}-tBD"
    "~5j[a73SM.O.kQRiWhfC,BzDh22K>h~%mQM).h$/zK*`%a8XdiQjO|QHlx[f"
    "]])HmV_q>=-2ux7[,NRn>c8z^BRIY(^&Ua[=q@I#q1~lQ%~x{/{DsePSh.uf";
static_assert(key_text.size() == 240);

inline constexpr std::int32_t seed_offset = 1931;  // the constant K

inline constexpr std::int32_t ran2_modulus = 714025;
inline constexpr std::int32_t ran2_multiplier = 1366;
inline constexpr std::int32_t ran2_increment = 150889;
inline constexpr int ran2_slots = 97;
inline constexpr double ran2_scale = 1.400512e-6;

using Ran2Table = std::array<std::int32_t, ran2_slots + 1>;  // slots 1 to 97

// The 222 codes a text may hold: 32 to 253.
inline constexpr int first_code = 32;
inline constexpr int code_span = 222;

inline std::int32_t wrap(std::uint32_t bits) {
  return static_cast<std::int32_t>(bits);
}
inline std::int32_t wrapping_sub(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t wrapping_mul_add(std::int32_t a, std::int32_t b, std::int32_t c) {
  return wrap(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b) +
              static_cast<std::uint32_t>(c));
}

inline std::int32_t message_seed(std::span<const std::uint8_t> key) {
  std::uint32_t h = 0;
  for (const std::uint8_t c : key) h = (h << 1) ^ c;
  return wrapping_sub(wrap(h * h), seed_offset);
}

inline std::int32_t ran2_step(std::int32_t state) {
  return wrapping_mul_add(ran2_multiplier, state, ran2_increment) % ran2_modulus;
}

inline void ran2_start(std::int32_t& state, std::int32_t& y, Ran2Table& table) {
  if (state > 0) state = wrapping_sub(0, state);
  state = wrapping_sub(ran2_increment, state) % ran2_modulus;
  for (int j = 1; j <= ran2_slots; ++j) {
    state = ran2_step(state);
    table[j] = state;
  }
  state = ran2_step(state);
  y = state;
}

inline double ran2_next(std::int32_t& state, std::int32_t& y, Ran2Table& table) {
  std::int32_t j = 1 + wrapping_mul_add(ran2_slots, y, 0) / ran2_modulus;
  if (j < 1) j = 1;
  if (j > ran2_slots) j = ran2_slots;
  y = table[j];
  const double r = static_cast<double>(y) * ran2_scale;
  state = ran2_step(state);
  table[j] = state;
  return r;
}

// The shift t that one generator number gives a character.
inline int shift_of(double r) {
  return static_cast<int>(std::trunc(r * 222.0));
}

inline std::uint8_t unscramble_code(std::uint8_t stored, int t) {
  return static_cast<std::uint8_t>((stored - first_code + code_span - t) % code_span + first_code);
}
inline std::uint8_t scramble_code(std::uint8_t plain, int t) {
  return static_cast<std::uint8_t>((plain - first_code + t) % code_span + first_code);
}

}  // namespace rewrap::messages::scramble
