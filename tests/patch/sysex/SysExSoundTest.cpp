// Every algorithm of both voice families, read from a bank and applied to a part of an engine,
// plays a note: it sounds, and its output is finite and free of denormals.

#include "Parameters/ParamChangeContext.h"
#include "patch/sysex/SysExPatch.h"
#include "synth/Engine.h"
#include "synth/PartEngine.h"
#include "synth/midi/MidiEventQueue.h"

#include "SysExTestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace SysExTestData;

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;

struct Heard
{
    float peak = 0.0f;
    bool bClean = true;  // finite, no denormals
};

// The voice patch applied to the first part of a new engine, a note held for 0.1 s and let go.
Heard play(Patch::SysExPatch& voice)
{
    Synth::Engine engine(2, 0);
    engine.setup(kRate, kBlock, 2, 16);
    engine.resume();
    const ParamChangeContext load =
        ParamChangeContext::load(ParamChangeContext::Origin::Editor, false, false);
    voice.ensureLoaded();
    voice.applyWithEdits(engine.getParams(), load);
    voice.getPart(0).applyWithEdits(engine.getPart(0)->getParams(), load);

    Heard heard;
    engine.getMidiQueue().push({0x90, 60, 100, 0});
    for (int frame = 0; frame < kRate / 5; frame += kBlock) {
        if (frame == kRate / 10)
            engine.getMidiQueue().push({0x80, 60, 0, 0});
        engine.render(kBlock, false, false);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < kBlock; ++i) {
                const float x = engine.getOutputBuffers()[channel][i];
                heard.bClean = heard.bClean && std::isfinite(x) && std::fpclassify(x) != FP_SUBNORMAL;
                heard.peak = std::max(heard.peak, std::fabs(x));
            }
    }
    return heard;
}

// The voice sounds, at a sane level, and its output stays clean.
void expectPlays(Patch::SysExPatch& voice)
{
    const Heard heard = play(voice);
    EXPECT_GT(heard.peak, 0.01f) << voice.getName();
    EXPECT_LT(heard.peak, 4.0f) << voice.getName();
    EXPECT_TRUE(heard.bClean) << voice.getName();
}

}  // namespace

TEST(SysExSound, EverySixOperatorAlgorithmPlays)
{
    std::vector<Voice6Op> voices;
    for (int number = 0; number < 32; ++number) {
        Voice6Op v = plainVoice6Op("ALG " + std::to_string(number));
        v.algorithm = static_cast<std::uint8_t>(number);
        v.feedback = 6;
        v.lfoPitchDepth = 20;
        v.pitchModSensitivity = 3;
        v.operators[1].ampModSensitivity = 2;
        v.lfoAmpDepth = 40;
        v.pitchLevels = {60, 50, 50, 45};
        voices.push_back(v);
    }
    auto bank = Patch::makeBankVoices(Patch::SysExKind::Bank6Op, bankFile6Op(voices, true));
    ASSERT_EQ(bank.size(), 32u);
    for (auto& pVoice : bank)
        expectPlays(*pVoice);
}

TEST(SysExSound, EveryFourOperatorAlgorithmPlays)
{
    auto bank = Patch::makeBankVoices(Patch::SysExKind::Bank4Op, bankFile4Op(algorithmVoices4Op()));
    ASSERT_EQ(bank.size(), 32u);
    for (std::size_t i = 0; i < 8; ++i)
        expectPlays(*bank[i]);
}
