// What a paste into the numeric box inserts from the clipboard's text.
#include "controls/values/NumericText.h"

#include <gtest/gtest.h>

#include <string>

TEST(NumericText, APasteKeepsTheNumbersCharactersUpToTheTextsEnd)
{
    const struct
    {
        std::string clipboard;
        const char* inserted;
    } cases[] = {
        {"440.5 Hz", "440.5"},
        {" 1,5\r\n", "15"},
        {"-2e3", "23"},
        {std::string{'1', '2', '\0', '3', '4'}, "12"},
        {"\xC2\xB9\xEF\xBC\x93", ""},  // superscript one and a fullwidth three are no digits here
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Controls::pastedNumberText(c.clipboard), c.inserted) << c.clipboard;
}
