#pragma once
// The named files before the title page: each one is looked at, and what a run could
// not take is refused, naming it, while nothing is touched yet.

#include <string>
#include <vector>

#include "cmdline/parser.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

// Returns when every named file can be run, with the kind of text each was found to be,
// in run order; otherwise the first refusal ends the program with exit code 1.
std::vector<TextKind> refuse_what_cannot_run();

}  // namespace rewrap::reflow
