// `morvane count`: decides every cell of a pattern file's box with the engine
// and prints the exact number of parents.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/PatternFile.h"
#include "records/TovrelEngine.h"

namespace tovrel {

enum class DecisionOrder { Rows, Spiral };

// Which counter `count` runs: the frontier counter (the default) or the record
// engine with its 256-slot cell table and work files.
enum class CountEngine { Frontier, Records };

// The pattern's cells row by row, 1 live and 0 dead.
std::vector<uint8_t> PatternValues(const Pattern& pattern);
// The decisions for a pattern's box (its free cells left undecided) placed on the board so that its
// cell
// ((W + 1) div 2 - 1, H div 2) lies on the centre, beyond the board where it is
// larger; throws PatternError when the order cannot take the box, or (for the
// record engine only) the box does not fit the board or its generation-0
// cells do not fit the cell table.
std::vector<Decision> PatternDecisions(const Pattern& pattern, DecisionOrder order,
                                       const std::string& name,
                                       CountEngine engine = CountEngine::Records);

int RunCount(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
