/*
 * Checks a part's parameters through the texts they show, the data they store and the calls an
 * engine receives. The fixture hangs a detached part in a synth tree, and each test edits it with
 * editContext() or loads it with loadContext(). A load also takes a version number, which decides
 * how stored numbers and the order of the operator blocks are read. Whole parts are compared by
 * their written text, before and after a load or between two parts. The last helpers turn a
 * freshly written text into a version-4 one to follow each operator block to its receiver.
 */
#include "ParamsTestSupport.h"

#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <memory>
#include <stdexcept>

namespace {

using namespace Synth;

// The synth root with its reverb, as the engine builds it.
struct TestSynth
{
    // Members are built in the order declared, so reverb gets the address of a synth that is not
    // yet built, and synth then binds to a finished reverb. Swapped, synth would receive an
    // unbuilt reverb.
    FxReverbParams reverb{&synth};
    SynthParams synth{reverb};
};

// An engine part that notes whether its mutex was held when the algorithm reached it.
struct LockCheckingEngine : RecordingEngine
{
    void setAlgorithm(AlgID algorithm) override
    {
        RecordingEngine::setAlgorithm(algorithm);
        // The probe runs on a second thread, because the thread that holds a standard mutex must
        // not call try_lock on it again. get() waits for the answer while the caller is still
        // inside setAlgorithm. After one failure the && skips further probes, so the flag stays
        // false.
        bHeldEachTime = bHeldEachTime && std::async(std::launch::async, [this] {
                                             const bool bFree = mutex.try_lock();
                                             // A successful try_lock has to be undone here, on the
                                             // thread that took it, or the mutex would stay locked
                                             // for good.
                                             if (bFree)
                                                 mutex.unlock();
                                             return !bFree;
                                         }).get();
    }
    // Starts true and so proves nothing without a call; the test also compares the list of
    // recorded algorithms.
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

    // The synth is declared before the part and so outlives it: a destroyed part takes itself out
    // of the synth's list.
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
    // The first number counts algorithms from 0: 0 is "1-1", 1 is "1-2" and 6 is "2-1". The second
    // is the imported variant, -1 in a new part.
    EXPECT_EQ(part.getPartData().algorithm, (AlgID{6, -1}));

    // These are the part's own parameters; those of LFOs, operators and effects belong to the
    // groups checked next.
    ASSERT_EQ(part.getParams().size(), 26u);
    std::vector<std::string> groups;
    for (const GroupParamT* g : part.getGroups())
        groups.push_back(g->getName());
    // The order counts too, since host indices follow the tree: a group moved here would shift the
    // host numbers of the parameters behind it.
    EXPECT_EQ(groups, (std::vector<std::string>{"LFO1", "LFO2", "S&H", "ModEnv", "Op1", "Op2", "Op3", "Op4",
                                                "Op5", "Op6", "FX Dly", "FX OD", "FX Chorus", "MM"}));
}

TEST_F(PartParamsTest, ValueMappingsAndTexts)
{
    const ParamChangeContext& c = editContext();
    // The channel range begins one below the first channel, so normalised 0 gives -1 and
    // normalised 1 gives "16".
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
    // Levels are linear factors shown in decibels: 20 * log10(2) = 6.02, hence "6.0dB".
    part.outputLevel.setValue(2.0f, &c);
    EXPECT_EQ(part.outputLevel.getValueText(3), "6.0dB");
    part.pan.setValue(-1.0f, &c);
    EXPECT_EQ(part.pan.getValueText(2), "L");
    EXPECT_EQ(part.pan.getValueText(3), "-100");

    // "Zero" means a neutral value, not the number 0: a level returns to 1.0 (0 dB) and the tuning
    // to 440. It is not the default either: the channel becomes "1" where a new part shows "All",
    // and the voices become 2 instead of 64.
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
    // 39 values counted from 2 end at 40, so the top of an old text must not become the top of
    // today's range.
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
    // One entry shows two things: building the part sent no algorithm, and the edit sent it a
    // single time.
    EXPECT_EQ(engine.algorithms, (std::vector<AlgID>{{1, -1}}));
    EXPECT_TRUE(engine.bHeldEachTime);
    const std::uint8_t* pDepths = AlgID{1, -1}.getOperatorDepths();
    for (int op = 0; op < 6; ++op)
        EXPECT_EQ(part.getOperatorGroup(op)->getDepth(), pDepths[op]) << op;

    // A change of the imported variant alone stores the variant and tells nobody.
    part.algorithm.setValue(AlgorithmValue{AlgID{1, 7}});
    // The data holds the new variant while the engine's list keeps its length of 1.
    EXPECT_EQ(part.getPartData().algorithm, (AlgID{1, 7}));
    EXPECT_EQ(engine.algorithms.size(), 1u);
}

TEST_F(PartParamsTest, ARandomiseLeavesThePartsSettingsAlone)
{
    part.portamentoMode.setInt(0, &editContext());
    const std::string channel = part.channel.getValueText(3);
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    for (int i = 0; i < 10; ++i) {
        // The randomise of the round before may have switched the mode, so each round starts from
        // 0 again. If the mode is still 0 afterwards, the rate must be exactly the one noted here.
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

// With several unison voices "Unison Detune" is randomised for certain; when it is locked, that
// certainty must not pass to the parameters after it, which a randomise at the lowest intensity
// (1 %) then leaves alone nearly every time.
TEST_F(PartParamsTest, ALockedUnisonDetunePassesNoCertaintyOn)
{
    // The voice count is locked so that the condition for a certain detune holds in all rounds.
    // The other locks keep the part's settings still while the first LFO parameter is watched.
    part.unisonVoices.setInt(3, &editContext());
    part.unisonVoices.setLocked(true, false);
    part.unisonDetune.setLocked(true, false);
    part.portamentoMode.setInt(0, &editContext());
    part.portamentoMode.setLocked(true, false);
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    part.reverbSend.setLocked(true, false);
    ParameterBase& next = *part.getGroups().front()->getParams().front();  // LFO1 "Rate Mode"
    // The parameter was picked by position, so its name is checked before the test relies on it.
    ASSERT_EQ(next.getName(), std::string("Rate Mode"));
    int changes = 0;
    for (int i = 0; i < 100; ++i) {
        next.setInt(0, &editContext());
        part.randomise(0.0f, 1.0f, &c);
        // At 1 % about one change in 100 rounds is expected. The limit of 10 is passed by chance
        // in fewer than one run in a million, but soon by a certainty handed on.
        changes += next.getInt() != 0;
    }
    EXPECT_LT(changes, 10);
}

TEST_F(PartParamsTest, AWholePartWrittenAndReadBackIsEqual)
{
    const ParamChangeContext c = ParamChangeContext::partRandomise(false, false);
    // Random values make a lost key visible: with defaults, a parameter that is not read back
    // would still look right.
    part.randomise(1.0f, 1.0f, &c);
    const std::string text = partText();
    // The sample rate parameter stays out of the written text and has no host index.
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
    // The voices get a value the text would change: under the older mapping "Voices=1" means 40. A
    // load that applied some keys before it failed would therefore show in the text compared
    // below.
    part.voices.setValue(10, &editContext());
    const std::string before = partText();
    // "Unison Voices" is the key lacking here; the second text, of version 5, lacks "Feedback".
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
    // The text has no key for this mode, so it is moved first; "Rate" below is then the work of
    // the load.
    part.portamentoTimeMode.setInt(2, &editContext());
    // "Unison Voices=0" stands for one voice, and the stored detune of 0.5 is dropped for it.
    std::istringstream is("Unison Voices=0\nUnison Detune=0.5\nFeedback=0.25\n");
    LoadContext lc(&loadContext(), 2);
    part.readText(is, lc);
    EXPECT_EQ(part.unisonDetune.getValue(), 0.0f);
    EXPECT_EQ(part.portamentoTimeMode.getValueText(3), "Rate");
    EXPECT_FLOAT_EQ(part.getLegacyFeedback(), 0.25f);
}

// The stored "Algorithm" of a version-4 text (42 entries) that reads as `algorithm`, or -1.
float storedVersion4Algorithm(int algorithm)
{
    for (int i = 0; i < 42; ++i) {
        // The middle of step i, for example 0.5 / 42 = 0.0119 for the first entry, keeps clear of
        // the step borders, where rounding could pick a neighbour.
        const float n = (static_cast<float>(i) + 0.5f) / 42.0f;
        if (AlgorithmParam::fromStored(n, 4).algorithm == algorithm)
            return n;
    }
    // Lies outside the stored range of 0 to 1, so the caller can tell it from a real entry.
    return -1.0f;
}

// Loads a version-4 text with the stored algorithm `n` whose k-th operator block carries an
// attack level of k / 20, and answers for each block the operator index that received it.
std::vector<int> operatorsOfVersion4Blocks(SynthParams& synth, DetachedPartParams& part, float n)
{
    DetachedPartParams source(&synth);
    for (int k = 0; k < 6; ++k) {
        source.getOperatorGroup(k)->feedback.setValue(static_cast<float>(k) / 10.0f, &editContext());
        source.getOperatorGroup(k)->getEnvelope().attackLevel.setNormalised(static_cast<float>(k) / 20.0f,
                                                                            &editContext());
    }
    std::ostringstream os;
    source.writeText(os, false);
    std::string text = os.str();
    // The present "Algorithm" line is cut out with its line break and replaced below the text's
    // first line. The added "Feedback" is needed because old texts without it are refused.
    const std::size_t algorithmLine = text.find("Algorithm=");
    text.erase(algorithmLine, text.find('\n', algorithmLine) + 1 - algorithmLine);
    // to_string keeps six decimals, far finer than a step of 1 / 42, so the value still falls in
    // its step.
    text.insert(text.find('\n') + 1, "Feedback=0\nAlgorithm=" + std::to_string(n) + "\n");
    std::istringstream is(text);
    LoadContext lc(&loadContext(), 4);
    // An empty list differs from each expected list of six, so a failed load fails the comparison.
    if (!part.readText(is, lc))
        return {};
    // -1 remains for a block that no operator took.
    std::vector<int> receivers(6, -1);
    for (int k = 0; k < 6; ++k)
        for (int op = 0; op < 6; ++op)
            if (std::fabs(part.getOperatorGroup(op)->getEnvelope().attackLevel.getNormValue() -
                          static_cast<float>(k) / 20.0f) < 1e-4f)
                receivers[static_cast<std::size_t>(k)] = op;
    return receivers;
}

// For algorithm 2 the third block (k = 2, attack level 2 / 20 = 0.1) must arrive at operator index
// 3 and the fifth at index 2. The load can place the blocks only once it knows the algorithm.
TEST_F(PartParamsTest, AVersion4TextAppliesTheOperatorBlocksInTheAlgorithmsOrder)
{
    const struct
    {
        int algorithm;
        std::vector<int> receivers;  // operator index of the text's blocks 1 to 6
    } cases[] = {
        {2, {0, 1, 3, 4, 2, 5}},   // "1-A"
        {20, {0, 3, 1, 4, 5, 2}},  // "3-5"
        {29, {0, 1, 2, 4, 5, 3}},  // "4-5"
        {0, {0, 1, 2, 3, 4, 5}},   // "1-1": numbered alike
    };
    for (const auto& c : cases) {
        const float n = storedVersion4Algorithm(c.algorithm);
        ASSERT_GE(n, 0.0f) << c.algorithm;
        // A new part for each case, so that no attack level of the case before can be mistaken for
        // a received one.
        DetachedPartParams loaded(&s.synth);
        EXPECT_EQ(operatorsOfVersion4Blocks(s.synth, loaded, n), c.receivers) << c.algorithm;
        EXPECT_EQ(loaded.getPartData().algorithm.algorithm, c.algorithm);
    }
}

}  // namespace
