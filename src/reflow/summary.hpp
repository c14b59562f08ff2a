#pragma once
// The summary after the reflow: the two files' names, the line counts, and the old
// backup the run replaced.

namespace rewrap::reflow {

void show_summary();

}  // namespace rewrap::reflow
