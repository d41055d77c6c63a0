/*
 * Answers each poll of a running search with stop or go on, and between stops redraws one progress
 * line in place. A raised signal is tested before the time limit, so TimedOut() stays false when
 * the signal is seen first.
 */
#include "commands/SolveWatch.h"

#include <unistd.h>

#include <ostream>

namespace tovrel {
namespace {

// A search that answers within this many seconds shows no progress line.
constexpr int QuietSeconds = 2;

}  // namespace

SolveWatch::SolveWatch(std::ostream& err, std::string what, std::optional<int> seconds)
    : err_(err),
      what_(std::move(what)),
      seconds_(seconds),
      start_(std::chrono::steady_clock::now()),
      live_(::isatty(2)) {}

SolveWatch::~SolveWatch() {
  ClearLine();
}

void SolveWatch::ClearLine() {
  // The remembered width blanks exactly what was drawn; once it is zero, another call, such as the
  // destructor's, writes nothing.
  if (width_ > 0) err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
}

double SolveWatch::Elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

bool SolveWatch::operator()() {
  if (InterruptGuard::Raised()) return true;
  const double elapsed = Elapsed();
  if (seconds_ && elapsed >= *seconds_) {
    timedOut_ = true;
    return true;
  }
  // Truncated to whole seconds: 2.9 gives 2 and stays quiet, so the line first appears at 3 s and
  // then changes at most once a second.
  const int second = int(elapsed);
  if (live_ && second > QuietSeconds && second != shownSecond_) {
    shownSecond_ = second;
    const std::string line = what_ + ": searching, " + std::to_string(second) + " s";
    err_ << "\r" << line << std::string(width_ > line.size() ? width_ - line.size() : 0, ' ')
         << std::flush;
    width_ = line.size();
  }
  return false;
}

}  // namespace tovrel
