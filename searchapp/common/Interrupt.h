// Ending a command-line run cleanly: while an InterruptGuard lives, Ctrl-C
// (SIGINT), SIGTERM, SIGHUP and SIGPIPE raise a flag that the program polls
// instead of ending the process, so the run unwinds, the engine is destroyed
// normally and its work files are closed and removed. SIGPIPE comes from
// writing to a pipe whose reader has gone (`| head`, or the jobs' parent
// killed): the output has ended, and so does the command, but never before
// its work files are gone; the write itself fails with EPIPE. The handler does not restart
// interrupted system calls, so a blocking read, poll or lock returns at once. A
// signal that arrives between a check of the flag and the start of such a call
// would still be missed: a wait that must not miss it polls WakeDescriptor()
// beside what it waits for.
#pragma once

#include <signal.h>

#include <array>

namespace tovrel {

class InterruptGuard {
 public:
  InterruptGuard();   // clears the flag and installs the handler
  ~InterruptGuard();  // puts the previous handlers back
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Raised();
  // The first signal that arrived; 0 while none has.
  static int Signal();
  // Readable from the first signal caught until the next guard is made; -1
  // when the process had no descriptor to spare for it.
  static int WakeDescriptor();
  // The conventional status of a process ended by that signal: 128 + its number.
  static int ExitStatus();

  static constexpr std::array<int, 4> Signals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

 private:
  std::array<struct sigaction, Signals.size()> previous_{};
};

}  // namespace tovrel
