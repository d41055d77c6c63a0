// `morvane orphan`: tells whether a pattern file's box has a parent at all,
// and writes one when asked.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace tovrel {

// The next generation under B3/S23 of the W x H box inside a generation 0 of
// (W + 2) x (H + 2) cells, row by row.
std::vector<uint8_t> BoxNextGeneration(int width, int height, const std::vector<uint8_t>& gen0);

// Exit status 0 for both answers, 2 for bad input, 1 for a failure.
int RunOrphan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
