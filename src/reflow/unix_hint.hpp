#pragma once
// A hint before the title page: a file read as DOS text whose start has line feeds but
// no carriage return is most likely Unix text, which /U keeps line by line.

#include "platform/short_string.hpp"

namespace rewrap::reflow {

// How much of the file's start is looked at.
inline constexpr std::size_t unix_hint_window = 64 * 1024;

bool looks_like_unix_text(platform::Bytes start);

// Writes the hint line when the named input looks like Unix text and /U is not given.
void show_unix_text_hint();

}  // namespace rewrap::reflow
