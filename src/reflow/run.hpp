#pragma once
// The reflow stage of a run: the input is held, its backup chosen, then it is reflowed.

namespace rewrap::reflow {

void backup_and_reflow();

}  // namespace rewrap::reflow
