#pragma once
// The system environment probe: the operating-system version and the display adapter.

#include <cstdint>

namespace rewrap::probe {

// The display adapter classes the program tells apart; a terminal gives a colour VGA or
// none.
namespace adapter {
inline constexpr std::uint8_t other_display = 0;  // a display combination of no other class
inline constexpr std::uint8_t vga_colour = 1;
inline constexpr std::uint8_t none_found = 8;  // an MDA, or no adapter answered
}  // namespace adapter

extern std::uint16_t dos_level;
extern std::uint8_t adapter_class;

// Whether the adapter found takes the monochrome colours: classes 0 and 8.
bool monochrome_adapter();

void probe_environment();
void check_dos_version();
std::uint8_t detect_adapter();

}  // namespace rewrap::probe
