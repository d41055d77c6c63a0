// Box templates written as the template files write them: one string per
// row, 'o' ON, '.' OFF and '?' open.
#pragma once

#include <string>
#include <vector>

#include "hunts/PatternSpace.h"

namespace tovrel::test {

inline BoxTemplate TemplateFromRows(const std::vector<std::string>& rows) {
  BoxTemplate t{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& row : rows)
    for (const char ch : row) t.cells.push_back(ch == '?' ? CellFree : ch == 'o' ? 1 : 0);
  return t;
}

}  // namespace tovrel::test
