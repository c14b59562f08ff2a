#pragma once
// The key the title page asks for, read off the screen as a user reads it.

#include <optional>
#include <string>
#include <string_view>

namespace rewrap::testing {

// From text that holds the prompt ("Press F5 to begin"): 0 for Enter, n for Fn;
// nothing while no prompt shows.
std::optional<int> asked_key(std::string_view screen_text);

// The key's name as tmux sends it: "Enter", "F1" to "F10".
std::string key_name(int key);

}  // namespace rewrap::testing
