#pragma once
// While the user's file is rewritten, a terminating signal is only recorded: the work
// gives the file back at its next step, and then the program ends by that signal.

#include <csignal>

namespace rewrap::platform {

extern volatile std::sig_atomic_t deferring_signals;
extern volatile std::sig_atomic_t deferred_signal;  // 0 when none has come

void defer_terminating_signals();
void stop_deferring_signals();

// From the final rename on, the change is done: a terminating signal is kept until the
// summary is shown (the run then ends, done), and nothing is given back for it.
extern volatile std::sig_atomic_t signal_after_change;  // 0 when none has come
void change_is_done();
// Ends the program by the signal that came after the change.
[[noreturn]] void end_by_signal_after_change();

// Gives the file back and ends the program by the signal that came, if one did.
void act_on_deferred_signal();
inline void check_deferred_signal() {
  if (deferred_signal != 0) act_on_deferred_signal();
}

}  // namespace rewrap::platform
