// The real search tool run as a child process by the tests: its standard
// input on a pipe the test keeps open, its output and errors in files (or the
// output on a pipe nobody reads), optionally under an address-space limit;
// signals sent to it, what the kernel says it is waiting in, its CPU time and
// resident memory while it runs, and its peak memory once it has ended.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tovrel::test {

// Where the program's standard output goes when it is not a file: a pipe
// whose reading end the test has closed, as when the reader has gone away.
constexpr const char* ClosedPipe = "";

// A file of /proc/PID.
inline std::string ProcessFile(pid_t pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The CPU time a running process has used so far, in seconds.
inline double ProcessCpuSeconds(pid_t pid) {
  std::istringstream stat(ProcessFile(pid, "stat"));
  std::string field;
  // After the name in parentheses: state, then fields 4 to 13, then user
  // and system time in clock ticks.
  std::getline(stat, field, ')');
  double ticks = 0;
  for (int i = 3; i <= 15 && stat >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / double(::sysconf(_SC_CLK_TCK));
}

class Program {
 public:
  // `addressSpace`: the child's address-space limit in bytes, 0 for none;
  // `preload`: a library preloaded into the child, empty for none.
  Program(const std::vector<std::string>& args, const std::string& outFile,
          const std::string& errFile, size_t addressSpace = 0, const std::string& preload = "") {
    std::vector<std::string> argv = {MORVANE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
    std::vector<char*> cenv;
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    // A fork rather than a spawn that shares the test's memory until exec:
    // the child's peak memory then starts from the test's present size, not
    // from the most the test process ever held.
    pid_ = ::fork();
    if (pid_ == 0) Exec(cargv, cenv, in[0], out[1], outFile, errFile, addressSpace);
    ::close(in[0]);
    ::close(out[0]);
    ::close(out[1]);
    input_ = in[1];
    if (pid_ < 0) throw std::runtime_error("cannot start " + std::string(MORVANE_EXE));
  }
  ~Program() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  void Send(const std::string& text) {
    ASSERT_EQ(::write(input_, text.data(), text.size()), ssize_t(text.size()));
  }
  // Ends the program's standard input, as the end of a file does.
  void CloseInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  pid_t Pid() const { return pid_; }
  bool Running() {
    rusage usage{};
    int status = 0;
    if (::wait4(pid_, &status, WNOHANG, &usage) != pid_) return true;
    exit_ = status;
    Ended(usage);
    return false;
  }
  // The raw wait status once the program has ended.
  int Wait() {
    if (pid_ > 0) {
      rusage usage{};
      ::wait4(pid_, &exit_, 0, &usage);
      Ended(usage);
    }
    return exit_;
  }
  // The most memory the program held, in bytes, once it has ended.
  size_t PeakBytes() const { return peakBytes_; }

  // While it runs: the kernel function it sleeps in ("do_sys_poll" for a
  // wait in poll), its CPU time so far in seconds, and its resident memory in
  // bytes.
  std::string WaitingIn() const { return Proc("wchan"); }
  double CpuSeconds() const { return ProcessCpuSeconds(pid_); }
  size_t ResidentBytes() const {
    std::istringstream statm(Proc("statm"));
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * size_t(::sysconf(_SC_PAGESIZE));
  }

 private:
  [[noreturn]] static void Exec(const std::vector<char*>& argv, const std::vector<char*>& env,
                                int in, int out, const std::string& outFile,
                                const std::string& errFile, size_t addressSpace) {
    const int stdoutFd =
        outFile == ClosedPipe ? out : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int stderrFd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (::dup2(in, 0) < 0 || ::dup2(stdoutFd, 1) < 0 || ::dup2(stderrFd, 2) < 0) ::_exit(126);
    if (addressSpace > 0) {
      const rlimit limit{addressSpace, addressSpace};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
    }
    ::execve(argv[0], argv.data(), env.data());
    ::_exit(127);
  }
  void Ended(const rusage& usage) {
    pid_ = -1;
    peakBytes_ = size_t(usage.ru_maxrss) * 1024;
  }
  std::string Proc(const std::string& name) const { return ProcessFile(pid_, name); }

  pid_t pid_ = -1;
  int input_ = -1;
  int exit_ = 0;
  size_t peakBytes_ = 0;
};

// Polls `ready` until it holds or the program under test ended; a generous
// bound only keeps a broken build from hanging the suite.
inline bool AwaitWhile(Program& program, const std::function<bool()>& ready) {
  for (int i = 0; i < 6000; ++i) {
    if (ready()) return true;
    if (!program.Running()) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline void ExpectEndedBy(int status, int signal, const std::string& err) {
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << err;
  EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << err;
}

}  // namespace tovrel::test
