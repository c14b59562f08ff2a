#pragma once
// The glyphs of the PC character set (code page 437), for drawing character cells
// on a terminal. Every byte has a printable glyph: the control codes show the PC's
// pictures, so no content byte ever reaches a terminal as a control character.

#include <cstdint>
#include <string>
#include <string_view>

namespace rewrap::platform {

// The Unicode character the PC shows for c; 0 and 255 are a blank.
char32_t glyph_code_point(std::uint8_t c);

// That glyph in UTF-8, 1 to 3 bytes.
std::string_view glyph_utf8(std::uint8_t c);

// The PC's code for a character typed on a Unicode terminal, 128 to 255; 0 when code
// page 437 has no such character. The pictures of the control codes are no typed
// characters and give 0.
std::uint8_t code_of_character(char32_t c);

// Any character in UTF-8, appended.
void append_utf8(std::string& out, char32_t c);

// A printable ASCII stand-in (32 to 126) for terminals that cannot show Unicode.
char glyph_ascii(std::uint8_t c);

}  // namespace rewrap::platform
