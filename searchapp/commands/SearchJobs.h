// `morvane search --jobs N`: N independent searches, each a process of this
// executable with its own work directory and seed, all appending to one log.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "commands/SearchCommand.h"

namespace tovrel {

// The work directory of job `index` (1-based): "job-K" in the search's work directory.
std::string JobWorkDir(const SearchOptions& options, int index);

// The command line of job `index` (1-based): `args` without --jobs, --workdir,
// --seed and --log, then the job's own work directory, seed and the shared log,
// and --quiet-settings: the search that starts the jobs reports the settings
// file's problems once for all of them.
std::vector<std::string> JobArguments(const std::vector<std::string>& args,
                                      const SearchOptions& options, int index, uint64_t baseSeed);

// Starts the jobs, prefixes their output lines with "job K: " and waits for
// them. SIGINT, SIGTERM or SIGHUP is passed on to every job; each ends its run
// without a log line and removes its work files. A job whose parent dies is
// sent SIGTERM. Returns 128 + the signal's number after a signal, 1 when a job
// failed, 0 otherwise.
int RunSearchJobs(const SearchOptions& options, const std::vector<std::string>& args,
                  std::ostream& out, std::ostream& err);

// Runs `morvane COMMAND ARGS...` once per entry of `jobArgs`, all at once, as
// RunSearchJobs describes: prefixed output, ending signals passed on, the same
// status.
int RunJobProcesses(const std::string& command,
                    const std::vector<std::vector<std::string>>& jobArgs, std::ostream& out,
                    std::ostream& err);

}  // namespace tovrel
