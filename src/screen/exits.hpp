#pragma once
// How the program's output ends, and the two orderly exits that the command line
// takes: the cursor shape and the user's attribute back, the shell's prompt row.

#include <cstdint>

namespace rewrap::screen {

// The console attribute that the program hands back to the user's screen: taken just
// before the banner, and again when the title page opens.
extern std::uint8_t saved_text_attr;

// A blank in the saved attribute on a line of its own, then the cursor back onto that
// line, where the shell writes its prompt: how the program's output ends.
void end_on_prompt_row();

[[noreturn]] void normal_exit();  // exit code 0
[[noreturn]] void error_exit();   // exit code 1

}  // namespace rewrap::screen
