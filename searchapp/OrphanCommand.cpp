/*
 * Tells whether the box read from a pattern file can arise from any earlier generation of Life,
 * and prints the verdict. RunOrphan settles help, options, the file and the size limit before any
 * search starts, and those refusals return 2; a failure during the search or the writing returns
 * 1. Both verdicts return 0, so a caller has to read the printed text to tell them apart. When a
 * witness is asked for, the parent found is run forward one generation and compared with the
 * pattern before it reaches the disk.
 */
#include "OrphanCommand.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "BitSweep.h"
#include "CommandLine.h"
#include "CountCommand.h"
#include "PatternFile.h"

namespace tovrel {

namespace {

constexpr const char* OrphanUsage = "usage: morvane orphan FILE [--witness OUT.rle]";

struct OrphanOptions {
  std::string file;
  std::string witness;  // empty: no parent is written
};

OrphanOptions ParseOrphanOptions(const std::vector<std::string>& args) {
  OrphanOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--witness") {
      // An empty name is refused because an empty witness means that none was asked for. The next
      // argument is taken as it stands, even if it begins with a dash.
      if (i + 1 >= args.size() || args[i + 1].empty())
        throw std::invalid_argument("--witness needs a file name");
      o.witness = args[++i];
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      throw std::invalid_argument("unknown option " + a);
    } else if (o.file.empty()) {
      o.file = a;
    } else {
      throw std::invalid_argument("more than one pattern file given");
    }
  }
  if (o.file.empty()) throw std::invalid_argument("no pattern file given");
  return o;
}

// Writes through a temporary file renamed into place, so a failed write
// leaves no partial pattern under the name asked for.
void WriteFile(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << text;
    // Pushes the buffered text out now, so that a full disk shows in the stream's state before the
    // rename.
    file.flush();
    if (!file) {
      std::remove(temporary.c_str());
      throw std::runtime_error(path + ": cannot write the parent");
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    throw std::runtime_error(path + ": cannot write the parent");
  }
}

// Finds a parent, checks it against the pattern and writes it.
bool WriteParent(const Pattern& pattern, const std::vector<uint8_t>& values,
                 const std::string& path) {
  const std::optional<std::vector<uint8_t>> parent =
      BoxPredecessor(pattern.width, pattern.height, values);
  // For an orphan nothing is written, and a file already at the path stays as it was.
  if (!parent) return false;
  if (BoxNextGeneration(pattern.width, pattern.height, *parent) != values)
    throw std::logic_error("the parent found does not give the pattern");
  WriteFile(path, RleText(pattern.width + 2, pattern.height + 2, *parent));
  return true;
}

}  // namespace

// `gen0` holds the box and its one-cell ring, (width + 2) x (height + 2) cells row by row; the
// result holds the box alone, as 0 or 1.
std::vector<uint8_t> BoxNextGeneration(int width, int height, const std::vector<uint8_t>& gen0) {
  const size_t g = size_t(width) + 2;
  std::vector<uint8_t> next;
  next.reserve(size_t(width) * size_t(height));
  // Starting at 1 skips the ring, so the neighbours read stay inside `gen0`. With width 3 a row is
  // 5 long, and the first box cell, index 6, reads indexes 0 to 12.
  for (size_t row = 1; row <= size_t(height); ++row)
    for (size_t col = 1; col <= size_t(width); ++col) {
      int live = 0;
      for (size_t r = row - 1; r <= row + 1; ++r)
        for (size_t c = col - 1; c <= col + 1; ++c) live += gen0[r * g + c] != 0;
      const bool alive = gen0[row * g + col] != 0;
      // The 3 x 3 sum included the cell itself. A live cell with two live neighbours sums to 3,
      // drops to 2 and survives.
      live -= alive;
      next.push_back(live == 3 || (alive && live == 2) ? 1 : 0);
    }
  return next;
}

int RunOrphan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string usage =
      std::string(OrphanUsage) +
      "\n"
      "Prints 'orphan' when no pattern has the box of FILE as its next generation,\n"
      "otherwise 'has a predecessor'; --witness writes one such pattern, the box\n"
      "and its one-cell ring, as RLE. The smaller side of the box may be at most " +
      std::to_string(BitSweep::MaxWidth) + ".";
  if (auto status = AnswerHelpOrVersion(args, usage, out)) return *status;
  OrphanOptions options;
  Pattern pattern;
  try {
    options = ParseOrphanOptions(args);
    pattern = ReadPatternFile(options.file);
  } catch (const std::invalid_argument& e) {
    err << "morvane orphan: " << e.what() << " (" << OrphanUsage << ")\n";
    return 2;
  } catch (const PatternError& e) {
    // No file name is added here, since the reader's messages already begin with it.
    err << "morvane orphan: " << e.what() << "\n";
    return 2;
  }
  // Only the smaller side is limited, so a long narrow box passes.
  if (std::min(pattern.width, pattern.height) > BitSweep::MaxWidth) {
    err << "morvane orphan: " << options.file << ": the " << pattern.width << " x "
        << pattern.height << " box is more than " << BitSweep::MaxWidth
        << " cells both wide and high\n";
    return 2;
  }
  try {
    const std::vector<uint8_t> values = PatternValues(pattern);
    const bool parent = options.witness.empty()
                            ? BoxHasParent(pattern.width, pattern.height, values)
                            : WriteParent(pattern, values, options.witness);
    // Printed after the witness is written, so a failed write gives an error and no verdict.
    out << (parent ? "has a predecessor" : "orphan") << std::endl;
  } catch (const std::bad_alloc&) {
    err << "morvane orphan: not enough memory for the states of " << options.file << "\n";
    return 1;
  } catch (const std::exception& e) {
    err << "morvane orphan: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace tovrel
