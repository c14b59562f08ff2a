#pragma once
// The program's shared state and its two orderly exits: what the command line and the
// title page use of program control, kept apart so that they need not see the run.

#include <cstdint>

#include "platform/short_string.hpp"

namespace rewrap::main {

extern platform::ShortString<4> version_text;
extern bool quit_requested;
extern std::uint8_t saved_text_attr;

// A blank in the saved attribute on a line of its own, then the cursor back onto that
// line, where the shell writes its prompt: how the program's output ends.
void end_on_prompt_row();

[[noreturn]] void normal_exit();  // exit code 0
[[noreturn]] void error_exit();   // exit code 1

}  // namespace rewrap::main
