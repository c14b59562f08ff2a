#pragma once
// Files the run does not take, refused before the title page.

namespace rewrap::reflow {

// A file with a NUL byte in its first 64 KiB is no text: one line names it, and the
// program ends with exit code 1 before anything is touched.
void refuse_if_not_text();

}  // namespace rewrap::reflow
