// Morvane: the orphan search tool. Without a sub-command it opens the search
// window; the sub-commands run without a window or a display, and without
// loading the window toolkit.
#include <dlfcn.h>

#include <clocale>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands/CommandLine.h"
#include "commands/CountCommand.h"
#include "commands/HuntCommand.h"
#include "commands/OrphanCommand.h"
#include "commands/PlayCommand.h"
#include "commands/SearchCommand.h"
#include "common/AppPaths.h"
#include "window/WindowMain.h"

namespace {

constexpr const char* Usage =
    "usage: morvane [FILE]              (opens the search window, with the pattern of FILE)\n"
    "       morvane count [--engine frontier|records] [--order rows|spiral] [--trace]\n"
    "                     [--workdir DIR] [--disk-reserve MIB] FILE|-...\n"
    "       morvane orphan FILE|-... [--witness OUT.rle|-] [--core OUT.rle|-]\n"
    "                      [--seconds S]\n"
    "       morvane search [options]   (morvane search --help lists them)\n"
    "       morvane play [options] [FILE]  (morvane play --help tells more)\n"
    "       morvane hunt --height H [options]   (morvane hunt --help lists them)\n"
    "       morvane help [COMMAND] | --help | --version";

bool IsSubCommand(const std::string& name) {
  return name == "count" || name == "orphan" || name == "search" || name == "hunt" ||
         name == "play";
}

// The pattern file a lone word names, for the window to open: a word that is
// no sub-command, option or help and names something that is there.
std::optional<std::string> WindowPattern(const std::vector<std::string>& args) {
  if (args.size() != 1) return std::nullopt;
  const std::string& name = args[0];
  if (name.empty() || name[0] == '-' || name == "help" || IsSubCommand(name)) return std::nullopt;
  std::error_code ec;
  if (!std::filesystem::exists(name, ec)) return std::nullopt;
  return name;
}

// A word that is no sub-command but looks like a path (it holds a '/' or a
// '.') is a file that is not there.
bool LooksLikePath(const std::string& word) {
  return word.find_first_of("/.") != std::string::npos;
}

int RunSubCommand(const std::string& name, const std::vector<std::string>& rest) {
  if (name == "count") return tovrel::RunCount(rest, std::cout, std::cerr);
  if (name == "orphan") return tovrel::RunOrphan(rest, std::cout, std::cerr);
  if (name == "search") return tovrel::RunSearch(rest, std::cout, std::cerr);
  if (name == "hunt") return tovrel::RunHunt(rest, std::cout, std::cerr);
  return tovrel::RunPlay(rest, std::cout, std::cerr);
}

// Opens the search window, with the pattern of `patternFile` when it is not
// empty. The window lives in a module of its own, loaded only here, so that
// the sub-commands start without the window toolkit's libraries.
int RunWindow(int& argc, char** argv, const std::string& patternFile) {
  const std::string module =
      (std::filesystem::path(tovrel::ExecutablePath()).parent_path() / MORVANE_WINDOW_MODULE)
          .lexically_normal()
          .string();
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      handle ? reinterpret_cast<MorvaneWindowEntry>(::dlsym(handle, MORVANE_WINDOW_ENTRY))
             : nullptr;
  if (!entry) {
    std::cerr << "morvane: cannot open the window: " << ::dlerror() << "\n";
    return 1;
  }
  return entry(argc, argv, patternFile.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::optional<std::string> pattern = WindowPattern(args);
  if (args.empty() || pattern) return RunWindow(argc, argv, pattern.value_or(""));
  // Both programs answer help the same way: --help (-h) and --version anywhere,
  // and `help` or `help COMMAND` as the sub-command, print to standard output
  // with status 0; an unknown sub-command is bad input (status 2).
  if (args == std::vector<std::string>{"help"}) {
    std::cout << Usage << "\n";
    return 0;
  }
  if (args[0] == "help") {
    if (args.size() == 2 && IsSubCommand(args[1])) return RunSubCommand(args[1], {"--help"});
    if (auto status = tovrel::AnswerHelpOrVersion(args, Usage, std::cout)) return *status;
    // Names the word it has no help for, not "help" itself.
    std::cerr << "morvane help: ";
    if (args.size() > 2)
      std::cerr << "one sub-command at most, not " << args.size() - 1 << " words\n";
    else
      std::cerr << "unknown " << (args[1].starts_with("-") ? "option " : "sub-command ")
                << tovrel::QuotedText(args[1]) << "\n";
    std::cerr << Usage << "\n";
    return 2;
  }
  if (IsSubCommand(args[0])) return RunSubCommand(args[0], {args.begin() + 1, args.end()});
  if (auto status = tovrel::AnswerHelpOrVersion(args, Usage, std::cout)) return *status;
  std::error_code ec;
  if (std::filesystem::exists(args[0], ec)) {
    std::cerr << "morvane: " << tovrel::QuotedText(args[0])
              << ": a pattern file opens the window when given alone (morvane FILE)\n";
    return 2;
  }
  if (LooksLikePath(args[0])) {
    std::cerr << "morvane: " << tovrel::QuotedText(args[0]) << ": no such file\n";
    return 2;
  }
  std::cerr << "morvane: unknown " << (args[0].starts_with("-") ? "option " : "sub-command ")
            << tovrel::QuotedText(args[0]) << "\n"
            << Usage << "\n";
  return 2;
}
