#include "commands/SearchJobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "common/AppPaths.h"
#include "common/Interrupt.h"
#include "records/Paths.h"
#include "records/Random.h"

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
                         std::to_string(baseSeed + uint64_t(index)), "--log", options.logFile,
                         "--quiet-settings"});
  return out;
}

namespace {

// Starts `argv` with its standard output and error on the given pipe ends.
// The job gets SIGTERM when this process dies, even by SIGKILL, so it never
// runs on without its parent. The signals that end a search stay blocked
// while the child still runs this program's handlers: one arriving then
// takes its default action once the handlers are gone, before the job
// creates anything. Returns the job's process id, or -1 with errno set.
pid_t SpawnJob(const std::string& exe, std::vector<std::string>& argv, int outFd, int errFd) {
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  sigset_t ending, previous;
  sigemptyset(&ending);
  for (int signal : InterruptGuard::Signals) sigaddset(&ending, signal);
  ::sigprocmask(SIG_BLOCK, &ending, &previous);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to execve.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    for (int signal : InterruptGuard::Signals) ::signal(signal, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(127);
    ::execve(exe.c_str(), cargv.data(), environ);
    ::_exit(127);
  }
  const int error = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return pid;
}

}  // namespace

int RunSearchJobs(const SearchOptions& options, const std::vector<std::string>& args,
                  std::ostream& out, std::ostream& err) {
  const uint64_t baseSeed = options.seed.value_or(ClockSeed());
  // Every work directory exists before any job starts, so a failure here
  // leaves no job running.
  std::vector<std::vector<std::string>> jobArgs;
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

  const InterruptGuard signals;

  std::vector<Job> jobs(jobArgs.size());
  int status = 0;
  for (size_t j = 0; j < jobArgs.size() && !InterruptGuard::Raised(); ++j) {
    Job& job = jobs[j];
    const size_t k = j + 1;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
      err << name << "cannot start job " << k << ": " << std::strerror(errno) << "\n";
      status = 1;
      break;
    }
    std::vector<std::string> argv = {exe, command};
    argv.insert(argv.end(), jobArgs[j].begin(), jobArgs[j].end());
    job.pid = SpawnJob(exe, argv, outPipe[1], errPipe[1]);
    const int spawnError = errno;
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    job.out = outPipe[0];
    job.err = errPipe[0];
    if (job.pid < 0) {
      err << name << "cannot start job " << k << ": " << std::strerror(spawnError) << "\n";
      ::close(job.out);
      ::close(job.err);
      job = Job{};
      status = 1;
      break;
    }
  }

  // The ending signals stay blocked except inside ppoll, so one that arrives
  // between the check below and the wait still ends the wait.
  sigset_t ending, waiting;
  sigemptyset(&ending);
  for (int signal : InterruptGuard::Signals) sigaddset(&ending, signal);
  ::sigprocmask(SIG_BLOCK, &ending, &waiting);
  for (int signal : InterruptGuard::Signals) sigdelset(&waiting, signal);
  bool forwarded = false;
  for (;;) {
    // The signal that ends this search ends every job the same way.
    if (InterruptGuard::Raised() && !forwarded) {
      for (const Job& job : jobs)
        if (job.pid > 0) ::kill(job.pid, InterruptGuard::Signal());
      forwarded = true;
    }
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
    if (::ppoll(fds.data(), fds.size(), nullptr, &waiting) < 0) continue;  // a signal: forward it
    for (size_t f = 0; f < fds.size(); ++f) {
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

  ::sigprocmask(SIG_UNBLOCK, &ending, nullptr);

  for (const Job& job : jobs) {
    if (job.pid <= 0) continue;
    int wstatus = 0;
    while (::waitpid(job.pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) status = 1;
  }
  return InterruptGuard::Raised() ? InterruptGuard::ExitStatus() : status;
}

}  // namespace tovrel
