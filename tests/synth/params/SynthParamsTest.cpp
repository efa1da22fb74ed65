#include "ParamsTestSupport.h"
#include "common/CommaLocale.h"

#include "Effects/FxReverbParams.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace Synth;

struct CountingListener : ParamGroupListener
{
    Kind getKind() const override { return Kind::HostBridge; }
    void onParamChanged(ParameterBase*, const ParamChangeContext*) override { ++calls; }
    std::atomic<int> calls{0};
};

class SynthParamsTest : public ::testing::Test
{
protected:
    PartParams& addPart()
    {
        parts.push_back(std::make_unique<DetachedPartParams>(&synth));
        synth.addPart(parts.back().get());
        return *parts.back();
    }
    int synthCount() const { return synth.getSynthParamCount(); }
    int perPart() const { return parts.front()->getParamCount(); }

    FxReverbParams reverb{&synth};
    SynthParams synth{reverb};
    std::vector<std::unique_ptr<PartParams>> parts;
};

TEST_F(SynthParamsTest, HostIndicesSpanTheSynthTreeAndFourPartBlocks)
{
    PartParams& part1 = addPart();
    PartParams& part2 = addPart();
    ASSERT_EQ(synthCount(), 4);
    EXPECT_EQ(synth.getHostParam(0), &reverb.time);
    EXPECT_EQ(synth.getHostParamCount(), synthCount() + 4 * perPart());

    const int base2 = synthCount() + perPart();
    EXPECT_EQ(synth.getHostParam(synthCount()), &part1.channel);
    EXPECT_EQ(synth.getHostParam(synthCount() + 7), &part1.algorithm);
    EXPECT_EQ(synth.getHostParam(base2), &part2.channel);
    EXPECT_EQ(part2.channel.getHostIndex(), base2);
    EXPECT_EQ(synth.getHostParam(base2 + 26), part2.getParamAt(26));
    EXPECT_STREQ(synth.getHostParam(base2 + 26)->getName(), "Rate Mode");  // the first of "LFO1"
    EXPECT_STREQ(synth.getHostParam(base2 + perPart() - 1)->getName(), "Amt 11");
    EXPECT_EQ(synth.getHostParam(base2 + perPart() - 1)->getOwner(), &part2.matrix);

    // The blocks of parts that do not exist, and indices outside the space, find nothing.
    for (int index : {base2 + perPart(), synthCount() + 3 * perPart(), synth.getHostParamCount() - 1, -1,
                      -1000, synth.getHostParamCount(), synth.getHostParamCount() + 5 * perPart(),
                      std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
        EXPECT_EQ(synth.getHostParam(index), nullptr) << index;
}

TEST_F(SynthParamsTest, RemovingAPartRenumbersThePartsAfterIt)
{
    addPart();
    PartParams* pPart2 = &addPart();
    PartParams& part3 = addPart();
    synth.removePart(pPart2);
    EXPECT_EQ(synth.getPartCount(), 2);
    EXPECT_EQ(part3.channel.getHostIndex(), synthCount() + perPart());
    EXPECT_EQ(synth.getHostParam(synthCount() + perPart()), &part3.channel);
    EXPECT_EQ(synth.getHostParam(synthCount() + 2 * perPart()), nullptr);
    // A part destroyed leaves by itself.
    parts.erase(parts.begin() + 2);
    EXPECT_EQ(synth.getPartCount(), 1);
    EXPECT_EQ(synth.getHostParam(synthCount() + perPart()), nullptr);
}

TEST_F(SynthParamsTest, CategoriesNumberTheGroupsInTreeOrderFromOne)
{
    addPart();
    std::vector<HostParamRecord> synthRecords, partRecords;
    synth.buildHostRegistry(synthRecords, partRecords);
    ASSERT_EQ(synthRecords.size(), 4u);
    EXPECT_EQ(synthRecords[0].groupName, "FX Reverb");
    EXPECT_EQ(synthRecords[0].category, 2) << "\"Synth\" itself is category 1";
    EXPECT_EQ(synthRecords[3].count, 4);
    EXPECT_EQ(synthRecords[3].index, 3);

    ASSERT_EQ(static_cast<int>(partRecords.size()), perPart());
    EXPECT_EQ(partRecords[0].groupName, "Part");
    EXPECT_EQ(partRecords[0].category, 3);
    EXPECT_EQ(partRecords[0].count, 26);
    EXPECT_EQ(partRecords[26].groupName, "LFO1");
    EXPECT_EQ(partRecords[26].category, 4);
    // Records follow the host order, and a group's children come right after it.
    int op1 = -1;
    for (std::size_t i = 0; i < partRecords.size(); ++i) {
        EXPECT_EQ(partRecords[i].pParam, synth.getHostParam(synthCount() + static_cast<int>(i)));
        if (i > 0) {
            EXPECT_GE(partRecords[i].category, partRecords[i - 1].category);
        }
        if (op1 < 0 && partRecords[i].groupName == "Op1")
            op1 = static_cast<int>(i);
    }
    ASSERT_GE(op1, 0);
    EXPECT_EQ(partRecords[static_cast<std::size_t>(op1 + 43)].groupName, "Op1 Env");
    EXPECT_EQ(partRecords[static_cast<std::size_t>(op1 + 43)].category,
              partRecords[static_cast<std::size_t>(op1)].category + 1);
    EXPECT_EQ(partRecords.back().groupName, "MM");
}

TEST_F(SynthParamsTest, TheTempoIsHiddenFromHostTextAndWholeSynthListeners)
{
    addPart();
    CountingListener listener;
    synth.addListener(&listener);
    ParameterFloatPos& tempo = synth.getTempo();
    EXPECT_EQ(tempo.getHostIndex(), -1);
    EXPECT_EQ(writeBlock(synth).find("Tempo"), std::string::npos);
    auto hears = [&listener](const std::vector<ParamGroupListener*>& list) {
        return std::count(list.begin(), list.end(), &listener);
    };
    EXPECT_EQ(hears(synth.getParamListeners(&tempo)), 0);
    EXPECT_EQ(hears(synth.getParamListeners(&reverb.level)), 1);
    EXPECT_EQ(hears(parts[0]->getParamListeners(&parts[0]->pan)), 1);
    EXPECT_EQ(hears(parts[0]->getParamListeners(&parts[0]->getSampleRateParam())), 0);
}

TEST_F(SynthParamsTest, AHostTempoIsHalvedOnceThenClampedOrIgnored)
{
    struct Case
    {
        double bpm;
        float expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {{140.0, 140.0f}, {600.0, 300.0f}, {1000.0, 480.0f}, {1.0, 2.0f},    {-5.0, 2.0f},
                          {nan, 2.0f},     {inf, 2.0f},     {-inf, 2.0f},     {480.0, 480.0f}};
    for (const Case& c : cases) {
        synth.setHostTempo(c.bpm);
        EXPECT_FLOAT_EQ(synth.getTempo().getValue(), c.expected) << c.bpm;
    }
    EXPECT_EQ(synth.getTempo().getValueText(3), "480.0");
}

// A host may run with a locale whose decimal point is a comma: the texts keep their point. The
// test switches the C locale's numbers for its own length only, where the system has such a locale.
TEST_F(SynthParamsTest, TuningAndTempoTextsKeepTheirPointUnderACommaLocale)
{
    std::vector<std::string> texts;
    {
        const testsupport::CommaLocale comma;
        if (!comma.active())
            GTEST_SKIP() << "no locale with a decimal comma on this system";
        PartParams& part = addPart();
        for (float hz : {440.0f, 432.5f}) {
            part.tuning.setValue(hz, &editContext());
            texts.push_back(part.tuning.getValueText(3));
        }
        for (double bpm : {97.5, 2.0}) {
            synth.setHostTempo(bpm);
            texts.push_back(synth.getTempo().getValueText(3));
        }
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"440.0", "432.5", "97.5", "2.0"}));
}

// Host calls on the audio thread look parameters up and set them while the GUI thread adds and
// removes parts: a lookup never reaches a part whose parameters are gone.
TEST_F(SynthParamsTest, HostLookupsStaySafeWhileTheGuiThreadRemovesParts)
{
    addPart();
    CountingListener listener;
    synth.addListener(&listener);
    const int per = perPart();
    std::atomic<bool> bStop{false};
    std::atomic<int> found{0};
    std::thread audio([&] {
        unsigned k = 1;
        while (!bStop.load()) {
            k = k * 1664525u + 1013904223u;
            const int index = synthCount() + static_cast<int>(k % static_cast<unsigned>(4 * per));
            SynthParams::HostLookup lookup;
            if (ParameterBase* p = synth.getHostParam(index)) {
                p->setNormalisedFromHost(static_cast<float>(k % 1000u) / 1000.0f, true);
                (void)p->getValueText(3);
                (void)p->getHostIndex();
                ++found;
            }
        }
    });
    // The lookups are under way before the first part leaves.
    while (found.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 60; ++round) {
        PartParams& added = addPart();
        if (parts.size() > 3) {
            // Remove a middle part: the parts after it move down a block.
            parts.erase(parts.begin() + 1 + round % 2);
        }
        (void)added;
    }
    while (parts.size() > 1)
        parts.pop_back();
    bStop = true;
    audio.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(synth.getPartCount(), 1);
}

}  // namespace

namespace {

void collectEmptyRanges(const GroupParamT& group, const std::string& path, std::vector<std::string>& out)
{
    for (ParameterBase* p : group.getParams()) {
        const std::pair<int, int> range = p->getDisplayRange();
        if (range.first == range.second)
            out.push_back(path + "/" + p->getName());
    }
    for (const GroupParamT* child : group.getGroups())
        collectEmptyRanges(*child, path + "/" + child->getName(), out);
}

}  // namespace

// The parameters whose display range is empty (max = min), which a slider can only show as one
// value: the envelope stage times in free time mode (the envelope graph edits them) and an
// "FB In Op" that allows one operator only (a text selector shows it). No slider binds them.
TEST_F(SynthParamsTest, OnlyEnvelopeTimesAndASingleFeedbackSourceHaveAnEmptyDisplayRange)
{
    addPart();
    std::vector<std::string> empty;
    collectEmptyRanges(synth, "Synth", empty);
    collectEmptyRanges(*parts.front(), "Part", empty);

    std::vector<std::string> expected;
    const char* const times[] = {"Delay Time", "Attack Time", "Decay 1 Time", "Decay 2 Time", "Release Time"};
    for (const char* t : times)
        expected.push_back(std::string("Part/ModEnv/") + t);
    for (int op = 1; op <= 6; ++op) {
        const std::string group = "Part/Op" + std::to_string(op);
        // In the default algorithm operators 1 and 2 take feedback from themselves only.
        if (op <= 2)
            expected.push_back(group + "/FB In Op");
        for (const char* t : times)
            expected.push_back(group + "/Op" + std::to_string(op) + " Env/" + t);
    }
    EXPECT_EQ(empty, expected);
}
