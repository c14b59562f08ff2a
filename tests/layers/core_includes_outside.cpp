// Compiled with the core's include path alone, by the tests that expect it to fail: the
// core is pure work on bytes and reaches no header outside it. Its own headers come
// first, so that they are seen to compile alone; then the header outside it that the
// test names.
#include "reflow/ascii.hpp"
#include "reflow/characters.hpp"
#include "reflow/columns.hpp"
#include "reflow/line_breaker.hpp"
#include "reflow/line_lead.hpp"
#include "reflow/pieces.hpp"
#include "reflow/short_string.hpp"
#include "reflow/text_kind.hpp"
#include "reflow/unix_breaker.hpp"

#include OUTSIDE_HEADER
