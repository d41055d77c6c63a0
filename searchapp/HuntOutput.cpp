/*
 * Reads a hunt's options, checks the output directory and run log up front, stores finds as
 * numbered .rle files and redraws progress on one terminal line. PrepareHuntOutput turns a problem
 * into an exit status, while the option and find functions throw. WriteFindOnce looks for an equal
 * find first and hands only new text to WriteNewFind.
 */
#include "HuntOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "CommandLine.h"
#include "RunLog.h"
#include "WorkFile.h"

namespace tovrel {
namespace {

std::string FindName(const std::string& box, int n) {
  return "orphan-" + box + "-" + std::to_string(n) + ".rle";
}

}  // namespace

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  std::ostringstream s;
  s << std::put_time(&tm, "%Y-%m-%d %H:%M:%S UTC");
  return s.str();
}

std::string Seconds(double s) {
  std::ostringstream out;
  out << std::fixed << std::setprecision(1) << s << " s";
  return out.str();
}

void ReadHuntOptions(const std::vector<std::string>& args, HuntRunOptions& run,
                     const std::function<void(const std::string&, const OptionValue&)>& other) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Calling value() advances i past the argument it returns. A handler passed as other must
    // therefore call it once for an option that takes a value and not at all for a plain flag, or
    // the following arguments are misread.
    const OptionValue value = [&]() -> const std::string& {
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--seconds")
      run.seconds = ParseInteger<int>(a, value(), 1, INT32_MAX);
    else if (a == "--jobs")
      run.jobs = ParseInteger<int>(a, value(), 1, MaxHuntJobs);
    else if (a == "--out")
      run.outDir = value();
    else if (a == "--log")
      run.logFile = value();
    else
      other(a, value);
  }
}

std::optional<int> PrepareHuntOutput(const std::string& dir, const std::string& logFile,
                                     std::ostream& err) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    err << "morvane hunt: cannot create " << dir << ": " << ec.message() << "\n";
    return 1;
  }
  try {
    if (!logFile.empty()) CheckRunLog(logFile);
  } catch (const std::exception& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 1;
  }
  return std::nullopt;
}

std::string WriteNewFind(const std::string& dir, const std::string& box, const std::string& text) {
  for (int n = 1;; ++n) {
    const std::string path = JoinPath(dir, FindName(box, n));
    // O_EXCL makes the open fail with EEXIST when the name is taken, so no earlier find is
    // overwritten even if another process writes to the same directory. With numbers 1 and 2
    // present, the text goes to 3.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int error = errno;
    if (::close(fd) != 0 || written != ssize_t(text.size()))
      throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
    return path;
  }
}

std::pair<std::string, bool> WriteFindOnce(const std::string& dir, const std::string& box,
                                           const std::string& text) {
  const std::string prefix = "orphan-" + box + "-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // Comparing sizes first means only files as long as the text are read. A directory that cannot
    // be listed yields no entries, which leaves WriteNewFind to report the trouble.
    if (!name.starts_with(prefix) || !name.ends_with(".rle") || entry.file_size(ec) != text.size())
      continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream held;
    held << in.rdbuf();
    if (held.str() == text) return {entry.path().string(), false};
  }
  return {WriteNewFind(dir, box, text), true};
}

LiveLine::LiveLine(std::ostream& err) : err_(err), live_(::isatty(2)) {}

void LiveLine::Show(const std::string& text) {
  if (!live_) return;
  // Spaces cover what a longer earlier text left behind: 15 characters after 20 get 5 spaces. The
  // comparison comes first because an unsigned difference would wrap.
  err_ << "\r" << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ')
       << std::flush;
  width_ = text.size();
}

void LiveLine::End() {
  if (live_ && width_ > 0) err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
}

}  // namespace tovrel
