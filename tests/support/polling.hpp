#pragma once
// Waiting for something another process does: the condition is polled until it holds or
// the time is up, never a fixed sleep alone.

#include <chrono>
#include <functional>

namespace rewrap::testing {

// Whether `condition` held within `limit`; looked at every `step`, and once more at the end.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds step = std::chrono::milliseconds(5));

}  // namespace rewrap::testing
