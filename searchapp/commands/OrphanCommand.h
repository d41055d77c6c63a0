// `morvane orphan`: tells whether a pattern file's box has a parent at all,
// and writes one when asked.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tovrel {

// Exit status 0 for both answers, 2 for bad input, 1 for a failure.
int RunOrphan(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tovrel
