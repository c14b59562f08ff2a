#pragma once
// The quit confirmation dialog.

namespace rewrap::title {

void confirm_quit(bool& answer);

}  // namespace rewrap::title
