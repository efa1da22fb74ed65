// The blocks dropped on the editor's windows in its private clipboard format, which any program can
// offer under the same format: any bytes as an operator drop on an operator window, an envelope
// drop on an envelope panel and a patch manager drag record on its destination lists. A block that
// is not the drag's own is refused; one that is copies within the plug-in's first part, whose host
// parameters then all hold finite normalised values; the manager's answers are effects it knows.
#include "FuzzPlugin.h"

#include "editor/logic/envelope/EnvelopeDrop.h"
#include "editor/logic/operator/OperatorGestures.h"
#include "editor/manager/logic/ManagerDrop.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <span>
#include <string>

namespace {

using namespace Editor;

// The first bytes set the drop up; the rest is the block.
struct DropSetup
{
    std::uint8_t kind = 0;
    std::uint8_t target = 0;
    bool bShift = false;
    std::uint32_t effect = 0;
    std::uint64_t dragNumber = 0;
    std::int32_t position = 0;
    std::int32_t count = 0;
};
constexpr std::size_t s_setupBytes = 1 + 1 + 4 + 8 + 1 + 1;

DropSetup readSetup(Fuzz::ByteReader& in)
{
    DropSetup setup;
    const std::uint8_t flags = in.u8();
    setup.kind = flags & 0x03;
    setup.bShift = (flags & 0x04) != 0;
    setup.target = in.u8();
    setup.effect = in.u32();
    setup.dragNumber = in.u32() | (static_cast<std::uint64_t>(in.u32()) << 32);
    // What the window reads off its lists: rows and counts of a few dozen, -1 off the rows.
    setup.position = static_cast<std::int8_t>(in.u8());
    setup.count = in.u8();
    return setup;
}

Synth::OperatorParams& targetOperator(SynthPlugin& plugin, std::uint8_t target)
{
    Synth::PartEngine* pPart = plugin.getPart(0);
    if (pPart == nullptr)
        Fuzz::fail("the plug-in has no first part");
    return *pPart->getParams().getOperators()[target % s_operatorsPerPart];
}

void dropOnOperator(SynthPlugin& plugin, const DropSetup& setup, std::span<const std::uint8_t> block)
{
    Synth::OperatorParams& target = targetOperator(plugin, setup.target);
    const int from = operatorDropSource(block, setup.effect);
    if (from < -1 || from >= s_operatorsPerPart)
        Fuzz::fail("an operator drop names operator " + std::to_string(from));
    if (from >= 0 && (block.size() != s_envelopeDragBytes || (setup.effect & s_dropLink) == 0))
        Fuzz::fail("an operator drop took a block that is not the drag's own");
    const OperatorDropResult result = dropOperator(target, block, setup.effect, setup.bShift);
    const OperatorDropResult expected = from < 0                    ? OperatorDropResult::Refused
                                        : from == target.getIndex() ? OperatorDropResult::Own
                                                                    : OperatorDropResult::Copied;
    if (result != expected)
        Fuzz::fail("an operator drop answered otherwise than its source says");
}

void dropOnEnvelope(SynthPlugin& plugin, const DropSetup& setup, std::span<const std::uint8_t> block)
{
    const int from = droppedOperatorIndex(block);
    if (from < -1 || from >= s_operatorsPerPart)
        Fuzz::fail("an envelope drop names operator " + std::to_string(from));
    if (from >= 0 && block.size() != s_envelopeDragBytes)
        Fuzz::fail("an envelope drop took a block of " + std::to_string(block.size()) + " bytes");
    const auto kind = static_cast<EnvelopeDropKind>(setup.target % 3);
    if (envelopeDropEffect(kind) == s_dropNone || envelopeDragCursor(envelopeDropEffect(kind)) == 206)
        Fuzz::fail("a drop target answers no effect");
    copyDroppedEnvelope(targetOperator(plugin, setup.target / 3).getEnvelope(), kind, from, setup.bShift);
}

bool isManagerEffect(std::uint32_t effect)
{
    return effect == s_dropNone || effect == s_dropInsert || effect == s_dropReplace ||
           effect == s_dropRearrange;
}

void dropOnManager(const DropSetup& setup, std::span<const std::uint8_t> block)
{
    const std::optional<ManagerList> record = readDragRecord(block, setup.dragNumber);
    if (record) {
        const auto again = encodeDragRecord(*record, setup.dragNumber);
        if (block.size() != again.size() || !std::equal(again.begin(), again.end(), block.begin()))
            Fuzz::fail("a drag record was taken that its own encoding does not give");
    }
    // Whatever the lists under the pointer hold, the answers are the manager's own effects.
    const auto count = static_cast<std::size_t>(setup.count);
    const bool bInsert = (setup.target & 1) != 0;
    PatchListTarget patches;
    patches.bBankShown = (setup.target & 2) != 0;
    patches.insertPosition = setup.position;
    patches.itemRow = setup.position - (setup.target >> 4);
    patches.itemCount = setup.count;
    patches.bRowIsCurrent = (setup.target & 4) != 0;
    patches.bRowIsSourceSelection = (setup.target & 8) != 0;
    PartListTarget parts;
    parts.bPatchSelected = patches.bBankShown;
    parts.insertPosition = setup.position;
    parts.itemRow = patches.itemRow;
    parts.itemCount = setup.count;
    parts.partCount = setup.count;
    parts.bSourcePatchSelected = patches.bRowIsCurrent;
    parts.bRowIsDraggedPart = patches.bRowIsSourceSelection;
    const DropAnswer overPatches = dragOverPatchList(record, count, bInsert, patches);
    const DropAnswer overParts = dragOverPartList(record, count, bInsert, parts);
    if (!isManagerEffect(overPatches.effect) || !isManagerEffect(overParts.effect))
        Fuzz::fail("a drag over the manager's lists answers an effect it does not know");
    if (!record && (overPatches.effect != s_dropNone || overParts.effect != s_dropNone))
        Fuzz::fail("a block that is no drag record is answered with an effect");
    for (const bool bOnPatchList : {false, true}) {
        const DropEdit edit = decideDrop(setup.effect, record, bOnPatchList, true);
        if (!record && edit.edit != ManagerDropEdit::None)
            Fuzz::fail("a block that is no drag record makes an edit");
        if (record && edit.edit != ManagerDropEdit::None && carriesParts(*record) == bOnPatchList)
            Fuzz::fail("a drop puts parts on the patches list or patches on the parts list");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    Fuzz::ByteReader in(pData, size);
    const DropSetup setup = readSetup(in);
    const std::span<const std::uint8_t> block =
        size > s_setupBytes ? std::span<const std::uint8_t>(pData + s_setupBytes, size - s_setupBytes)
                            : std::span<const std::uint8_t>();
    SynthPlugin& plugin = Fuzz::FuzzPlugin::instance().plugin();
    switch (setup.kind) {
    case 0:
        dropOnOperator(plugin, setup, block);
        break;
    case 1:
        dropOnEnvelope(plugin, setup, block);
        break;
    default:
        dropOnManager(setup, block);
        return 0;
    }
    Fuzz::checkHostParams(plugin);
    return 0;
}
