#include <gtest/gtest.h>
#include "CellTable.h"
TEST(CellTable, Placeholder) { tovrel::CellTable t; EXPECT_EQ(t.FindCell(21, 21), -1); }
