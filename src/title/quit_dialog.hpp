#pragma once
// The quit confirmation dialog.

namespace rewrap::title {

// Whether the user confirms quitting (Esc).
bool confirm_quit();

}  // namespace rewrap::title
