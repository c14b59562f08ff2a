#pragma once
// The reflow stage of a run: the input moves to its backup name, then is reflowed.

namespace rewrap::reflow {

void backup_and_reflow();

}  // namespace rewrap::reflow
