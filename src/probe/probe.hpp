#pragma once
// The system environment probe: the operating-system version and the display adapter.

#include <cstdint>

namespace rewrap::probe {

extern std::uint16_t dos_level;
extern std::uint8_t adapter_class;

void probe_environment();
void check_dos_version();
std::uint8_t detect_adapter();

}  // namespace rewrap::probe
