#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>

#include "LifeFiles.h"
#include "LogLine.h"
#include "TextFiles.h"

namespace quibbet {

namespace {

constexpr const char* Usage =
    "usage: quibbet export LOG|- --line N [--format lif|rle] -o FILE|-\n"
    "       quibbet show LOG|- --line N\n"
    "       quibbet help | --help | --version\n"
    "       quibbet [LOG]      (opens the window, with LOG in it)\n";

constexpr const char* ExportUsage =
    "usage: quibbet export LOG|- --line N [--format lif|rle] -o FILE|-\n"
    "Saves the pattern of line N of the run log LOG (- reads standard input) as a Life\n"
    "file, with comment lines describing the run.\n"
    "\n"
    "  --line N            the line of LOG, counted from 1\n"
    "  --format F          lif (Life 1.05) or rle; without it, rle when FILE ends in .rle\n"
    "  -o, --output FILE   the file to write; - is standard output (./- names a file -)\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n";

constexpr const char* ShowUsage =
    "usage: quibbet show LOG|- --line N\n"
    "Prints the pattern of line N of the run log LOG (- reads standard input) as rows of\n"
    "o and ., then its size and its decided and ON cell counts.\n"
    "\n"
    "  --line N            the line of LOG, counted from 1\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n";

// The usage that help prints: that of the sub-command asked about, or the
// program's.
const char* HelpText(const std::vector<std::string>& args) {
  // Needs at least one argument. Both `help export` and `export --help` reach the export text,
  // while `--help export` gets the general usage, because only the first word is looked at there.
  const std::string& command = args[0] == "help" && args.size() == 2 ? args[1] : args[0];
  if (command == "export") return ExportUsage;
  if (command == "show") return ShowUsage;
  return Usage;
}

// The name that stands for standard input as the log and for standard output
// as the output file; a file of that name is "./-".
constexpr const char* StandardStream = "-";

struct Options {
  std::string command;
  std::string log;
  // 0 means not given; it cannot clash with a real value, as lines count from 1.
  int line = 0;
  // Empty until --format is read; the format then follows from the output name.
  std::optional<LifeFormat> format;
  std::string output;
};

// Thrown for bad input; the text is the whole message after "quibbet: ".
struct InputError {
  std::string message;
};

// Only `text` is folded to lower case, so `suffix` must already be lower case: "A.RLE" matches
// ".rle", but nothing with letters matches ".RLE". The folding covers ASCII letters only.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  o.command = args[0];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw InputError{a + " needs a value"};
      return args[++i];
    };
    if (a == "--line") {
      const std::string& v = value();
      const auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), o.line);
      if (ec != std::errc() || ptr != v.data() + v.size() || o.line < 1)
        throw InputError{"--line takes a line number from 1, not " + QuotedPiece(v)};
    } else if (a == "--format" && o.command == "export") {
      const std::string& v = value();
      if (v == "lif")
        o.format = LifeFormat::Lif;
      else if (v == "rle")
        o.format = LifeFormat::Rle;
      else
        throw InputError{"--format takes lif or rle, not " + QuotedPiece(v)};
    } else if ((a == "-o" || a == "--output") && o.command == "export") {
      o.output = value();
    } else if (!a.empty() && a[0] == '-' && a != StandardStream) {
      throw InputError{"unknown option " + QuotedPiece(a)};
    } else if (o.log.empty()) {
      o.log = a;
    } else {
      throw InputError{"unexpected argument " + QuotedPiece(a)};
    }
  }
  if (o.log.empty()) throw InputError{"no log file given"};
  if (o.line == 0) throw InputError{"no line given (--line N)"};
  if (o.command == "export" && o.output.empty()) throw InputError{"no output file given (-o FILE)"};
  const bool outputIsLog =
      o.log == StandardStream ? IsStandardInput(o.output) : IsSameFile(o.output, o.log);
  if (o.output != StandardStream && outputIsLog)
    throw InputError{"the output file " + o.output + " is the log being read; choose another name"};
  return o;
}

bool IsSubCommand(const std::string& name) {
  return name == "export" || name == "show";
}

bool IsHelp(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// Exit status after writing to `out`: 1, with a message, when the text did not
// reach it (a full disk or a closed pipe behind standard output).
int Flushed(std::ostream& out, std::ostream& err) {
  // A stream keeps its failed state, so this one test also catches a failure in any earlier write
  // to `out`.
  if (out.flush()) return 0;
  err << "quibbet: cannot write to standard output\n";
  return 1;
}

// Why a first word that is no sub-command was not taken: a file given with
// more words, a path to nothing, or an unknown word.
std::string NotASubCommand(const std::string& word) {
  const std::string quoted = QuotedPiece(word, QuotedPathLimit);
  std::error_code ec;
  if (std::filesystem::exists(word, ec))
    return quoted +
           " is a file: a log opens the window when given alone (quibbet LOG); "
           "export and show convert its lines";
  if (word.find_first_of("/.") != std::string::npos) return quoted + ": no such file";
  return "unknown sub-command " + QuotedPiece(word);
}

LogDecoder DecodeLine(const Options& o) {
  const bool fromInput = o.log == StandardStream;
  const std::string name = fromInput ? "standard input" : o.log;
  LogLineSearch search;
  std::string reason;
  if (!FindLogLine(fromInput ? std::string() : o.log, o.line, search, reason))
    throw InputError{"cannot read " + name + ": " + reason};
  if (!search.found)
    throw InputError{name + " has " + std::to_string(search.lines) + " lines, there is no line " +
                     std::to_string(o.line)};
  const std::string where = name + " line " + std::to_string(o.line) + ": ";
  LogDecoder decoded;
  try {
    decoded.ParseLogLine(search.line);
  } catch (const LogLineError& e) {
    throw InputError{where + e.what()};
  }
  if (!decoded.HasDecodedLine()) throw InputError{where + "the line is empty"};
  return decoded;
}

}  // namespace

std::string BoundsText(int boxW, int boxH) {
  return std::to_string(boxW) + "x" + std::to_string(boxH);
}
std::string CellsCountText(int cells) {
  return "Cells count: " + std::to_string(cells);
}
std::string OnCountText(int onCells) {
  return "ON count: " + std::to_string(onCells);
}

bool IsCommandLine(const std::vector<std::string>& args) {
  // Anything but options (which belong to the window toolkit) and a lone log
  // for the window names a sub-command; help and version are answered
  // without a window too.
  if (args.empty() || WindowLog(args)) return false;
  const std::string& first = args[0];
  // An empty first argument counts as a command line and ends as an unknown sub-command; testing
  // for it also guards the look at first[0].
  return IsHelp(first) || first == "--version" || first.empty() || first[0] != '-';
}

std::optional<std::string> WindowLog(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  const std::string& name = args[0];
  // The sub-command words win over files of the same name; such a log can still be opened as
  // `./export`.
  if (name.empty() || name[0] == '-' || name == "export" || name == "show" || name == "help")
    return std::nullopt;
  // Only a name that is there: a word that names nothing stays an unknown
  // sub-command, as in morvane.
  std::error_code ec;
  // With `ec` passed, a path that cannot be examined counts as not there instead of throwing.
  if (!std::filesystem::exists(name, ec)) return std::nullopt;
  return name;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << Usage;
    return 2;
  }
  // Both programs answer help the same way: --help (-h) and --version anywhere,
  // and `help` or `help COMMAND` as the sub-command, print to standard output
  // with status 0 (help first when both are asked for); an unknown sub-command
  // is bad input (status 2).
  const bool helpCommand =
      args[0] == "help" && (args.size() == 1 || (args.size() == 2 && IsSubCommand(args[1])));
  if (helpCommand || std::any_of(args.begin(), args.end(), IsHelp)) {
    out << HelpText(args);
    return Flushed(out, err);
  }
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    out << "quibbet " << QUIBBET_VERSION << '\n';
    return Flushed(out, err);
  }
  try {
    if (args[0] == "help")
      throw InputError{args.size() == 2
                           ? "help: unknown sub-command " + QuotedPiece(args[1]) +
                                 " (there are export and show)"
                           : std::string("help takes one sub-command, export or show")};
    if (!IsSubCommand(args[0])) throw InputError{NotASubCommand(args[0])};
    const Options o = ParseOptions(args);
    const LogDecoder decoded = DecodeLine(o);
    if (o.command == "show") {
      for (int row = 0; row < decoded.BoxH; ++row) {
        for (int col = 0; col < decoded.BoxW; ++col)
          out << (decoded.PreviewGrid[col][row] ? 'o' : '.');
        out << '\n';
      }
      out << BoundsText(decoded.BoxW, decoded.BoxH) << '\n'
          << CellsCountText(decoded.CellsNeeded) << '\n'
          << OnCountText(decoded.OnCells) << '\n';
      return Flushed(out, err);
    }
    const LifeFormat format =
        o.format.value_or(EndsWithNoCase(o.output, ".rle") ? LifeFormat::Rle : LifeFormat::Lif);
    const std::string text = BuildLifeFile(decoded, format);
    if (o.output == StandardStream) {
      out << text;
      return Flushed(out, err);
    }
    std::string reason;
    if (!WriteFileBytes(o.output, text, reason)) {
      err << "quibbet: cannot write " << o.output << ": " << reason << '\n';
      return 1;
    }
    return 0;
  } catch (const InputError& e) {
    err << "quibbet: " << e.message << '\n';
    return 2;
  }
}

}  // namespace quibbet
