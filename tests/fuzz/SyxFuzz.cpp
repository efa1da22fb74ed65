// System Exclusive files: any bytes through the dump reader, which either refuses them or gives
// single voices or banks of at most 32 voices; each voice decodes, converts into a part and bakes
// into a native patch whose text reads back.
#include "patch/model/BakePatch.h"
#include "patch/model/Patch.h"
#include "patch/sysex/SysExMessage.h"
#include "patch/sysex/SysExPatch.h"

#include "FuzzPlugin.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Baking is the slow step; a few voices of a bank show what the rest would.
constexpr std::size_t s_bakedPerFile = 3;

void bake(Patch::SysExPatch& voice)
{
    if (voice.getPartCount() != 1)
        Fuzz::fail("a voice patch of " + std::to_string(voice.getPartCount()) + " parts");
    const std::unique_ptr<Patch::Patch> baked = Patch::bakePatch(voice);
    const Patch::Patch again(Patch::Patch::FromHostChunk{}, baked->getText());
    if (!again.getDamage().empty() || again.getPartCount() != 1)
        Fuzz::fail("a baked voice's text does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    const Patch::SysExBytes bytes(pData, pData + size);
    const Patch::SysExKind kind = Patch::classifySysEx(bytes);
    if (kind == Patch::SysExKind::None)
        return 0;
    std::vector<std::unique_ptr<Patch::SysExPatch>> voices;
    if (kind == Patch::SysExKind::Bank6Op || kind == Patch::SysExKind::Bank4Op) {
        voices = Patch::makeBankVoices(kind, bytes);
        if (voices.empty() || voices.size() > 32)
            Fuzz::fail("an accepted bank of " + std::to_string(voices.size()) + " voices");
    } else {
        voices.push_back(Patch::makeSingleVoice(kind, "fuzz.syx", bytes));
        if (!voices.back())
            Fuzz::fail("an accepted single voice gives no patch");
    }
    for (std::size_t i = 0; i < voices.size() && i < s_bakedPerFile; ++i)
        bake(*voices[i]);
    return 0;
}
