#pragma once
// The console model's own state and steps, shared by its two files: console.cpp (the
// cells, the window, the cursor and text output) and console_device.cpp (the device
// behind them and the ends of the program). Not for the console's users: it is included
// by its own path beside them.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/console/console.hpp"
#include "platform/terminal/device.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform::console_model {

extern Device* current_device;
extern std::uint8_t columns;
extern std::uint8_t rows;
extern std::uint8_t startup_attr;
extern std::uint8_t cursor_x;  // 0-based screen position
extern std::uint8_t cursor_y;
extern std::uint16_t shape;
extern int pending_scan;  // the scan code the next read_key gives, or -1
extern bool full_screen_on;
// The character that a cell of byte 0 shows, for characters of names that the PC lacks.
// Only byte 0 shows it, and it stays when the byte changes, so a window that gives back
// the cells under it brings the character back with its byte.
extern std::array<char32_t, video_memory_size / 2> cell_characters;
extern KeptInView kept;

std::uint8_t min_x();
bool is_hidden(std::uint16_t shape);
void put_text(reflow::Bytes text);  // at the cursor, wrapping at the window's right edge
void new_line();

// What is shown goes out, then the device ends the program.
[[noreturn]] void end_program(std::uint8_t code);
// Ctrl-Break while break checking is on ends the program at the next read or write.
void check_break();
[[noreturn]] void end_without_keys();
// The report of a failed run, on the failure path.
void report_failure(std::string_view line);

}  // namespace rewrap::platform::console_model
