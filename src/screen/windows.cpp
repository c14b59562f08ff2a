#include "screen/windows.hpp"

namespace rewrap::screen {

WindowRecord* window_stack;

}  // namespace rewrap::screen
