#include "platform/terminal/cp437.hpp"

#include <gtest/gtest.h>

#include <string>

namespace rewrap::platform {
namespace {

struct GlyphCase {
  std::uint8_t byte;
  char32_t glyph;
  char ascii;
};

// The PC's glyphs for the characters the screens use, and some that content brings.
constexpr GlyphCase glyph_cases[] = {
    {0, U' ', ' '},   {1, U'☺', 'o'},    {3, U'♥', '*'},    {7, U'•', '*'},    {10, U'◙', '#'},
    {13, U'♪', '*'},  {24, U'↑', '^'},   {27, U'←', '<'},   {31, U'▼', 'v'},   {'A', U'A', 'A'},
    {'~', U'~', '~'}, {127, U'⌂', '^'},  {0x80, U'Ç', 'C'}, {0x9E, U'₧', 'P'}, {0xB0, U'░', '#'},
    {179, U'│', '|'}, {186, U'║', '|'},  {185, U'╣', '+'},  {187, U'╗', '+'},  {188, U'╝', '+'},
    {191, U'┐', '+'}, {192, U'└', '+'},  {196, U'─', '-'},  {200, U'╚', '+'},  {201, U'╔', '+'},
    {204, U'╠', '+'}, {205, U'═', '='},  {217, U'┘', '+'},  {218, U'┌', '+'},  {219, U'█', '#'},
    {223, U'▀', '-'}, {0xE1, U'ß', 'B'}, {0xFA, U'·', '.'}, {0xFE, U'■', '#'}, {255, U' ', ' '},
};

TEST(Cp437, KnownGlyphsAndStandIns) {
  for (const GlyphCase& c : glyph_cases) {
    EXPECT_EQ(glyph_code_point(c.byte), c.glyph) << int{c.byte};
    EXPECT_EQ(glyph_ascii(c.byte), c.ascii) << int{c.byte};
  }
}

// Reads one character of one to three bytes and returns FFFDh for any other form. The text must
// not be empty. For E2 94 82 the bits are 2, 14h and 2, which join to 2502h.
char32_t decode_utf8(std::string_view s) {
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return b0 < 0x80 ? b0 : 0xFFFD;
  if (s.size() == 2 && (b0 & 0xE0) == 0xC0)
    return ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[1]) & 0x3Fu);
  if (s.size() == 3 && (b0 & 0xF0) == 0xE0)
    return ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[1]) & 0x3Fu) << 6) |
           (static_cast<unsigned char>(s[2]) & 0x3Fu);
  return 0xFFFD;
}

TEST(Cp437, EveryByteHasAPrintableGlyph) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<std::uint8_t>(b);
    const char32_t glyph = glyph_code_point(c);
    EXPECT_GE(glyph, U' ') << b;
    // Leaves out the delete code and the control codes 80h to 9Fh, which a terminal might obey.
    EXPECT_FALSE(glyph >= 0x7F && glyph <= 0x9F) << b;
    EXPECT_EQ(decode_utf8(glyph_utf8(c)), glyph) << b;
    EXPECT_GE(glyph_ascii(c), ' ') << b;
    EXPECT_LE(glyph_ascii(c), '~') << b;
    // Stops before 127, which has a glyph of its own.
    if (b >= 32 && b < 127) {
      EXPECT_EQ(glyph, static_cast<char32_t>(b));
      EXPECT_EQ(glyph_ascii(c), static_cast<char>(b));
    }
  }
}

}  // namespace
}  // namespace rewrap::platform
