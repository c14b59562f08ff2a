/*
 * Checks a condition repeatedly, sleeping between checks, until a deadline on the steady clock.
 */
#include "support/polling.hpp"

#include <thread>

namespace rewrap::testing {

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit,
                std::chrono::milliseconds step) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(step);
  }
  // Catches a condition that came true during the last sleep.
  return condition();
}

}  // namespace rewrap::testing
