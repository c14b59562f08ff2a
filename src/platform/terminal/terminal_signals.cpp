#include "platform/terminal/terminal_signals.hpp"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/files/signals.hpp"

namespace rewrap::platform {

TerminalSignals caught;
bool caught_in_use;

void write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A terminal stopped with Ctrl-S blocks the write: a pending end does not wait for it.
    if (deferred_signal != 0) return;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 1000) <= 0) return;
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

const termios& termios_for(const TerminalSignals& s, int mode) {
  return mode == 2 ? s.raw : mode == 1 ? s.program : s.found;
}

namespace {

// Every signal that ends a process by default gives the terminal back first; the
// real-time signals join these at run time.
constexpr std::array terminating_signals = {SIGTERM, SIGHUP,  SIGQUIT, SIGALRM,
                                            SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
                                            SIGXCPU, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr std::array fault_signals = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS};
constexpr std::array other_signals = {SIGTSTP, SIGCONT, SIGWINCH, SIGINT, SIGPIPE, SIGXFSZ};
std::array<struct sigaction, NSIG> previous_actions;

template <typename F>
void for_each_caught_signal(F f) {
  for (const int s : terminating_signals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
  for (const int s : fault_signals) f(s);
  for (const int s : other_signals) f(s);
}

void wake(TerminalSignals& s) {
  if (s.wake_write >= 0) {
    const char b = 0;
    [[maybe_unused]] const ssize_t n = ::write(s.wake_write, &b, 1);
  }
}

// Only async-signal-safe calls from here to the end of the handlers.

// A handler never waits on a terminal that does not take its bytes (stopped with
// Ctrl-S): what it cannot write soon is not written.
void write_from_handler(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0 || (p.revents & POLLOUT) == 0) return;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

void give_back_from_handler() {
  if (caught.out_tty)
    write_from_handler(caught.out_fd, caught.full_screen != 0 ? give_back_full : give_back_line);
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &caught.found);
}

void take_from_handler() {
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &termios_for(caught, caught.mode));
  if (caught.out_tty && caught.full_screen != 0) write_fully(caught.out_fd, enter_alternate);
  if (caught.out_tty && caught.cursor_hidden != 0) write_fully(caught.out_fd, hide_cursor_bytes);
}

void set_action(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for_each_caught_signal([&](int s) { sigaddset(&action.sa_mask, s); });
  action.sa_flags = SA_RESTART;
  ::sigaction(signo, &action, nullptr);
}

// The signals that end the run: no restart, so that a write blocked on a stopped
// terminal returns and the end is not kept waiting.
void set_ending_action(int signo, void (*handler)(int, siginfo_t*, void*)) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  sigemptyset(&action.sa_mask);
  for_each_caught_signal([&](int s) { sigaddset(&action.sa_mask, s); });
  action.sa_flags = SA_SIGINFO;
  ::sigaction(signo, &action, nullptr);
}

void end_by(int signo) {
  give_back_from_handler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signo, &action, nullptr);
  ::raise(signo);  // delivered once the handler returns: the usual 128 + signal
}

extern "C" void on_fatal_signal(int signo, siginfo_t*, void*) {
  // While the user's file is rewritten, the work gives it back first, then ends by it.
  if (deferring_signals == 2) {
    if (signal_after_change == 0) signal_after_change = signo;
    return;
  }
  if (deferring_signals != 0) {
    if (deferred_signal == 0) deferred_signal = signo;
    return;
  }
  end_by(signo);
}

extern "C" void on_stop_signal(int) {
  const int saved_errno = errno;
  give_back_from_handler();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTSTP, &action, nullptr);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // continued
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  set_action(SIGTSTP, on_stop_signal);
  take_from_handler();
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_continue_signal(int) {
  const int saved_errno = errno;
  // after a SIGSTOP the shell may have set its own modes meanwhile
  if (caught.in_tty) ::tcsetattr(caught.in_fd, TCSANOW, &termios_for(caught, caught.mode));
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_resize_signal(int) {
  const int saved_errno = errno;
  caught.resized = 1;
  caught.redraw_pending = 1;
  wake(caught);
  errno = saved_errno;
}

extern "C" void on_interrupt_signal(int) {
  caught.break_pending = 1;
}

// A fault signal that another process sent is an end like any other; a real fault
// cannot wait: the handler returns into the faulting instruction, which then ends the
// program by the default action.
extern "C" void on_fault_signal(int signo, siginfo_t* info, void* context) {
  if (info != nullptr && (info->si_code == SI_USER || info->si_code == SI_QUEUE))
    return on_fatal_signal(signo, info, context);
  end_by(signo);
}

}  // namespace

void catch_signals() {
  for_each_caught_signal([](int s) { ::sigaction(s, nullptr, &previous_actions[s]); });
  for (const int s : terminating_signals) set_ending_action(s, on_fatal_signal);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) set_ending_action(s, on_fatal_signal);
  for (const int s : fault_signals) set_ending_action(s, on_fault_signal);
  set_action(SIGTSTP, on_stop_signal);
  set_action(SIGCONT, on_continue_signal);
  set_action(SIGWINCH, on_resize_signal);
  set_action(SIGINT, on_interrupt_signal);
  set_action(SIGPIPE, SIG_IGN);  // a closed output loses only the display, never the run
  set_action(SIGXFSZ, SIG_IGN);  // a file too large for the limit fails its write instead
}

void release_signals() {
  for_each_caught_signal([](int s) { ::sigaction(s, &previous_actions[s], nullptr); });
}

SignalBlock::SignalBlock() {
  sigset_t set;
  sigemptyset(&set);
  for_each_caught_signal([&](int s) { sigaddset(&set, s); });
  ::sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalBlock::~SignalBlock() {
  ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace rewrap::platform
