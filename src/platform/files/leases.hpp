#pragma once
// A read lease on a file the run reads: the kernel refuses one while any process holds
// the file open for writing (a shared writable mapping too, which changes neither size
// nor times), and breaks it, with a signal, when one opens it for writing later. The
// break is recorded and the lease given up at once, so that the writer does not wait.

#include <cstdint>

namespace rewrap::platform {

enum class Lease : std::uint8_t {
  held,
  writer,     // another program holds the file open for writing
  not_taken,  // the file system or the caller's rights allow none: the times must do
};
Lease take_read_lease(int fd);

// Whether a lease taken on `fd` has been broken by a writer since; false where none
// was taken.
bool lease_broken(int fd);

// Before `fd` is closed.
void forget_lease(int fd);
// The lease given up and the file closed.
void let_go(int fd);

}  // namespace rewrap::platform
