#pragma once
// The line reflow: reads the backup and writes the input's name anew, no line longer
// than line_width.

#include <cstdint>

#include "platform/files/files.hpp"
#include "reflow/text_kind.hpp"

namespace rewrap::reflow {

extern platform::TextFile input_file;
extern platform::TextFile output_file;
extern std::int64_t lines_read;  // wide enough for any file
extern std::int64_t lines_written;
// How the run takes its input: found before the title page, set before the rename.
extern TextKind text_kind;

void reflow_file();

// The filter mode: the text from standard input, reflowed with the same switches, to
// standard output, and nothing else there; no spinner, no summary, no file touched.
void reflow_standard_input();

}  // namespace rewrap::reflow
