// The two Life text formats the converter writes for a decoded log line: the
// Life 1.05 `.lif` file (its "#Life 1.05" line first) and a run-length encoded
// `.rle` file. Both hold the same comment lines describing the run and end
// every line with CR LF.
#pragma once

#include <string>
#include <vector>

#include "LogLine.h"

namespace quibbet {

enum class LifeFormat { Lif, Rle };

// The "#C" lines describing the run: when it was found, its modes, odds and
// counts. Requires a decoded line.
std::vector<std::string> RunComments(const LogDecoder& decoded);

// The whole file text; both require a decoded line (std::invalid_argument
// otherwise).
std::string BuildLif(const LogDecoder& decoded);
std::string BuildRle(const LogDecoder& decoded);
std::string BuildLifeFile(const LogDecoder& decoded, LifeFormat format);

// The name a saved file is offered under, without its extension: the box and
// when the run was found, as "14x14-05.01.2024-22-15-03". Every character but
// letters, digits, '.' and '-' becomes '-', so that no field of the log can
// name another folder or a hidden file. Requires a decoded line.
std::string SuggestedFileStem(const LogDecoder& decoded);

// Longest line of the encoded cells in an `.rle` file.
constexpr size_t RleLineLimit = 70;

}  // namespace quibbet
