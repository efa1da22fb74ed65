#pragma once

#include "patch/model/Patch.h"

#include <memory>
#include <string>

namespace Patch::Test {

// A part's text that tells the parts apart.
inline std::string partText(const std::string& tag)
{
    return "*** Part ***\nChannel=0\n#" + tag + "\n";
}

inline std::string recordOf(const std::string& name)
{
    const std::string text = partText(name);
    return "Part=" + name + "\nType=0\nVer=8\nSize=" + std::to_string(text.size()) + "\n" + text;
}

// The text of a native patch with parts named by the letters of `names`.
inline std::string patchText(const std::string& names, const std::string& name = "P")
{
    std::string text =
        "Patch=" + name + "\nVer=8\nParts=" + std::to_string(names.size()) + "\n*** Synth ***\n";
    for (char c : names)
        text += recordOf(std::string(1, c));
    return text;
}

inline std::unique_ptr<Patch> patchWithParts(const std::string& names, const std::string& name = "P")
{
    return std::make_unique<Patch>(Patch::FromHostChunk{}, patchText(names, name));
}

// The part names of a patch, one after the other.
inline std::string partNames(const PatchBase& patch)
{
    std::string names;
    for (int i = 0; i < patch.getPartCount(); ++i)
        names += patch.getPart(i).getName();
    return names;
}

}  // namespace Patch::Test
