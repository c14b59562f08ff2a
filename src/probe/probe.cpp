#include "probe/probe.hpp"

#include "messages/messages.hpp"
#include "platform/console/console.hpp"
#include "platform/console/system.hpp"
#include "platform/terminal/device.hpp"

namespace rewrap::probe {

std::uint16_t dos_level;
std::uint8_t adapter_class;

namespace {

constexpr std::uint16_t oldest_level = 310;

}  // namespace

void probe_environment() {
  check_dos_version();
  adapter_class = detect_adapter();
}

void check_dos_version() {
  const platform::DosVersion version = platform::dos_version();
  dos_level = static_cast<std::uint16_t>(version.major * 100 + version.minor);
  if (dos_level >= oldest_level) return;
  // Stops before anything else is written or changed, so not through the exits.
  platform::write_line();
  platform::write_text(messages::MSG_DOS_TOO_OLD);
  platform::write_line();
  platform::halt(1);
}

// There is no video BIOS to ask, only what the platform knows of the display: a
// terminal that shows colours stands for a VGA with a colour display; one that cannot,
// or output that is no terminal, finds no adapter, which selects the monochrome colours.
std::uint8_t detect_adapter() {
  return platform::device().shows_colour() ? adapter::vga_colour : adapter::none_found;
}

bool monochrome_adapter() {
  return adapter_class == adapter::other_display || adapter_class == adapter::none_found;
}

}  // namespace rewrap::probe
