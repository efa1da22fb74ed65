// Clipboard text pasted into the operator frequency's value box, as another program leaves it: the
// box keeps only the number's characters, and its commit gives the operator a finite frequency
// within the mode's limits; the text the box then opens with commits to that frequency again, to
// the last digit the text shows.
// The run reads numbers under a decimal-comma locale where the system has one, as a host may set
// it: the box's numbers keep their point whatever the locale.
#include "FuzzPlugin.h"

#include "common/CommaLocale.h"
#include "controls/values/NumericText.h"
#include "editor/logic/operator/FrequencyEntry.h"
#include "synth/PartEngine.h"
#include "synth/params/PartParams.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using Synth::FreqCoarseParam;

const ParamChangeContext s_host = ParamChangeContext::load(ParamChangeContext::Origin::Host, false, false);

float modeLeast(FreqCoarseParam::Mode mode)
{
    return mode == FreqCoarseParam::Mode::Relative ? std::exp2(-FreqCoarseParam::s_maxOctaves) : 0.0f;
}

float modeMost(FreqCoarseParam::Mode mode)
{
    switch (mode) {
    case FreqCoarseParam::Mode::Ratio:
        return FreqCoarseParam::s_maxRatio;
    case FreqCoarseParam::Mode::Relative:
        return std::exp2(FreqCoarseParam::s_maxOctaves);
    default:
        return FreqCoarseParam::s_maxHz;
    }
}

void checkFrequency(const FreqCoarseParam& coarse, const char* after)
{
    const float f = coarse.getFrequency();
    const FreqCoarseParam::Mode mode = coarse.getMode();
    if (!std::isfinite(f) || f < modeLeast(mode) * (1.0f - 1e-6f) || f > modeMost(mode) * (1.0f + 1e-6f))
        Fuzz::fail(std::string(after) + " gave the frequency " + std::to_string(f) + " in mode " +
                   std::to_string(static_cast<int>(mode)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size)
{
    static const testsupport::CommaLocale s_comma;
    if (size < 2)
        return 0;
    SynthPlugin& plugin = Fuzz::FuzzPlugin::instance().plugin();
    Synth::PartEngine* pPart = plugin.getPart(0);
    if (pPart == nullptr)
        Fuzz::fail("the plug-in has no first part");
    // The first byte picks the operator, the mode and whether the paste replaces the box's text (it
    // opens selected whole) or follows it; the second the frequency the box opens with.
    Synth::OperatorParams& op = *pPart->getParams().getOperators()[(pData[0] & 0x0F) % 6];
    op.freqMode.setInt(((pData[0] >> 4) & 0x07) % 3, &s_host);
    FreqCoarseParam& coarse = op.freqCoarse;
    coarse.setFrequency(coarse.clampFrequency(static_cast<float>(pData[1]) * 0.37f), &s_host);
    const bool bReplace = (pData[0] & 0x80) == 0;
    const std::string clipboard(reinterpret_cast<const char*>(pData + 2), size - 2);

    const std::string pasted = Controls::pastedNumberText(clipboard);
    if (pasted.size() > clipboard.size() || !std::all_of(pasted.begin(), pasted.end(), [](char c) {
            return Controls::isNumberChar(static_cast<unsigned char>(c));
        }))
        Fuzz::fail("a paste inserts characters no number is typed with");
    const std::string box = bReplace ? pasted : coarse.formatEditText() + pasted;
    Editor::enterFrequency(coarse, box);
    checkFrequency(coarse, "a pasted entry");

    // The box opens with the frequency's text, cut to its last digit: committed as it is, it
    // moves the frequency by less than one step of that digit.
    const std::string shown = coarse.formatEditText();
    const float stored = coarse.getFrequency();
    Editor::enterFrequency(coarse, shown);
    checkFrequency(coarse, "the box's own text");
    const float step = coarse.getMode() == FreqCoarseParam::Mode::Fixed ? 0.1f : 0.0005f;
    if (std::fabs(coarse.getFrequency() - stored) > step + stored * 1e-6f)
        Fuzz::fail("the box's own text \"" + shown + "\" commits " + std::to_string(coarse.getFrequency()) +
                   " where " + std::to_string(stored) + " was stored");
    Fuzz::checkHostParams(plugin);
    return 0;
}
