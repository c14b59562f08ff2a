// Compiled with the line breaker's headers only, by the test that expects it to fail:
// the breaker is pure work on bytes and must not reach up to the terminal. Its own
// headers come first, so that they are seen to compile alone.
#include "reflow/columns.hpp"
#include "reflow/line_breaker.hpp"

#include "platform/terminal/keys.hpp"
