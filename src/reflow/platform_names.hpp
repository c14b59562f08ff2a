#pragma once
// The byte strings and the ASCII helpers by the names they had while the files layer
// held them: the reflow's sources still use those names. This goes once they name them
// as the module's own.

#include "reflow/ascii.hpp"
#include "reflow/short_string.hpp"

namespace rewrap::platform {

using reflow::ascii_lower;
using reflow::ascii_upper;
using reflow::Bytes;
using reflow::bytes_of;
using reflow::first_high_byte;
using reflow::is_ascii_lower;
using reflow::is_ascii_upper;
using reflow::ShortString;

}  // namespace rewrap::platform
