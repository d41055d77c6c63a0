// What hunts write: finds as files in a directory that several hunts may
// share, and a status line on the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovrel {

// Jobs a hunt runs at most.
constexpr int MaxHuntJobs = 256;
// Seconds between two showings of a hunt's status line.
constexpr double StatusSeconds = 0.5;
// A find's hidden temporary file lives for the moment between its write and
// its link; one older than this was left by a hunt killed in that moment.
constexpr int StaleFindSeconds = 3600;

// The time now, as "2026-12-15 18:53:49 UTC".
std::string UtcNow();
// "12.3 s".
std::string Seconds(double s);

// What box hunts and --max-area hunts both take: a time limit, jobs, where
// the finds and the log lines go.
struct HuntRunOptions {
  std::optional<int> seconds;  // none: until the end or a signal
  int jobs = 1;
  std::string outDir = ".";
  std::string logFile;  // empty: no log
};

// Reads `args` as options with their values: --seconds, --jobs, --out and
// --log into `run`, every other one through `other(option, value)`, which
// throws std::invalid_argument for one it does not take. `value()` gives the
// option's argument, or throws when there is none.
using OptionValue = std::function<const std::string&()>;
void ReadHuntOptions(const std::vector<std::string>& args, HuntRunOptions& run,
                     const std::function<void(const std::string&, const OptionValue&)>& other);

// Creates the finds' directory, removes the stale temporary files of finds
// from it, tries writing a file into it (a line of text, flushed to the
// disk, so that a full one is found out) and opens the log (when given) before
// a hunt starts, so neither fails only once something is found. Returns
// status 1, after a message on `err` naming the file and the reason, when one
// fails.
std::optional<int> PrepareHuntOutput(const std::string& dir, const std::string& logFile,
                                     std::ostream& err);

// Creates DIR/orphan-<box>-<n>.rle (box as "HxW") holding `text`, with the
// first n that no file has yet, so hunts sharing the directory never
// overwrite each other. The name appears only once the file is whole. Returns
// its path. Throws std::runtime_error naming the file or directory and the
// reason when it cannot be written; no file is then left behind.
std::string WriteNewFind(const std::string& dir, const std::string& box, const std::string& text);

// Prints the text of a find that could not be written on `err`, whole,
// after a line that says so, so that the find is not lost; the reason is
// for the caller to give.
void ShowUnwrittenFind(std::ostream& err, const std::string& text);

// The line of a find's text that says when it was found; two texts that
// differ only there are the same find.
constexpr const char* FoundAtLine = "#C found at ";

// The text without its FoundAtLine.
std::string WithoutFoundAt(const std::string& text);

// The start of a line of a find's text that stands where a stop left
// something about the find unknown.
constexpr const char* UnsettledLine = "#C not settled: ";

// The same, unless some DIR/orphan-<box>-<n>.rle holds `text` already, but
// for its FoundAtLine (a hunt taken up again after it was killed meets its
// last finds once more): then that file's path and false. UnsettledLines
// match any line: a file that has one where `text` has a line of its own
// is the find as a stopped hunt wrote it, and `text` replaces it,
// atomically, under its name.
std::pair<std::string, bool> WriteFindOnce(const std::string& dir, const std::string& box,
                                           const std::string& text);

// The #C line of a find's core, "#C core: N cells (K ON, M OFF)": a minimal
// set of the required cells of `target` (width * height cells row by row, 0,
// 1 or CellFree; an orphan) that alone leave no parent. Its search is bounded
// by the solver's work rather than by time, at most `maxPolls` polls of its
// stop request, so that a find always gets the same line: a core cut short
// by the bound still leaves no parent, and its line says "at most N cells".
// Nothing when `stop` asked to stop first.
std::optional<std::string> CoreComment(int width, int height, const std::vector<int8_t>& target,
                                       uint64_t maxPolls, const std::function<bool()>& stop = {});

// The bounds of a find's core search. A height hunt finds an orphan every
// few seconds: a bound of about a tenth of a second of one core, the
// solver's first proof, costs it 3.5% of its processor time (a minimal core, about a second
// on a 6 x 26 find, would cost 36%), and lands within a few cells of the
// minimal core. Box hunts find orphans seldom and take minimal cores of up
// to about a minute of one core.
constexpr uint64_t HuntCorePolls = 2000;
constexpr uint64_t BoxHuntCorePolls = 1'000'000;

// A status line on standard error, rewritten in place while a command runs;
// nothing is shown when standard error is not a terminal.
class LiveLine {
 public:
  explicit LiveLine(std::ostream& err);
  bool Live() const { return live_; }
  void Show(const std::string& text);
  // Clears the line, so ordinary output can follow.
  void End();

 private:
  std::ostream& err_;
  bool live_;
  size_t width_ = 0;
};

}  // namespace tovrel
