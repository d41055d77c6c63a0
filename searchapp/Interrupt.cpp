/*
 * Keeps one process-wide flag that SIGINT sets, so all guards share it.
 */
#include "Interrupt.h"

#include <csignal>

namespace tovrel {
namespace {

volatile std::sig_atomic_t raised = 0;

extern "C" void OnInterrupt(int) {
  raised = 1;
}

}  // namespace

InterruptGuard::InterruptGuard() {
  // Cleared before the handler goes in, so a SIGINT right after installation is kept.
  raised = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, &previous_);
}

InterruptGuard::~InterruptGuard() {
  ::sigaction(SIGINT, &previous_, nullptr);
}

bool InterruptGuard::Raised() {
  return raised != 0;
}

}  // namespace tovrel
