// The parameter text block, the body of every patch and part record: any text read into the
// plug-in's live Synth tree and first part tree, with any format version. Whatever the text, every
// host parameter then holds a finite normalised value in 0..1, and each tree's own text reads back
// to itself.
#include "FuzzPlugin.h"

#include "Parameters/LoadContext.h"
#include "Parameters/ParameterBase.h"
#include "patch/model/Patch.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <sstream>

namespace {

const ParamChangeContext s_load = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);

// Answers false when the reader refuses the text (it throws; the patch state turns that into a
// refused patch).
bool readInto(GroupParamT& group, const std::string& text, int version)
{
    std::istringstream is(text);
    LoadContext lc(&s_load, version);
    try {
        group.readText(is, lc);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

std::string textOf(const GroupParamT& group)
{
    std::ostringstream os;
    group.writeText(os, true);
    return os.str();
}

void checkFixedPoint(GroupParamT& group, const char* name)
{
    const std::string first = textOf(group);
    if (!readInto(group, first, static_cast<int>(Patch::Patch::s_currentVersion)))
        Fuzz::fail(std::string("the ") + name + " tree's own text is refused");
    if (textOf(group) != first)
        Fuzz::fail(std::string("the ") + name + " tree's own text does not read back to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    if (size < 2)
        return 0;
    SynthPlugin& plugin = Fuzz::FuzzPlugin::instance().plugin();
    // The first byte picks the tree and the format version (0..15 reaches the oldest and newest
    // readers); the rest is the text.
    const bool bPart = (pData[0] & 0x80) != 0;
    const int version = pData[0] & 0x0F;
    const std::string text(reinterpret_cast<const char*>(pData + 1), size - 1);
    Synth::PartEngine* pPart = plugin.getPart(0);
    if (pPart == nullptr)
        Fuzz::fail("the plug-in has no first part");
    GroupParamT& group = bPart ? static_cast<GroupParamT&>(pPart->getParams()) : plugin.getParams();
    const bool bRead = readInto(group, text, version);

    Fuzz::checkHostParams(plugin);
    if (bRead)
        checkFixedPoint(group, bPart ? "part" : "Synth");
    return 0;
}
