#include "ParamsTestSupport.h"

#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

using namespace Synth;

// The synth root with its reverb, as the engine builds it.
struct TestSynth
{
    FxReverbParams reverb{&synth};
    SynthParams synth{reverb};
};

// An engine part that notes whether its mutex was held when the algorithm reached it.
struct LockCheckingEngine : RecordingEngine
{
    void setAlgorithm(AlgID algorithm) override
    {
        RecordingEngine::setAlgorithm(algorithm);
        bHeldEachTime = bHeldEachTime && std::async(std::launch::async, [this] {
                                             const bool bFree = mutex.try_lock();
                                             if (bFree)
                                                 mutex.unlock();
                                             return !bFree;
                                         }).get();
    }
    bool bHeldEachTime = true;
};

class PartParamsTest : public ::testing::Test
{
protected:
    PartParamsTest() { s.synth.addPart(&part); }

    std::string partText() const
    {
        std::ostringstream os;
        part.writeText(os, true);
        return os.str();
    }

    TestSynth s;
    DetachedPartParams part{&s.synth};
};

TEST_F(PartParamsTest, ANewPartShowsItsDefaults)
{
    EXPECT_EQ(part.channel.getValueText(3), "All");
    EXPECT_EQ(part.rangeHigh.getValueText(3), "G8");
    EXPECT_EQ(part.voices.getValueText(3), "64");
    EXPECT_EQ(part.algorithm.getValueText(3), "2-1");
    EXPECT_EQ(part.outputLevel.getValueText(3), "0.0dB");
    EXPECT_EQ(part.tuning.getValueText(3), "440.0");
    EXPECT_EQ(part.controller1.getValueText(3), "CC2");
    EXPECT_EQ(part.controller2.getValueText(3), "CC3");
    EXPECT_EQ(part.voiceMode.getValueText(3), "Poly");
    EXPECT_EQ(part.pitchBendRange.getValueText(3), "2s");
    EXPECT_EQ(part.getPartData().algorithm, (AlgID{6, -1}));

    ASSERT_EQ(part.getParams().size(), 26u);
    std::vector<std::string> groups;
    for (const GroupParamT* g : part.getGroups())
        groups.push_back(g->getName());
    EXPECT_EQ(groups, (std::vector<std::string>{"LFO1", "LFO2", "S&H", "ModEnv", "Op1", "Op2", "Op3", "Op4",
                                                "Op5", "Op6", "FX Dly", "FX OD", "FX Chorus", "MM"}));
}

TEST_F(PartParamsTest, ValueMappingsAndTexts)
{
    const ParamChangeContext& c = editContext();
    part.channel.setNormalised(0.0f, &c);
    EXPECT_EQ(part.channel.getValue(), -1);
    part.channel.setNormalised(1.0f, &c);
    EXPECT_EQ(part.channel.getValueText(3), "16");
    part.transpose.setNormalised(0.0f, &c);
    EXPECT_EQ(part.transpose.getValueText(3), "-24s");
    part.transpose.setNormalised(0.5f, &c);
    EXPECT_EQ(part.transpose.getValueText(3), "0s");
    EXPECT_EQ(part.reverbSend.getValueText(3), "-inf");
    EXPECT_EQ(part.reverbSend.getValueText(2), "off");
    part.outputLevel.setValue(2.0f, &c);
    EXPECT_EQ(part.outputLevel.getValueText(3), "6.0dB");
    part.pan.setValue(-1.0f, &c);
    EXPECT_EQ(part.pan.getValueText(2), "L");
    EXPECT_EQ(part.pan.getValueText(3), "-100");

    part.outputLevel.resetToZero(&c);
    EXPECT_FLOAT_EQ(part.outputLevel.getValue(), 1.0f);
    part.tuning.setValue(420.0f, &c);
    part.tuning.resetToZero(&c);
    EXPECT_FLOAT_EQ(part.tuning.getValue(), 440.0f);
    part.resetAll(ParameterBase::ResetKind::Zero, &c);
    EXPECT_EQ(part.channel.getValueText(3), "1");
    EXPECT_EQ(part.voices.getValue(), 2);
    EXPECT_EQ(part.outputBitDepth.getValue(), 8);

    // Older texts: "Voices" over 2 + 39 steps up to version 7, three voice modes up to version 6.
    part.voices.setNormalised(1.0f, &loadContext(), 7);
    EXPECT_EQ(part.voices.getValue(), 40);
    part.voiceMode.setNormalised(0.9f, &loadContext(), 6);
    EXPECT_EQ(part.voiceMode.getValueText(3), "Poly");
}

TEST(PartParamsEngine, AnAlgorithmChangeReachesTheEngineUnderItsMutexOnce)
{
    TestSynth s;
    LockCheckingEngine engine;
    PartParams part(&engine, &s.synth);
    part.algorithm.setInt(1, &editContext());  // "1-2"
    EXPECT_EQ(engine.algorithms, (std::vector<AlgID>{{1, -1}}));
    EXPECT_TRUE(engine.bHeldEachTime);
    const std::uint8_t* pDepths = AlgID{1, -1}.getOperatorDepths();
    for (int op = 0; op < 6; ++op)
        EXPECT_EQ(part.getOperatorGroup(op)->getDepth(), pDepths[op]) << op;

    // A change of the imported variant alone stores the variant and tells nobody.
    part.algorithm.setValue(AlgorithmValue{AlgID{1, 7}});
    EXPECT_EQ(part.getPartData().algorithm, (AlgID{1, 7}));
    EXPECT_EQ(engine.algorithms.size(), 1u);
}

TEST_F(PartParamsTest, ARandomiseLeavesThePartsSettingsAlone)
{
    part.portamentoMode.setInt(0, &editContext());
    const std::string channel = part.channel.getValueText(3);
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    for (int i = 0; i < 10; ++i) {
        part.portamentoMode.setInt(0, &editContext());
        const float rate = part.portamentoRate.getValue();
        part.randomise(1.0f, 1.0f, &c);
        EXPECT_EQ(part.channel.getValueText(3), channel);
        EXPECT_EQ(part.rangeLow.getValue(), 0);
        EXPECT_EQ(part.rangeHigh.getValue(), 127);
        EXPECT_EQ(part.key.getValue(), 0);
        EXPECT_FLOAT_EQ(part.outputLevel.getValue(), 1.0f);
        if (part.portamentoMode.getValue() == 0) {
            EXPECT_EQ(part.portamentoRate.getValue(), rate);
        }
    }
}

TEST_F(PartParamsTest, AWholePartWrittenAndReadBackIsEqual)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    part.randomise(1.0f, 1.0f, &c);
    const std::string text = partText();
    EXPECT_EQ(text.find("SR - NON-PUBLIC!"), std::string::npos);
    EXPECT_EQ(part.getSampleRateParam().getHostIndex(), -1);

    DetachedPartParams other(&s.synth);
    std::istringstream is(text);
    LoadContext lc(&loadContext(), 8);
    ASSERT_TRUE(other.readText(is, lc));
    std::ostringstream os;
    other.writeText(os, true);
    EXPECT_EQ(os.str(), text);
}

TEST_F(PartParamsTest, AnOldTextLackingARequiredKeyFailsAndLeavesThePartAsItWas)
{
    part.voices.setValue(10, &editContext());
    const std::string before = partText();
    std::istringstream is("Voices=1\nUnison Detune=0.5\nFeedback=0\n");
    LoadContext lc(&loadContext(), 2);
    EXPECT_THROW(part.readText(is, lc), std::out_of_range);
    EXPECT_EQ(partText(), before);

    std::istringstream noFeedback("*** Part ***\nVoices=1\n");
    LoadContext lc5(&loadContext(), 5);
    EXPECT_THROW(part.readText(noFeedback, lc5), std::out_of_range);
    EXPECT_EQ(partText(), before);
}

TEST_F(PartParamsTest, AVersion2TextWithOneUnisonVoiceLoadsNoDetune)
{
    part.portamentoTimeMode.setInt(2, &editContext());
    std::istringstream is("Unison Voices=0\nUnison Detune=0.5\nFeedback=0.25\n");
    LoadContext lc(&loadContext(), 2);
    part.readText(is, lc);
    EXPECT_EQ(part.unisonDetune.getValue(), 0.0f);
    EXPECT_EQ(part.portamentoTimeMode.getValueText(3), "Rate");
    EXPECT_FLOAT_EQ(part.getLegacyFeedback(), 0.25f);
}

TEST_F(PartParamsTest, AVersion4TextAppliesTheOperatorBlocksInTheAlgorithmsOrder)
{
    // An old algorithm number whose operators were numbered differently.
    float n = -1.0f;
    AlgID id;
    for (int i = 0; i < 42 && n < 0.0f; ++i) {
        id = AlgorithmParam::fromStored((static_cast<float>(i) + 0.5f) / 42.0f, 4);
        if (id.getOperatorOrder() != nullptr)
            n = (static_cast<float>(i) + 0.5f) / 42.0f;
    }
    ASSERT_GE(n, 0.0f);
    const std::uint8_t* pOrder = id.getOperatorOrder();

    // The text's k-th operator block carries a feedback of k / 10 and an attack level of k / 20.
    DetachedPartParams source(&s.synth);
    for (int k = 0; k < 6; ++k) {
        source.getOperatorGroup(k)->feedback.setValue(static_cast<float>(k) / 10.0f, &editContext());
        source.getOperatorGroup(k)->getEnvelope().attackLevel.setNormalised(static_cast<float>(k) / 20.0f,
                                                                            &editContext());
    }
    std::ostringstream os;
    source.writeText(os, false);
    std::string text = os.str();
    const std::size_t algorithmLine = text.find("Algorithm=");
    text.erase(algorithmLine, text.find('\n', algorithmLine) + 1 - algorithmLine);
    text.insert(text.find('\n') + 1, "Feedback=0\nAlgorithm=" + std::to_string(n) + "\n");
    std::istringstream is(text);
    LoadContext lc(&loadContext(), 4);
    ASSERT_TRUE(part.readText(is, lc));
    ASSERT_EQ(part.getPartData().algorithm, id);
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(part.getOperatorGroup(pOrder[k])->getEnvelope().attackLevel.getNormValue(),
                        static_cast<float>(k) / 20.0f)
            << k;
    }
}

}  // namespace
