/*
 * Builds the info dialog's plain text from the version strings and its credits as an RTF document
 * from a fixed list of names.
 */
#include "editor/manager/logic/InfoText.h"

#include <array>
#include <string_view>

namespace Editor {

namespace {

constexpr std::array<std::string_view, 2> s_creditedNames = {
    "Ada Whitlock",
    "Jonas Brekke",
};

std::string buildCreditsRtf()
{
    std::string rtf = "{\\rtf1{\\colortbl;\\red0\\green50\\blue187;}\\pard Special Thanks to\\line\\cf1 ";
    // The names go in unescaped, so they must not hold braces or backslashes, which RTF reads as
    // markup.
    for (std::string_view name : s_creditedNames) {
        rtf += name;
        rtf += "\\line ";
    }
    rtf += "\\cf0 for their generous help with testing and providing feedback.}";
    return rtf;
}

}  // namespace

std::string composeInfoText(const VersionStrings& version, const std::string& levelText)
{
    return version.productName + "\nv." + version.productVersion + " x64\n" + version.companyName + ", " +
           version.legalCopyright + "\n[" + levelText + "]";
}

const std::string& creditsRtf()
{
    // Built on the first call; the returned reference stays valid afterwards.
    static const std::string s_rtf = buildCreditsRtf();
    return s_rtf;
}

}  // namespace Editor
