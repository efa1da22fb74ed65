// The editor's one tick for the changes the host makes, under Wine: however many windows a host's
// automation reaches, on whatever thread, the editor's thread takes one wake and its own timer, no
// window a message or timer of its own; the host's changes on the GUI thread gather like the rest
// while the user's own edits act at once; and after floods of random changes every slider shows
// its parameter's value and text.
#include "EditorWindowFixture.h"

#include "ParameterControls/ParamMessages.h"
#include "controls/values/ValueRange.h"
#include "pacing/win/PostedChanges.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class ChangeTickTest : public editortest::EditorWindowFixture
{
protected:
    ChangeTickTest() : EditorWindowFixture("editor-change-tick") {}

    void SetUp() override
    {
        EditorWindowFixture::SetUp();
        ASSERT_TRUE(open());
        guitest::pump();
        pEffect = plugin->getAeffect();
        pPart = &plugin->getCurrentPart()->getParams();
        for (int i = 0; i < params().getHostParamCount(); ++i)
            if (params().getHostParam(i) == &pPart->algorithm)
                algorithmIndex = i;
        ASSERT_GE(algorithmIndex, 0);
    }

    const Synth::SynthParams& params() const { return plugin->getParams(); }

    // The visible slider bound to host parameter index, or null.
    ParamCtrlSlider* sliderOf(int index) const
    {
        const ParameterBase* p = params().getHostParam(index);
        auto* pSlider = p != nullptr ? dynamic_cast<ParamCtrlSlider*>(p->getUIListener()) : nullptr;
        return pSlider != nullptr && pSlider->hwnd() != nullptr && IsWindowVisible(pSlider->hwnd()) ? pSlider
                                                                                                    : nullptr;
    }

    // Where slider index stands apart from its parameter ("" when it shows it): its step, its text
    // as painted last, or a paint still to come.
    std::string mismatchOf(int index) const
    {
        ParamCtrlSlider* pSlider = sliderOf(index);
        if (pSlider == nullptr)
            return "";
        const ParameterBase& param = *params().getHostParam(index);
        const Controls::Slider& slider = pSlider->slider();
        std::string text;
        pSlider->getValueText(text);
        if (slider.getValue() !=
            Controls::valueFromNorm(param.getNormValue(), slider.minimum(), slider.maximum()))
            return std::string(param.getName()) + ": the slider stands on another step";
        if (GetUpdateRect(pSlider->hwnd(), nullptr, FALSE))
            return std::string(param.getName()) + ": not painted yet";
        if (text != pSlider->paintedText())
            return std::string(param.getName()) + " shows \"" + pSlider->paintedText() + "\" for \"" + text +
                   "\"";
        return "";
    }
    // The first slider that does not show its parameter ("" when every one does).
    std::string firstMismatch() const
    {
        for (int i = 0; i < params().getHostParamCount(); ++i)
            if (std::string m = mismatchOf(i); !m.empty())
                return m;
        return "";
    }

    // 8 random parameters to random values, as a DAW's randomise or morph sets them each block.
    void randomBlock(std::uint32_t& seed)
    {
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const auto index =
                static_cast<VstInt32>((seed >> 8) % static_cast<std::uint32_t>(params().getHostParamCount()));
            seed = seed * 1664525u + 1013904223u;
            pEffect->setParameter(pEffect, index, static_cast<float>((seed >> 8) % 10000) / 9999.0f);
        }
    }

    AEffect* pEffect = nullptr;
    Synth::PartParams* pPart = nullptr;
    int algorithmIndex = -1;
};

// Random parameters from a host thread reach the editor as one wake of its window, and while the
// host goes on, the windows' timers are the editor's own: no waiting window runs one of its own.
TEST_F(ChangeTickTest, EveryWaitingWindowIsServedByTheEditorsOneWakeAndTick)
{
    std::thread([&] {
        std::uint32_t seed = 7;
        for (int block = 0; block < 2000; ++block)
            randomBlock(seed);
    }).join();
    std::map<std::pair<HWND, UINT>, int> posted;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE)) {
        if (msg.message == WM_CHANGES_WAITING || msg.message == WM_PARAM_UPDATE ||
            msg.message == WM_GROUP_PARAM_CHANGE)
            ++posted[{msg.hwnd, msg.message}];
        DispatchMessageA(&msg);
    }
    ASSERT_EQ(posted.size(), 1u) << "posted to more than one window";
    EXPECT_EQ(posted.begin()->first.second, WM_CHANGES_WAITING);
    EXPECT_EQ(posted.begin()->first.first, editor.hwnd());
    EXPECT_EQ(posted.begin()->second, 1);

    std::atomic<bool> bStop{false};
    std::thread host([&] {
        std::uint32_t seed = 11;
        while (!bStop.load()) {
            randomBlock(seed);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::map<HWND, int> timers;
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER)
                ++timers[msg.hwnd];
            DispatchMessageA(&msg);
        }
    }
    bStop = true;
    host.join();
    for (const auto& [to, count] : timers)
        EXPECT_EQ(to, editor.hwnd()) << count << " timer messages to another window";
    EXPECT_FALSE(timers.empty()) << "the tick never ran";
    EXPECT_TRUE(guitest::pumpUntil([&] { return firstMismatch().empty(); })) << firstMismatch();
}

// A host that automates on the plug-in's GUI thread (a bridge does) gathers for the tick like one on
// another thread: the operator grid is not re-laid at each change, and shows the last algorithm
// once the tick comes. The user's own edit acts at once.
TEST_F(ChangeTickTest, TheHostsChangesOnTheGuiThreadGatherForTheTickWhileTheUsersEditsActAtOnce)
{
    const int before = editor.operatorTabs.shownAlgorithm().algorithm;
    ASSERT_EQ(before, pPart->algorithm.getAlgorithm().algorithm);
    const float last = pPart->algorithm.getNormValue() < 0.5f ? 0.9f : 0.1f;
    for (int k = 0; k < 500; ++k)
        pEffect->setParameter(pEffect, algorithmIndex, static_cast<float>(k % 39) / 38.0f);
    pEffect->setParameter(pEffect, algorithmIndex, last);
    const int target = pPart->algorithm.getAlgorithm().algorithm;
    ASSERT_NE(target, before);
    EXPECT_EQ(editor.operatorTabs.shownAlgorithm().algorithm, before) << "re-laid inside the host's call";
    EXPECT_TRUE(guitest::pumpUntil([&] { return editor.operatorTabs.shownAlgorithm().algorithm == target; }));

    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    pPart->algorithm.setNormalised(1.0f - last, &edit);
    ASSERT_NE(pPart->algorithm.getAlgorithm().algorithm, target);
    EXPECT_EQ(editor.operatorTabs.shownAlgorithm().algorithm, pPart->algorithm.getAlgorithm().algorithm)
        << "the user's own edit waited";
}

// Floods of random parameters from a host thread, an audio thread that renders as it goes, and the
// GUI thread itself, then small moves within a slider's step: every slider ends showing its
// parameter, its step and its text (a text that changed within one step was once left stale).
TEST_F(ChangeTickTest, AfterFloodsFromEveryThreadEverySliderShowsItsParametersText)
{
    const unsigned lostBefore = PostedChanges::unjoinedPosts();
    plugin->dispatcher(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    plugin->dispatcher(effSetBlockSize, 0, 64, nullptr, 0.0f);
    plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    std::atomic<bool> bStop{false};
    std::thread host([&] {
        std::uint32_t seed = 3;
        for (int block = 0; block < 3000 && !bStop.load(); ++block)
            randomBlock(seed);
    });
    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outs[2] = {left.data(), right.data()};
        std::uint32_t seed = 5;
        for (int block = 0; block < 3000 && !bStop.load(); ++block) {
            pEffect->processReplacing(pEffect, nullptr, outs, 64);
            randomBlock(seed);
        }
    });
    std::uint32_t seed = 9;
    for (int round = 0; round < 300; ++round) {
        randomBlock(seed);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    bStop = true;
    host.join();
    audio.join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return firstMismatch().empty(); }, 5s)) << firstMismatch();

    // Each slider's parameter moved a little from another thread: within its step where its text
    // can show the move.
    std::vector<int> within;
    for (int i = 0; i < params().getHostParamCount(); ++i) {
        ParamCtrlSlider* pSlider = sliderOf(i);
        ParameterBase* p = params().getHostParam(i);
        if (pSlider == nullptr || p->isDiscrete())
            continue;
        const float n = p->getNormValue();
        const std::string text = p->getValueText(0);
        const float moved = n < 0.5f ? n + 0.0002f : n - 0.0002f;
        std::thread([&] { pEffect->setParameter(pEffect, i, moved); }).join();
        const Controls::Slider& slider = pSlider->slider();
        if (p->getValueText(0) != text && Controls::valueFromNorm(p->getNormValue(), slider.minimum(),
                                                                  slider.maximum()) == slider.getValue())
            within.push_back(i);
    }
    EXPECT_FALSE(within.empty()) << "no slider's text moved within its step: the case is not reached";
    EXPECT_TRUE(guitest::pumpUntil([&] { return firstMismatch().empty(); }, 5s)) << firstMismatch();
    EXPECT_EQ(PostedChanges::unjoinedPosts(), lostBefore)
        << "changes posted to windows that never joined the tick";
    plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
}

}  // namespace
