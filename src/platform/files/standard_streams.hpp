#pragma once
// The standard streams: kept open from the start, and, for the filter mode, standard
// input and output as text files.

#include "platform/files/files.hpp"

namespace rewrap::platform {

// Puts /dev/null on any of standard input, output and error that is closed, so that
// nothing the program opens later takes their place. Done first of all.
void open_standard_streams();
// Whether that stream (0 to 2) was closed when the program started.
bool closed_at_start(int fd);

// The descriptors the program was started with, each with a fresh buffer; a closed
// standard output is runtime error 6 (a closed input is an empty one). Reads and writes
// go through the same checks as a file's; a write to a pipe whose reader has gone ends
// the program as a filter ends, by SIGPIPE, whether the signal was ignored or not.
void open_standard_input(TextFile& f);
void open_standard_output(TextFile& f);

}  // namespace rewrap::platform
