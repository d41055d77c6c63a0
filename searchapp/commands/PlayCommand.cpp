#include "commands/PlayCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "commands/CommandLine.h"
#include "common/AppPaths.h"
#include "common/Interrupt.h"
#include "records/Random.h"
#include "records/Recommendation.h"
#include "records/TovrelEngine.h"

namespace tovrel {
namespace {

constexpr const char* PlayUsage =
    "usage: morvane play [--workdir DIR] [--odds P] [--from P --randcorrect] [--seed S]\n"
    "                    [--disk-reserve MIB] [FILE]\n"
    "  Reads clicks from FILE or standard input, one a line: 'COL ROW on|off' (or 1|0), or\n"
    "  'clear'; blank lines and lines starting with '#' are skipped. Prints one line a click:\n"
    "  COL ROW VALUE OUTCOME PARENTS RECOMMEND; a clear prints '21 21 - cleared - RECOMMEND'.";

struct PlayOptions {
  BiasSettings bias;
  std::string workDir = ".";
  std::optional<int64_t> diskReserveMiB;  // empty: the settings file's reserve
  std::optional<uint64_t> seed;
  std::string file;  // empty: standard input
};

PlayOptions ParsePlayOptions(const std::vector<std::string>& args) {
  PlayOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
      return args[++i];
    };
    if (a == "--workdir")
      o.workDir = value();
    else if (a == "--disk-reserve")
      o.diskReserveMiB = ParseDiskReserve(a, value());
    else if (a == "--odds")
      o.bias.odds = ParseInteger<int>(a, value(), -99, 99);
    else if (a == "--from")
      o.bias.from = ParseInteger<int>(a, value(), -99, 99);
    else if (a == "--randcorrect")
      o.bias.randCorrect = true;
    else if (a == "--seed")
      o.seed = ParseInteger<uint64_t>(a, value(), 0, UINT64_MAX);
    else if (!a.empty() && a[0] == '-' && a != "-")
      throw std::invalid_argument("unknown option " + a);
    else if (o.file.empty())
      o.file = a;
    else
      throw std::invalid_argument("more than one script given");
  }
  if (o.file == "-") o.file.clear();
  return o;
}

// A script read straight from its descriptor, so that an ending signal ends a
// wait for its data at once, also one that arrives just before the wait: the
// wait polls the signal pipe beside the script. A file stream retries an
// interrupted read and would wait on, for a FIFO's writer that may never write.
class ScriptFile : public std::streambuf {
 public:
  ScriptFile() = default;
  ~ScriptFile() override {
    if (owned_) ::close(fd_);
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;

  // Opened without waiting, also a FIFO that has no writer yet: the first
  // read waits for the writer instead, where a signal can end the wait.
  // False, with errno set, when the file cannot be opened.
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    owned_ = fd_ >= 0;
    return owned_;
  }
  // Standard input, left open at the end.
  void UseStandardInput() { fd_ = 0; }

 protected:
  // Throws std::system_error with the reason when the script cannot be read.
  int_type underflow() override {
    while (!InterruptGuard::Raised()) {
      pollfd waits[2] = {{fd_, POLLIN, 0}, {InterruptGuard::WakeDescriptor(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category());
      }
      if (waits[1].revents != 0) break;
      const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
      if (n > 0) {
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(buffer_[0]);
      }
      if (n == 0) return traits_type::eof();
      // A FIFO opened without waiting has no data yet, or a signal came.
      if (errno != EAGAIN && errno != EINTR)
        throw std::system_error(errno, std::generic_category());
    }
    return traits_type::eof();
  }

 private:
  int fd_ = -1;
  bool owned_ = false;
  char buffer_[4096];
};

// How reading a line of a script ended.
enum class LineRead { Line, End, TooLong };

// Reads up to the next newline, at most MaxScriptLineBytes: an endless line
// (a device, a binary file) ends the play instead of filling the memory.
LineRead ReadScriptLine(std::streambuf& script, std::string& line) {
  line.clear();
  for (;;) {
    const auto c = script.sbumpc();
    if (c == std::streambuf::traits_type::eof())
      return line.empty() ? LineRead::End : LineRead::Line;
    if (c == '\n') return LineRead::Line;
    if (line.size() == MaxScriptLineBytes) return LineRead::TooLong;
    line.push_back(std::streambuf::traits_type::to_char_type(c));
  }
}

// One line of a script: nothing to do, a click, or Clear.
struct ScriptLine {
  enum Kind { Skip, Click, Clear } kind = Skip;
  Decision click{};
};

// Throws std::invalid_argument with the reason for a line that is neither.
ScriptLine ParseScriptLine(const std::string& text) {
  std::istringstream tokens(text);
  std::vector<std::string> words;
  for (std::string w; tokens >> w;) words.push_back(w);
  if (words.empty() || words[0][0] == '#') return {};
  if (words.size() == 1 && words[0] == "clear") return {ScriptLine::Clear, {}};
  if (words.size() != 3)
    throw std::invalid_argument("expected 'COL ROW on|off' or 'clear', not " + QuotedText(text));
  ScriptLine line{ScriptLine::Click, {}};
  line.click.col = ParseInteger<int>("the column", words[0], 0, BoardSize - 1);
  line.click.row = ParseInteger<int>("the row", words[1], 0, BoardSize - 1);
  if (words[2] == "on" || words[2] == "1")
    line.click.value = 1;
  else if (words[2] == "off" || words[2] == "0")
    line.click.value = 0;
  else
    throw std::invalid_argument("the value is on, off, 1 or 0, not " + QuotedText(words[2]));
  return line;
}

const char* OutcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::Decided:
      return "decided";
    case Outcome::Undone:
      return "undone";
    case Outcome::Flipped:
      return "flipped";
    case Outcome::TableFull:
    case Outcome::Busy:
    case Outcome::Cancelled:
      break;
  }
  return "refused";
}

// The indicator's colour as the value it recommends.
const char* RecommendWord(std::optional<uint32_t> colour) {
  if (colour == CellColours[StateOn]) return "on";
  if (colour == CellColours[StateOff]) return "off";
  return "none";
}

// The parent count as the window shows it: "-" where the window shows a blank.
std::string ParentsText(const TovrelEngine& engine) {
  return engine.ParentCountKnown() ? std::to_string(engine.ParentCount()) : "-";
}

// Plays the script's lines; the engine lives only inside, so every way out
// closes its work files.
int PlayScript(std::streambuf& script, const std::string& name, const PlayOptions& options,
               std::ostream& out, std::ostream& err) {
  LoadedSettings loaded = LoadBufferSettings(SettingsFileName());
  for (const std::string& m : loaded.messages) err << "morvane play: " << m << "\n";
  if (options.diskReserveMiB) loaded.settings.DiskReserveMiB = *options.diskReserveMiB;
  Random random = options.seed ? Random(*options.seed) : Random();
  TovrelEngine engine(EngineConfig{options.workDir, loaded.settings, nullptr});
  Recommendation recommendation(engine, random, [&] { return options.bias; });
  engine.Hooks().ShowRecommendation = [&](int v) { recommendation.Show(v); };
  engine.Hooks().ShowMessage = [&](const std::string& m) { err << "morvane play: " << m << "\n"; };
  // A signal stops the decision in progress at its next progress point.
  engine.Hooks().Progress = [&](int64_t) {
    if (InterruptGuard::Raised()) engine.ClearSearch();
  };
  auto interrupted = [&] {
    engine.ClearSearch();  // removes the work files
    return InterruptGuard::ExitStatus();
  };

  int number = 0;
  for (std::string text; !InterruptGuard::Raised();) {
    LineRead read = LineRead::End;
    try {
      read = ReadScriptLine(script, text);
    } catch (const std::system_error& e) {
      err << "morvane play: cannot read " << name << ": " << e.code().message() << "\n";
      return 2;
    }
    if (read == LineRead::End) break;
    ++number;
    if (read == LineRead::TooLong) {
      err << "morvane play: " << name << " line " << number << ": longer than "
          << MaxScriptLineBytes << " bytes, " << QuotedText(text) << "\n";
      return 2;
    }
    ScriptLine line;
    try {
      line = ParseScriptLine(text);
    } catch (const std::invalid_argument& e) {
      err << "morvane play: " << name << " line " << number << ": " << e.what() << "\n";
      return 2;
    }
    if (line.kind == ScriptLine::Skip) continue;
    if (line.kind == ScriptLine::Clear) {
      engine.ClearSearch();
      out << CentreCol << ' ' << CentreRow << " - cleared - "
          << RecommendWord(recommendation.Colour()) << std::endl;
      continue;
    }
    const Decision& c = line.click;
    const Outcome outcome = engine.SetCell(c.col, c.row, c.value);
    if (outcome == Outcome::Cancelled || InterruptGuard::Raised()) return interrupted();
    out << c.col << ' ' << c.row << ' ' << (c.value ? "on" : "off") << ' ' << OutcomeWord(outcome)
        << ' ' << ParentsText(engine) << ' ' << RecommendWord(recommendation.Colour()) << std::endl;
  }
  if (InterruptGuard::Raised()) return interrupted();
  return 0;
}

// Plays the script of `args`, or `in`, or standard input's descriptor when
// `in` is null.
int Play(const std::vector<std::string>& args, std::istream* in, std::ostream& out,
         std::ostream& err) {
  if (auto status = AnswerHelpOrVersion(args, PlayUsage, out)) return *status;
  PlayOptions options;
  try {
    options = ParsePlayOptions(args);
  } catch (const std::invalid_argument& e) {
    err << "morvane play: " << e.what() << " (morvane play --help tells more)\n";
    return 2;
  }
  const InterruptGuard signals;
  ScriptFile file;
  if (options.file.empty() && !in) file.UseStandardInput();
  if (!options.file.empty() && !file.Open(options.file)) {
    err << "morvane play: cannot open " << options.file << ": " << std::strerror(errno) << "\n";
    return 2;
  }
  std::streambuf& script = options.file.empty() && in ? *in->rdbuf() : file;
  const std::string name = options.file.empty() ? "standard input" : options.file;
  try {
    return PlayScript(script, name, options, out, err);
  } catch (const std::exception& e) {
    err << "morvane play: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int RunPlay(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
  return Play(args, &in, out, err);
}

int RunPlay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return Play(args, nullptr, out, err);
}

}  // namespace tovrel
