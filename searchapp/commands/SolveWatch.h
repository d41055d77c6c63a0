// What a command polls while it asks whether a box has a parent: an ending
// signal (Ctrl-C, SIGTERM, SIGHUP) or the time limit stops the search, and on
// a terminal a progress line shows the time spent once the search has taken
// longer than two seconds. It lives on the thread that polls it.
#pragma once

#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>

#include "common/Interrupt.h"

namespace tovrel {

class SolveWatch {
 public:
  // `what` names the work on the progress line, e.g. "morvane orphan: 40 x 40 box".
  SolveWatch(std::ostream& err, std::string what, std::optional<int> seconds);
  ~SolveWatch();  // clears the progress line
  // Clears the progress line now, before the answer is printed to the same
  // terminal.
  void ClearLine();
  SolveWatch(const SolveWatch&) = delete;
  SolveWatch& operator=(const SolveWatch&) = delete;

  // Whether the search should stop; shows the progress line when due.
  bool operator()();
  bool TimedOut() const { return timedOut_; }
  bool Signalled() const { return InterruptGuard::Raised(); }

 private:
  double Elapsed() const;

  InterruptGuard signals_;
  std::ostream& err_;
  std::string what_;
  std::optional<int> seconds_;
  std::chrono::steady_clock::time_point start_;
  bool live_;  // stderr is a terminal
  bool timedOut_ = false;
  int shownSecond_ = 0;
  size_t width_ = 0;  // of the progress line on the terminal
};

}  // namespace tovrel
