#include "platform/files/signals.hpp"

#include <cstdlib>

#include "platform/files/io_errors.hpp"

namespace rewrap::platform {

volatile std::sig_atomic_t deferring_signals;
volatile std::sig_atomic_t deferred_signal;

void defer_terminating_signals() {
  deferring_signals = 1;
}

volatile std::sig_atomic_t signal_after_change;

void stop_deferring_signals() {
  deferring_signals = 0;
  check_deferred_signal();
}

void change_is_done() {
  // A signal already recorded came before the change was done: it still ends the run,
  // but after it, with nothing to give back.
  deferring_signals = 2;
  if (deferred_signal != 0 && signal_after_change == 0) signal_after_change = deferred_signal;
  deferred_signal = 0;
}

void end_by_signal_after_change() {
  const int signo = signal_after_change;
  deferring_signals = 0;
  signal_after_change = 0;
  std::raise(signo);
  std::_Exit(128 + signo);
}

void act_on_deferred_signal() {
  const int signo = deferred_signal;
  if (signo == 0) return;
  say_where_the_original_is(give_back_registered());
  deferring_signals = 0;
  deferred_signal = 0;
  // The terminal's handler gives the terminal back and ends the program by the signal.
  std::raise(signo);
  std::_Exit(128 + signo);
}

}  // namespace rewrap::platform
