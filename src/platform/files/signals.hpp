#pragma once
// While the user's file is rewritten, a terminating signal is only recorded: the work
// gives the file back at its next step, and then the program ends by that signal.

#include <csignal>

namespace rewrap::platform {

extern volatile std::sig_atomic_t deferring_signals;
extern volatile std::sig_atomic_t deferred_signal;  // 0 when none has come

void defer_terminating_signals();
void stop_deferring_signals();

// Gives the file back and ends the program by the signal that came, if one did.
void act_on_deferred_signal();
inline void check_deferred_signal() {
  if (deferred_signal != 0) act_on_deferred_signal();
}

}  // namespace rewrap::platform
