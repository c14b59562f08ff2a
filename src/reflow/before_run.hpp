#pragma once
// The named files before the title page: each one is looked at, and what a run could
// not take is refused, naming it, while nothing is touched yet.

#include <string>

#include "cmdline/parser.hpp"

namespace rewrap::reflow {

// Returns when every named file can be run; otherwise the first refusal ends the
// program with exit code 1.
void refuse_what_cannot_run();

}  // namespace rewrap::reflow
