#pragma once
// The title screen with its key challenge.

#include <cstdint>

namespace rewrap::title {

extern std::uint8_t challenge;

void show_title_screen();

}  // namespace rewrap::title
