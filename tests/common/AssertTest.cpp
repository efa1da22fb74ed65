#include "common/Assert.h"
#include "common/AssertionAction.h"

#include <gtest/gtest.h>

#include <string>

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

// A plug-in's entry sets the guest's action: the failure is logged and thrown to the guard of the
// host call, and the process goes on.
TEST(Assert, AGuestThrowsInsteadOfEndingTheProcess)
{
    ASSERT_EQ(Solvane::getAssertionAction(), Solvane::AssertionAction::EndProcess);
    Solvane::setAssertionAction(Solvane::AssertionAction::Throw);
    try {
        checkedIndex(7);
        ADD_FAILURE() << "no throw";
    } catch (const Solvane::AssertionFailure& e) {
        EXPECT_NE(std::string(e.what()).find("Assertion failed: i >= 0 && i < 4, file "), std::string::npos);
    }
    Solvane::setAssertionAction(Solvane::AssertionAction::EndProcess);
}
