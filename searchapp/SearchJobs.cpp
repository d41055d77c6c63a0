/*
 * Runs one command as several child processes and merges their output into two streams, each line
 * marked with its job's number. RunSearchJobs prepares a directory and an argument list per job,
 * then RunJobProcesses starts the children, reads their pipes until all are closed, and only then
 * collects the exit statuses. Jobs are numbered from 1 in names and messages but indexed from 0 in
 * the vectors.
 */
#include "SearchJobs.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "AppPaths.h"
#include "Interrupt.h"
#include "Random.h"

extern char** environ;

namespace tovrel {
namespace {

struct Job {
  pid_t pid = -1;
  int out = -1;  // read ends of the job's stdout and stderr
  int err = -1;
  std::string outPending, errPending;
};

// Writes the complete lines of `pending` with the job's prefix.
void EmitLines(std::string& pending, std::ostream& stream, const std::string& prefix, bool all) {
  // With "a\nb" pending, "a" is written and "b" waits for the rest of its line. At end of file
  // `all` is true, and "b" goes out with a newline added.
  size_t start = 0;
  for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
    stream << prefix << pending.substr(start, nl - start) << "\n";
  pending.erase(0, start);
  if (all && !pending.empty()) {
    stream << prefix << pending << "\n";
    pending.clear();
  }
  stream.flush();
}

}  // namespace

std::string JobWorkDir(const SearchOptions& options, int index) {
  return JoinPath(options.workDir, "job-" + std::to_string(index));
}

// Drops the four options that differ per job or are set anew, each with its value, then appends
// the job's own. With base seed 100, job 3 gets seed 103.
std::vector<std::string> JobArguments(const std::vector<std::string>& args,
                                      const SearchOptions& options, int index, uint64_t baseSeed) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--jobs" || args[i] == "--workdir" || args[i] == "--seed" ||
        args[i] == "--log") {
      ++i;
      continue;
    }
    out.push_back(args[i]);
  }
  out.insert(out.end(), {"--workdir", JobWorkDir(options, index), "--seed",
                         std::to_string(baseSeed + uint64_t(index)), "--log", options.logFile});
  return out;
}

int RunSearchJobs(const SearchOptions& options, const std::vector<std::string>& args,
                  std::ostream& out, std::ostream& err) {
  const uint64_t baseSeed = options.seed.value_or(ClockSeed());
  std::vector<std::vector<std::string>> jobArgs;
  // All directories are made before any process starts, so a failure here leaves no job running.
  for (int k = 1; k <= options.jobs; ++k) {
    std::error_code ec;
    std::filesystem::create_directories(JobWorkDir(options, k), ec);
    if (ec) {
      err << "morvane search: cannot create work directory " << JobWorkDir(options, k) << ": "
          << ec.message() << "\n";
      return 1;
    }
    jobArgs.push_back(JobArguments(args, options, k, baseSeed));
  }
  return RunJobProcesses("search", jobArgs, out, err);
}

int RunJobProcesses(const std::string& command,
                    const std::vector<std::vector<std::string>>& jobArgs, std::ostream& out,
                    std::ostream& err) {
  const std::string exe = ExecutablePath();
  const std::string name = "morvane " + command + ": ";

  const InterruptGuard ctrlC;

  std::vector<Job> jobs(jobArgs.size());
  int status = 0;
  for (size_t j = 0; j < jobArgs.size(); ++j) {
    Job& job = jobs[j];
    const size_t k = j + 1;
    int outPipe[2], errPipe[2];
    // Close-on-exec keeps these pipe ends out of the other jobs. A sibling holding a copy of a
    // write end would delay end of file. The copies that dup2 makes as descriptors 1 and 2 stay
    // open in the child.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
      err << name << "cannot start job " << k << ": " << std::strerror(errno) << "\n";
      status = 1;
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    std::vector<std::string> argv = {exe, command};
    argv.insert(argv.end(), jobArgs[j].begin(), jobArgs[j].end());
    std::vector<char*> cargv;
    // The pointers lead into argv's strings, so argv must stay unchanged until the spawn returns.
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const int spawned =
        ::posix_spawn(&job.pid, exe.c_str(), &actions, nullptr, cargv.data(), environ);
    // The parent's write ends are closed next, since with them open its reads would never reach
    // end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    job.out = outPipe[0];
    job.err = errPipe[0];
    // posix_spawn returns its error number, so errno is not used here.
    if (spawned != 0) {
      err << name << "cannot start job " << k << ": " << std::strerror(spawned) << "\n";
      ::close(job.out);
      ::close(job.err);
      // The reset puts pid and descriptors back to -1, which makes the loops below skip this job.
      // Jobs already started run to their end.
      job = Job{};
      status = 1;
      break;
    }
  }

  bool forwarded = false;
  for (;;) {
    if (InterruptGuard::Raised() && !forwarded) {
      for (const Job& job : jobs)
        if (job.pid > 0) ::kill(job.pid, SIGINT);
      forwarded = true;
    }
    // Rebuilt each round from the pipes still open; owners[f] tells whose pipe fds[f] is.
    std::vector<pollfd> fds;
    std::vector<std::pair<size_t, bool>> owners;  // job index, is stdout
    for (size_t j = 0; j < jobs.size(); ++j) {
      if (jobs[j].out >= 0) {
        fds.push_back({jobs[j].out, POLLIN, 0});
        owners.emplace_back(j, true);
      }
      if (jobs[j].err >= 0) {
        fds.push_back({jobs[j].err, POLLIN, 0});
        owners.emplace_back(j, false);
      }
    }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // interrupted: forward Ctrl-C
    for (size_t f = 0; f < fds.size(); ++f) {
      // A hang-up is read too, because the pipe may still hold data; the pipe is closed once read
      // returns no bytes.
      if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Job& job = jobs[owners[f].first];
      const bool isOut = owners[f].second;
      const std::string prefix = "job " + std::to_string(owners[f].first + 1) + ": ";
      char buffer[4096];
      const ssize_t n = ::read(fds[f].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      std::string& pending = isOut ? job.outPending : job.errPending;
      if (n > 0) {
        pending.append(buffer, size_t(n));
        EmitLines(pending, isOut ? out : err, prefix, false);
      } else {
        EmitLines(pending, isOut ? out : err, prefix, true);
        ::close(fds[f].fd);
        (isOut ? job.out : job.err) = -1;
      }
    }
  }

  // Reached after every pipe is closed. Waiting sooner could hang on a job blocked by a full pipe.
  for (const Job& job : jobs) {
    if (job.pid <= 0) continue;
    int wstatus = 0;
    while (::waitpid(job.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // Death by signal n counts as 128 + n, so SIGINT (2) gives 130, the same as a job that exits
    // with 130. Neither counts as a failure.
    const int code = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    if (code != 0 && code != 130 && status == 0) status = 1;
  }
  return InterruptGuard::Raised() ? 130 : status;
}

}  // namespace tovrel
