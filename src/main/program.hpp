#pragma once
// Program control: the module start-up and the run sequence.

namespace rewrap::main {

// Every module prepares its state, in the fixed order, before anything is shown.
void start_modules();

// The whole program: module start-up, then the run sequence. Ends with halt(0).
[[noreturn]] void run_program();

// `rewrap --version`: the module start-up, then the name and version on one line.
[[noreturn]] void show_version();

}  // namespace rewrap::main
