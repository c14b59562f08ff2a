#pragma once
// Program control: the module start-up, the run sequence and the two orderly exits.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/exits.hpp"

namespace rewrap::main {

// Every module prepares its state, in the fixed order, before anything is shown.
void start_modules();

// The whole program: module start-up, then the run sequence. Ends with halt(0).
[[noreturn]] void run_program();

// `rewrap --version`: the module start-up, then the name and version on one line.
[[noreturn]] void show_version();

}  // namespace rewrap::main
