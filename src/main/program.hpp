#pragma once
// Program control: the module start-up, the run sequence and the two orderly exits.

#include <cstdint>

#include "platform/short_string.hpp"

namespace rewrap::main {

extern platform::ShortString<4> version_text;
extern bool quit_requested;
extern std::uint8_t saved_text_attr;

// Every module prepares its state, in the fixed order, before anything is shown.
void start_modules();

// The whole program: module start-up, then the run sequence. Ends with halt(0).
[[noreturn]] void run_program();

// `rewrap --version`: the module start-up, then the name and version on one line.
[[noreturn]] void show_version();

[[noreturn]] void normal_exit();  // exit code 0
[[noreturn]] void error_exit();   // exit code 1

}  // namespace rewrap::main
