// The lists' detail column: a decoration's marks, label and part marks read apart.
#include "editor/logic/library/DecorationText.h"

#include <gtest/gtest.h>

TEST(DecorationText, MarksLabelAndPartMarksAreEachASpaceApart)
{
    struct Case
    {
        const char* decoration;
        const char* shown;
    };
    const Case cases[] = {
        {"[cur]Init", "[cur] Init"},
        {"[host][cur]++", "[host] [cur] ++"},
        {"[cur]Init++", "[cur] Init ++"},
        {"[cur]6-op", "[cur] 6-op"},
        {"[cur]", "[cur]"},
        {"Init", "Init"},
        {"++", "++"},
        {"bank", "bank"},
        {"", ""},
        {"[cur", "[cur"},  // an unclosed mark stays whole
    };
    for (const Case& c : cases)
        EXPECT_EQ(Editor::shownDecoration(c.decoration), c.shown) << c.decoration;
}
