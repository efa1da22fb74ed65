// Patch text and its part records as a patch file or a chunk's body holds them: any text through
// the patch-text reader, which either refuses it with PatchException or gives a patch of one to
// four parts whose records hold exactly the bytes their sizes name.
#include "patch/PatchException.h"
#include "patch/PatchText.h"

#include "FuzzPlugin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(pData), size);
    Patch::PatchText patch;
    try {
        patch = Patch::PatchText::parse(text);
    } catch (const Patch::PatchException&) {
        return 0;
    }
    if (patch.parts.empty() || patch.parts.size() > static_cast<std::size_t>(Patch::PatchText::s_maxParts))
        Fuzz::fail("a patch of " + std::to_string(patch.parts.size()) + " parts was read");
    std::size_t total = patch.synthBlock.size();
    for (const auto& part : patch.parts)
        total += part.text.size();
    if (total > size)
        Fuzz::fail("the patch's blocks hold more bytes than its text");
    return 0;
}
