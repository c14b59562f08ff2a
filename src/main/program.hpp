#pragma once
// Program control: the module start-up and the run sequence.

#include <string>
#include <vector>

namespace rewrap::main {

// Every module prepares its state, in the fixed order, before anything is shown.
void start_modules();

// The whole program: module start-up, then the run sequence. Ends with halt(0).
[[noreturn]] void run_program();

// `rewrap -`: the module start-up and the command line, then the text from standard input
// reflowed to standard output. No banner, no title page, nothing on the screen; errors
// as ever, on the device's lines. Ends with halt(0).
[[noreturn]] void run_filter();
// Whether the command line asks for it: known before the device is chosen.
bool filter_asked(const std::vector<std::string>& arguments);

// `rewrap --version`: the module start-up, then the name and version on one line.
[[noreturn]] void show_version();

}  // namespace rewrap::main
