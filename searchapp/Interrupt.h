// Ctrl-C for the command line: while an InterruptGuard lives, SIGINT raises a
// flag that the program polls instead of ending the process.
#pragma once

#include <signal.h>

namespace tovrel {

class InterruptGuard {
 public:
  InterruptGuard();   // clears the flag and installs the handler
  ~InterruptGuard();  // puts the previous handler back
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  static bool Raised();

 private:
  struct sigaction previous_ {};
};

}  // namespace tovrel
