#include "platform/files/leases.hpp"

#include <fcntl.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "platform/files/file_calls.hpp"

namespace rewrap::platform {

namespace {

// The descriptors with a lease: the run's input, and the files of several held from
// their look before the page until their turn.
struct Leased {
  volatile std::sig_atomic_t fd = -1;
  volatile std::sig_atomic_t broken = 0;
};
std::array<Leased, 64> leased;
struct sigaction before_leases {};
bool handler_set = false;  // SIGIO is this file's to take

// Only async-signal-safe calls here. A break names its descriptor; any other SIGIO is
// the previous handler's.
extern "C" void on_lease_signal(int signo, siginfo_t* info, void* context) {
  if (info != nullptr && info->si_code == POLL_MSG) {
    for (Leased& l : leased) {
      if (l.fd < 0 || l.fd != info->si_fd) continue;
      const int saved_errno = errno;
      l.broken = 1;
      file_calls.fcntl(l.fd, F_SETLEASE, F_UNLCK);  // the writer goes on at once
      errno = saved_errno;
      return;
    }
  }
  if ((before_leases.sa_flags & SA_SIGINFO) != 0 && before_leases.sa_sigaction != nullptr)
    return before_leases.sa_sigaction(signo, info, context);
  if (before_leases.sa_handler == SIG_IGN) return;
  if (before_leases.sa_handler != SIG_DFL && before_leases.sa_handler != nullptr)
    return before_leases.sa_handler(signo);
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  ::sigaction(signo, &by_default, nullptr);
  ::raise(signo);
}

// Set again where another part of the program set its own handler meanwhile (the
// terminal gives back the handlers it found when it ends).
void set_handler() {
  struct sigaction now {};
  handler_set = ::sigaction(SIGIO, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
                now.sa_sigaction == on_lease_signal;
  if (handler_set) return;
  struct sigaction action {};
  action.sa_sigaction = on_lease_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  if (::sigaction(SIGIO, &action, &before_leases) == 0) handler_set = true;
}

Leased* slot_of(int fd) {
  for (Leased& l : leased)
    if (l.fd == fd) return &l;
  return nullptr;
}

}  // namespace

Lease take_read_lease(int fd) {
  Leased* slot = slot_of(fd);
  if (slot != nullptr && slot->broken == 0 && file_calls.fcntl(fd, F_GETLEASE, 0) == F_RDLCK)
    return Lease::held;
  if (slot == nullptr) slot = slot_of(-1);
  if (slot == nullptr) return Lease::not_taken;
  set_handler();
  if (!handler_set || file_calls.fcntl(fd, F_SETSIG, SIGIO) != 0) return Lease::not_taken;
  slot->broken = 0;
  slot->fd = fd;
  if (file_calls.fcntl(fd, F_SETLEASE, F_RDLCK) == 0) return Lease::held;
  const int err = errno;
  slot->fd = -1;
  return err == EAGAIN ? Lease::writer : Lease::not_taken;
}

bool lease_broken(int fd) {
  const Leased* const slot = slot_of(fd);
  if (slot == nullptr || fd < 0) return false;
  // A break whose signal has not come yet shows in the lease itself.
  return slot->broken != 0 || file_calls.fcntl(fd, F_GETLEASE, 0) != F_RDLCK;
}

void forget_lease(int fd) {
  if (Leased* const slot = fd >= 0 ? slot_of(fd) : nullptr) {
    file_calls.fcntl(fd, F_SETLEASE, F_UNLCK);
    slot->fd = -1;
    slot->broken = 0;
  }
}

void let_go(int fd) {
  forget_lease(fd);
  if (fd >= 0) file_calls.close(fd);
}

}  // namespace rewrap::platform
