// Patch text and its part records as a patch file or a chunk's body holds them: any text through
// the patch-text reader, which either refuses it (PatchException, or a damage it names and that
// refuses the patch's apply) or gives a patch of one to four parts whose text reads back again as
// the same patch.
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"

#include "FuzzPlugin.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<Patch::Patch> read(const std::string& text)
{
    try {
        auto patch = std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, text);
        if (!patch->getDamage().empty() || patch->getPartCount() == 0)
            return nullptr;
        return patch;
    } catch (const Patch::PatchException&) {
        return nullptr;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    std::unique_ptr<Patch::Patch> patch = read(std::string(reinterpret_cast<const char*>(pData), size));
    if (!patch)
        return 0;
    const int parts = patch->getPartCount();
    if (parts < 1 || parts > 4)
        Fuzz::fail("a patch of " + std::to_string(parts) + " parts was read");
    if (patch->getSynthBlock().size() > size)
        Fuzz::fail("the patch's synth block holds more bytes than its text");
    // Whatever the reader took, its own text must read back with the same parts.
    const std::unique_ptr<Patch::Patch> again = read(patch->getText());
    if (!again)
        Fuzz::fail("the text of a patch that was read is refused");
    if (again->getPartCount() != parts)
        Fuzz::fail("the patch's own text reads back with another part count");
    return 0;
}
