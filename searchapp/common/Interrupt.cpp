#include "common/Interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace tovrel {
namespace {

volatile std::sig_atomic_t caught = 0;

// The self-pipe: a byte is written to it for every signal caught, so that a
// wait that polls its reading end cannot miss a signal that arrives just
// before the wait starts.
int wakeRead = -1, wakeWrite = -1;

extern "C" void OnInterrupt(int signal) {
  if (caught == 0) caught = signal;
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: a full pipe already wakes every wait.
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
  errno = saved;
}

// Made with the first guard and kept for the life of the process. A process
// out of descriptors goes without: poll skips the -1, and a wait then ends on
// a signal only when the signal interrupts it.
void OpenWakePipe() {
  int ends[2];
  if (wakeRead >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead = ends[0];
  wakeWrite = ends[1];
}

void DrainWakePipe() {
  char bytes[64];
  while (wakeRead >= 0 && ::read(wakeRead, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

InterruptGuard::InterruptGuard() {
  OpenWakePipe();
  caught = 0;
  DrainWakePipe();
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < Signals.size(); ++i) ::sigaction(Signals[i], &action, &previous_[i]);
}

InterruptGuard::~InterruptGuard() {
  for (size_t i = 0; i < Signals.size(); ++i) ::sigaction(Signals[i], &previous_[i], nullptr);
}

bool InterruptGuard::Raised() {
  return caught != 0;
}

int InterruptGuard::Signal() {
  return caught;
}

int InterruptGuard::WakeDescriptor() {
  return wakeRead;
}

int InterruptGuard::ExitStatus() {
  return 128 + caught;
}

}  // namespace tovrel
