/*
 * Keeps the number of the first signal received in one process-wide variable that the static
 * queries read, while a guard object holds the handlers it displaced.
 */
#include "common/Interrupt.h"

#include <csignal>

namespace tovrel {
namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void OnInterrupt(int signal) {
  if (caught == 0) caught = signal;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared before the handlers go in, so a signal during installation is kept.
  caught = 0;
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

int InterruptGuard::ExitStatus() {
  return 128 + caught;
}

}  // namespace tovrel
