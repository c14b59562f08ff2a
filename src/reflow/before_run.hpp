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

// Each file, when its turn comes after the title page, is looked at again: one
// that would be refused by then is left as it is, with its refusal's line, and the run
// ends there as a failed one (what became of the files follows).
void look_again_at_its_turn(const cmdline::NamedFile& file);

}  // namespace rewrap::reflow
