#pragma once

#include <string>

namespace Editor {

// What the version resource says of the plug-in, read by the info dialog.
struct VersionStrings
{
    std::string productName;
    std::string productVersion;
    std::string companyName;
    std::string legalCopyright;
};

// The info dialog's four lines: name, "v." version with the " x64" of this build, maker and
// notice, and the processor level the sound is rendered at in brackets.
std::string composeInfoText(const VersionStrings& version, const std::string& levelText);

// The credits as an RTF document for the dialog's rich text control: the thanks, the names in the
// accent colour one per line, and the closing sentence.
const std::string& creditsRtf();

}  // namespace Editor
