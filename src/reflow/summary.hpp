#pragma once
// The summary after the reflow: the two files' names and the line counts.

namespace rewrap::reflow {

void show_summary();

}  // namespace rewrap::reflow
