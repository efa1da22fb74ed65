#include "common/Assert.h"

#include <gtest/gtest.h>

namespace {

int checkedIndex(int i)
{
    SOLVANE_ASSERT(i >= 0 && i < 4);
    return i;
}

}  // namespace

TEST(Assert, PassesSilentlyWhenTrue)
{
    EXPECT_EQ(checkedIndex(3), 3);
}

#ifndef _WIN32
// Death tests fork; under Wine there is no fork, so the failing path is checked natively only.
TEST(AssertDeathTest, NamesExpressionAndFile)
{
    EXPECT_DEATH(checkedIndex(7), "Assertion failed: i >= 0 && i < 4, file .*AssertTest.cpp");
}
#endif
