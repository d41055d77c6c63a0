#include "commands/HuntOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "commands/CommandLine.h"
#include "common/RunLog.h"
#include "orphans/OrphanCore.h"
#include "records/Paths.h"
#include "records/WorkFile.h"

namespace tovrel {
namespace {

std::string FindName(const std::string& box, int n) {
  return "orphan-" + box + "-" + std::to_string(n) + ".rle";
}

// A find's hidden temporary name: this prefix, 16 random hex digits, this
// suffix.
constexpr const char* TemporaryPrefix = ".orphan-";
constexpr const char* TemporarySuffix = ".tmp";

// A file of `dir` that holds `text`, written whole and flushed to the disk
// under a hidden name of its own (random, so that hunts on other machines
// sharing the directory never pick the same). Returns its path; throws
// std::runtime_error naming the directory and the reason, leaving nothing
// behind, when it cannot be written.
std::string WholeTemporary(const std::string& dir, const std::string& text) {
  std::random_device rng;
  for (;;) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%08x%08x", rng(), rng());
    const std::string path = JoinPath(dir, TemporaryPrefix + std::string(digits) + TemporarySuffix);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0)
      throw std::runtime_error("cannot write a find into " + dir + ": " + std::strerror(errno));
    int error = -SystemFileIO().Write(fd, text.data(), text.size());
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return path;
    ::unlink(path.c_str());
    throw std::runtime_error("cannot write a find into " + dir + " (" + path +
                             "): " + std::strerror(error));
  }
}

// What the probe of a finds' directory writes before a hunt starts.
constexpr const char* ProbeText = "#C a find of morvane hunt goes here\n";

// Removes the temporary files of finds in `dir` older than StaleFindSeconds.
// Hunts on other machines may share the directory, so a young one may be
// another hunt's find on its way to its name and is left alone.
void RemoveStaleTemporaries(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const auto oldest = fs::file_time_type::clock::now() - std::chrono::seconds(StaleFindSeconds);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix)) continue;
    std::error_code timeError;
    const auto written = fs::last_write_time(it->path(), timeError);
    if (!timeError && written < oldest) fs::remove(it->path(), timeError);
  }
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

enum class SameFind { No, Yes, Unsettled };

// Whether a find file's `held` text is the find `text`: the same but for
// their FoundAtLine and for UnsettledLines of either. Unsettled when `held`
// has one where `text` knows the line.
SameFind Compare(const std::string& held, const std::string& text) {
  const std::vector<std::string> a = Lines(WithoutFoundAt(held)), b = Lines(WithoutFoundAt(text));
  if (a.size() != b.size()) return SameFind::No;
  SameFind same = SameFind::Yes;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i] || b[i].starts_with(UnsettledLine)) continue;
    if (!a[i].starts_with(UnsettledLine)) return SameFind::No;
    same = SameFind::Unsettled;
  }
  return same;
}

// Puts `text` in place of the find file `path` in one rename, so that the
// file is always whole, the old text or the new.
void ReplaceFind(const std::string& dir, const std::string& path, const std::string& text) {
  const std::string temporary = WholeTemporary(dir, text);
  if (::rename(temporary.c_str(), path.c_str()) == 0) return;
  const int error = errno;
  ::unlink(temporary.c_str());
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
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
  RemoveStaleTemporaries(dir);
  try {
    // A find is a hidden file linked to its name: try both at once, with
    // bytes written and flushed, so that a full disk is found out too.
    const std::string probe = WholeTemporary(dir, ProbeText);
    const int linked = ::link(probe.c_str(), (probe + "-link").c_str());
    const int error = errno;
    ::unlink((probe + "-link").c_str());
    ::unlink(probe.c_str());
    if (linked != 0)
      throw std::runtime_error("cannot write a find into " + dir + ": " + std::strerror(error));
    if (!logFile.empty()) CheckRunLog(logFile);
  } catch (const std::exception& e) {
    err << "morvane hunt: " << e.what() << "\n";
    return 1;
  }
  return std::nullopt;
}

// The whole file gets its name by link(2), which fails when the name is
// taken, so a name exists only with its whole text and no two hunts ever
// take the same number.
std::string WriteNewFind(const std::string& dir, const std::string& box, const std::string& text) {
  const std::string temporary = WholeTemporary(dir, text);
  for (int n = 1;; ++n) {
    const std::string path = JoinPath(dir, FindName(box, n));
    if (::link(temporary.c_str(), path.c_str()) == 0) {
      ::unlink(temporary.c_str());
      return path;
    }
    if (errno == EEXIST) continue;
    const int error = errno;
    ::unlink(temporary.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
}

void ShowUnwrittenFind(std::ostream& err, const std::string& text) {
  err << "morvane hunt: this find could not be written, so here it is whole:\n" << text;
  if (!text.ends_with("\n")) err << "\n";
  err << std::flush;
}

// The text without its FoundAtLine.
std::string WithoutFoundAt(const std::string& text) {
  const size_t at = text.find(std::string("\n") + FoundAtLine);
  if (at == std::string::npos) return text;
  const size_t end = text.find('\n', at + 1);
  return text.substr(0, at) + (end == std::string::npos ? "" : text.substr(end));
}

std::pair<std::string, bool> WriteFindOnce(const std::string& dir, const std::string& box,
                                           const std::string& text) {
  const std::string prefix = "orphan-" + box + "-";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".rle")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream held;
    held << in.rdbuf();
    const std::string path = entry.path().string();
    switch (Compare(held.str(), text)) {
      case SameFind::No:
        break;
      case SameFind::Yes:
        return {path, false};
      case SameFind::Unsettled:
        ReplaceFind(dir, path, text);
        return {path, true};
    }
  }
  return {WriteNewFind(dir, box, text), true};
}

std::optional<std::string> CoreComment(int width, int height, const std::vector<int8_t>& target,
                                       uint64_t maxPolls, const std::function<bool()>& stop) {
  CoreSearch search(width, height, target);
  uint64_t polls = 0;
  bool stopped = false;
  const bool minimal = search.Find([&] {
    stopped = stop && stop();
    return stopped || ++polls > maxPolls;
  });
  if (stopped) return std::nullopt;
  return std::string("#C core: ") + (minimal ? "" : "at most ") +
         SizeOfCore(search.Reached()).Text() + "\n";
}

LiveLine::LiveLine(std::ostream& err) : err_(err), live_(::isatty(2)) {}

void LiveLine::Show(const std::string& text) {
  if (!live_) return;
  err_ << "\r" << text << std::string(width_ > text.size() ? width_ - text.size() : 0, ' ')
       << std::flush;
  width_ = text.size();
}

void LiveLine::End() {
  if (live_ && width_ > 0) err_ << "\r" << std::string(width_, ' ') << "\r" << std::flush;
  width_ = 0;
}

}  // namespace tovrel
