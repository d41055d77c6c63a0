// What the programs' help says about their command lines, read from their
// output: the options, the sub-commands and the values an option takes. The
// reference pages, the manual pages and the shell completions are checked
// against it, so that an option added to a program shows up in all of them.
#pragma once

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "LoggedRuns.h"

namespace tovrel::test {

// The words of `text` that are options: "-o" or "--name", standing at the
// start, after a blank or after one of "[|,(".
inline std::set<std::string> OptionsIn(const std::string& text) {
  static const std::regex option("(^|[ \\[|,(\n])(--?[a-z][a-z-]*)");
  std::set<std::string> options;
  for (std::sregex_iterator o(text.begin(), text.end(), option), end; o != end; ++o)
    options.insert((*o)[2].str());
  return options;
}

// The options of a help text, without the help and version options that
// every command takes.
inline std::set<std::string> CommandOptionsIn(const std::string& text) {
  std::set<std::string> options = OptionsIn(text);
  for (const char* common : {"-h", "--help", "--version"}) options.erase(common);
  return options;
}

// What a command line prints to standard output and standard error.
inline std::string OutputOf(const std::string& command) {
  std::string output;
  RunCommand(command + " </dev/null", output);
  return output;
}

// The sub-commands that a program's usage names: the first word after the
// program's name on each usage line, when it is a word.
inline std::set<std::string> SubCommandsIn(const std::string& usage, const std::string& program) {
  const std::regex line("(^|\n)(usage: +| +)" + program + " ([a-z]+)");
  std::set<std::string> commands;
  for (std::sregex_iterator c(usage.begin(), usage.end(), line), end; c != end; ++c)
    commands.insert((*c)[3].str());
  return commands;
}

// The values that an option's refusal lists: "--order takes rows or spiral,
// not ..." gives {rows, spiral}.
inline std::set<std::string> ValuesTakenIn(const std::string& refusal, const std::string& option) {
  std::smatch list;
  std::set<std::string> values;
  if (!std::regex_search(refusal, list, std::regex(option + " takes ([^\n]*?),? not ")))
    return values;
  std::string words = std::regex_replace(list[1].str(), std::regex(",| or "), " ");
  std::istringstream in(words);
  for (std::string word; in >> word;) values.insert(word);
  return values;
}

}  // namespace tovrel::test
