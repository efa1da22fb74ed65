// Names the user types into the editor's rename boxes, pasted text included: any text as the new
// name of a patch, of one of its parts or of a bank. A name keeps no control character (a line
// break would end its line in the file early) and stays within its length; the bank holding the
// renamed patch, written, reads back with the same names, and so does the patch's own text.
#include "FuzzPlugin.h"

#include "patch/model/Bank.h"
#include "patch/model/LineReader.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchException.h"
#include "patch/state/PatchStateManager.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A two-part patch of the plug-in's own sound.
const Patch::Patch& basePatch()
{
    static const std::unique_ptr<Patch::Patch> s_patch = [] {
        std::ostringstream os;
        Fuzz::FuzzPlugin::instance().plugin().getPatchState().writeState(os);
        auto patch = std::make_unique<Patch::Patch>(Patch::Patch::FromHostChunk{}, os.str());
        patch->insertPart(1, patch->getPart(0).clone());
        patch->getText();
        return patch;
    }();
    return *s_patch;
}

struct Names
{
    std::string bank;
    std::string patch;
    std::vector<std::string> parts;
    bool operator==(const Names&) const = default;
};

Names namesOfPatch(const Patch::PatchBase& patch)
{
    Names names;
    names.patch = patch.getName();
    for (int i = 0; i < patch.getPartCount(); ++i)
        names.parts.push_back(patch.getPart(i).getName());
    return names;
}

Names namesOf(Patch::Bank& bank)
{
    if (bank.getChildCount() != 1)
        Fuzz::fail("the bank holds " + std::to_string(bank.getChildCount()) + " patches, not its one");
    Names names = namesOfPatch(bank.getPatch(0));
    names.bank = bank.getName();
    return names;
}

void checkName(const std::string& name, std::size_t limit, const char* what)
{
    if (name.size() > limit)
        Fuzz::fail(std::string(what) + " name of " + std::to_string(name.size()) + " bytes");
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        Fuzz::fail(std::string(what) + " name keeps a control character");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    Fuzz::quietReaderLogs();
    if (size < 1)
        return 0;
    // The first byte picks what is renamed: the patch, its first or second part, or the bank.
    const int what = pData[0] & 0x03;
    const std::string text(reinterpret_cast<const char*>(pData + 1), size - 1);

    Patch::Bank bank("Bank");
    std::unique_ptr<Patch::PatchBase> pPatch = const_cast<Patch::Patch&>(basePatch()).clone();
    Patch::PatchBase& patch = *pPatch;
    bank.addChild(std::move(pPatch));
    switch (what) {
    case 0:
        patch.setName(text);
        break;
    case 1:
    case 2:
        patch.setPartName(what - 1, text);
        break;
    default:
        bank.setName(text);
        break;
    }
    const Names names = namesOf(bank);
    checkName(names.bank, Patch::s_maxLineLength, "a bank");
    checkName(names.patch, Patch::PatchBase::s_maxNameLength, "a patch");
    for (const std::string& part : names.parts)
        checkName(part, Patch::PatchBase::s_maxNameLength, "a part");

    std::ostringstream os(std::ios::out | std::ios::binary);
    bank.write(os);
    const std::unique_ptr<Patch::Bank> again = Fuzz::readBank(os.str(), "renamed.svpb");
    if (!again)
        Fuzz::fail("a bank written after a rename is refused");
    if (namesOf(*again) != names)
        Fuzz::fail("a renamed bank written and read again has other names");

    try {
        const Patch::Patch alone(Patch::Patch::FromHostChunk{}, patch.clone()->getText());
        Names aloneNames = namesOfPatch(alone);
        aloneNames.bank = names.bank;
        if (aloneNames != names)
            Fuzz::fail("a renamed patch's own text reads back with other names");
    } catch (const Patch::PatchException& e) {
        Fuzz::fail(std::string("a renamed patch's own text is refused: ") + e.what());
    }
    return 0;
}
