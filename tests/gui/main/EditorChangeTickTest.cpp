// The editor's one tick for the changes the host makes, under Wine: however many windows a host's
// automation reaches, on whatever thread, the editor's thread takes one wake and its own timer, no
// window a message or timer of its own; the host's changes on the GUI thread gather like the rest
// while the user's own edits act at once; and after floods of random changes every slider shows
// its parameter's value and text, and every control shows what a freshly opened editor shows.
#include "../TextSurvey.h"
#include "EditorWindowFixture.h"

#include "ParameterControls/ParamMessages.h"
#include "common/PartCountBank.h"
#include "controls/values/ValueRange.h"
#include "pacing/win/PostedChanges.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

using namespace std::chrono_literals;

namespace {

class ChangeTickTest : public editortest::EditorWindowFixture
{
protected:
    explicit ChangeTickTest(void (*prepare)(const std::filesystem::path&) = nullptr)
        : EditorWindowFixture("editor-change-tick", prepare)
    {}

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

    // A random parameter of the globals and the first part's (the indexes a host automating one
    // part reaches) to a random value, `count` times.
    void randomSets(std::uint32_t& seed, int count)
    {
        const auto reach = static_cast<std::uint32_t>(std::min(params().getHostParamCount(), s_firstPartEnd));
        for (int k = 0; k < count; ++k) {
            seed = seed * 1664525u + 1013904223u;
            const auto index = static_cast<VstInt32>((seed >> 8) % reach);
            seed = seed * 1664525u + 1013904223u;
            pEffect->setParameter(pEffect, index, static_cast<float>((seed >> 8) % 10000) / 9999.0f);
        }
    }

    // The editor's pixels once the tick has delivered everything and two reads s_quietMs apart
    // agree (what was about to show is shown however slow the machine; what stays stale is read).
    std::vector<std::uint32_t> quietPicture(int& width, int& height)
    {
        EXPECT_TRUE(guitest::pumpUntil([&] { return !editor.changeTick().isRunning(); }, 20s))
            << "the tick never went idle";
        std::vector<std::uint32_t> last;
        for (int round = 0; round < 50; ++round) {
            RedrawWindow(editor.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            std::vector<std::uint32_t> now = guitest::capturePixels(editor.hwnd(), width, height);
            if (!now.empty() && now == last)
                return now;
            last = std::move(now);
            guitest::pumpUntil([] { return false; }, s_quietMs);
        }
        ADD_FAILURE() << "the editor never went quiet";
        return last;
    }

    // A visible window of the editor, its rectangle in the editor's pixels and a name to tell it by.
    struct ShownWindow
    {
        RECT rect;
        std::string name;
    };
    std::vector<ShownWindow> shownWindows() const
    {
        struct Walk
        {
            HWND editor;
            std::vector<ShownWindow> windows;
        } walk{editor.hwnd(), {}};
        EnumChildWindows(
            editor.hwnd(),
            [](HWND h, LPARAM l) -> BOOL {
                auto& w = *reinterpret_cast<Walk*>(l);
                if (!IsWindowVisible(h))
                    return TRUE;
                std::string name;
                if (ui::Wnd* pWnd = ui::Wnd::fromHandle(h)) {
                    name = typeid(*pWnd).name();
                    if (auto* pControl = dynamic_cast<ParamUIListener*>(pWnd);
                        pControl && pControl->getParam())
                        name += std::string(" \"") + pControl->getParam()->getName() + "\"";
                }
                w.windows.push_back({editortest::rectIn(h, w.editor), name});
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&walk));
        return walk.windows;
    }

    // The windows whose pixels differ between two pictures of the editor by more than a seam (a
    // slider repainted alone may leave a pixel column of a neighbour it overlaps): each pixel
    // counts for the smallest window that holds it.
    static std::vector<std::string> differingWindows(const std::vector<ShownWindow>& windows,
                                                     const std::vector<std::uint32_t>& a,
                                                     const std::vector<std::uint32_t>& b, int width)
    {
        if (a.size() != b.size())
            return {"the pictures differ in size"};
        std::map<int, long> counts;  // window (-1: the editor itself) -> pixels
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i])
                continue;
            const POINT p{static_cast<LONG>(i % static_cast<std::size_t>(width)),
                          static_cast<LONG>(i / static_cast<std::size_t>(width))};
            int best = -1;
            long bestArea = 0;
            for (std::size_t k = 0; k < windows.size(); ++k) {
                const RECT& r = windows[k].rect;
                const long area = static_cast<long>(r.right - r.left) * (r.bottom - r.top);
                if (PtInRect(&r, p) && (best < 0 || area < bestArea)) {
                    best = static_cast<int>(k);
                    bestArea = area;
                }
            }
            ++counts[best];
        }
        std::vector<std::string> out;
        for (const auto& [k, count] : counts) {
            if (count <= s_seamPixels)
                continue;
            const std::string what =
                k < 0 ? std::string("the editor's own pixels") : windows[static_cast<std::size_t>(k)].name;
            const RECT r = k < 0 ? RECT{} : windows[static_cast<std::size_t>(k)].rect;
            char text[96];
            std::snprintf(text, sizeof text, ": %ld pixels within (%ld,%ld)-(%ld,%ld)", count, r.left, r.top,
                          r.right, r.bottom);
            out.push_back(what + text);
        }
        return out;
    }

    // The windows that show other pixels than an editor opened anew on the same state, once both
    // are quiet (the new editor stays open in the old one's place; a failure to open it is one).
    std::vector<std::string> differencesFromAFreshEditor()
    {
        int width = 0, height = 0, freshWidth = 0, freshHeight = 0;
        const std::vector<ShownWindow> windows = shownWindows();
        const std::vector<std::uint32_t> shown = quietPicture(width, height);
        editor.destroyWindow();
        guitest::pump();
        if (!open())
            return {"the editor does not open again"};
        const std::vector<std::uint32_t> fresh = quietPicture(freshWidth, freshHeight);
        return differingWindows(windows, shown, fresh, width);
    }

    // The first part's parameters end here: the globals come first.
    static constexpr int s_firstPartEnd = 4 + 602;
    static constexpr int s_seamPixels = 64;
    static constexpr std::chrono::milliseconds s_quietMs{300};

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

// A new algorithm from the host moves the operator grid's windows a window a message of the
// editor's tick: each is a hundred windows, and the whole grid re-laid in one message kept the
// host's thread long under fast program changes. The grid ends in the new layout, and the diagram
// highlights the operator the pointer, which stayed still, lies over now.
TEST_F(ChangeTickTest, ANewLayoutMovesTheOperatorWindowsOneAMessage)
{
    const auto places = [&] {
        std::array<RECT, 6> r{};
        for (int op = 0; op < 6; ++op)
            r[static_cast<std::size_t>(op)] =
                editortest::rectIn(editor.operatorTabs.window(op).hwnd(), editor.operatorTabs.hwnd());
        return r;
    };
    // The windows where the layout of the part's algorithm puts them, the tick done.
    const auto inLayout = [&] {
        const std::array<RECT, 6> now = places();
        for (int op = 0; op < 6; ++op) {
            const Editor::PixelRect& r =
                editor.operatorTabs.layoutState().windowRects[static_cast<std::size_t>(op)];
            const RECT& w = now[static_cast<std::size_t>(op)];
            if (w.left != r.left || w.top != r.top || w.right != r.right || w.bottom != r.bottom)
                return false;
        }
        return editor.operatorTabs.shownAlgorithm().algorithm == pPart->algorithm.getAlgorithm().algorithm &&
               !editor.changeTick().isRunning();
    };
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    pPart->algorithm.setNormalised(0.0f, &edit);
    ASSERT_TRUE(guitest::pumpUntil(inLayout, 20s));
    RECT first{};
    GetWindowRect(editor.operatorTabs.window(0).hwnd(), &first);
    SetCursorPos((first.left + first.right) / 2, (first.top + first.bottom) / 2);
    guitest::pump();
    const std::array<RECT, 6> start = places();
    std::thread([&] { pEffect->setParameter(pEffect, algorithmIndex, 1.0f); }).join();
    std::array<RECT, 6> before = start;
    int most = 0;
    guitest::eachMessageUntil(inLayout, [&] {
        const std::array<RECT, 6> after = places();
        int moved = 0;
        for (std::size_t op = 0; op < after.size(); ++op)
            moved += EqualRect(&after[op], &before[op]) ? 0 : 1;
        most = std::max(most, moved);
        before = after;
    });
    EXPECT_TRUE(inLayout()) << "the grid never reached the new layout";
    int movedInAll = 0;
    for (std::size_t op = 0; op < start.size(); ++op)
        movedInAll += EqualRect(&start[op], &before[op]) ? 0 : 1;
    ASSERT_GE(movedInAll, 2) << "the new algorithm moves too few windows to tell";
    EXPECT_EQ(most, 1) << "operator windows moved by a single message";
    POINT at{};
    GetCursorPos(&at);
    const HWND under = WindowFromPoint(at);
    int expected = -1;
    for (int op = 0; op < 6; ++op)
        if (const HWND w = editor.operatorTabs.window(op).hwnd(); under == w || IsChild(w, under))
            expected = op;
    EXPECT_EQ(editor.algorithmDiagram.highlighted(), expected) << "the operator under the pointer";
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

// A host's change of the current part, from its own thread, binds every control to the new part in
// the message the host's thread waits for (the part shown before may go once it is done), and
// leaves the controls' refresh to the editor's tick: refreshing the hundreds of them in that
// message kept the host's thread 50 to 150 ms. Once the tick is done every slider shows the new
// part's value, step and text.
TEST_F(ChangeTickTest, AHostsPartChangeBindsAtOnceAndRefreshesTheControlsWithTheTick)
{
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    constexpr ParamChangeContext s_host =
        ParamChangeContext::load(ParamChangeContext::Origin::Host, true, false);
    Synth::PartSlots& slots = plugin->getPartSlots();
    Synth::PartParams* second = nullptr;
    slots.holdingPartCount([&] { second = slots.getOrCreate(1, &s_host); });
    ASSERT_NE(second, nullptr);
    // The second part's parameters follow the first part's in the host's numbering: random values
    // for them make the two parts differ wherever one lands.
    const int end = std::min(params().getHostParamCount(), 2 * s_firstPartEnd - 4);
    ASSERT_GT(end, s_firstPartEnd);
    std::uint32_t seed = 5;
    for (int k = 0; k < 400; ++k) {
        seed = seed * 1664525u + 1013904223u;
        const auto index = static_cast<VstInt32>(s_firstPartEnd + (seed >> 8) % (end - s_firstPartEnd));
        seed = seed * 1664525u + 1013904223u;
        pEffect->setParameter(pEffect, index, static_cast<float>((seed >> 8) % 10000) / 9999.0f);
    }
    ASSERT_TRUE(guitest::pumpUntil([&] { return !editor.changeTick().isRunning(); }, 20s));
    ASSERT_EQ(firstMismatch(), "");

    // The sliders that stand on another step than their parameter's.
    const auto unrefreshed = [&] {
        int n = 0;
        for (int i = 0; i < params().getHostParamCount(); ++i)
            if (const ParamCtrlSlider* pSlider = sliderOf(i)) {
                const Controls::Slider& s = pSlider->slider();
                const float norm = params().getHostParam(i)->getNormValue();
                n += s.getValue() != Controls::valueFromNorm(norm, s.minimum(), s.maximum()) ? 1 : 0;
            }
        return n;
    };
    std::thread host([&] { slots.holdingPartCount([&] { slots.select(1, &s_host); }); });
    int unrefreshedAfterBinding = -1;
    const auto bound = [&] { return editor.getBoundPart() == second; };
    const bool bBound = guitest::eachMessageUntil(bound, [&] {
        if (bound() && unrefreshedAfterBinding < 0)
            unrefreshedAfterBinding = unrefreshed();
    });
    host.join();
    ASSERT_TRUE(bBound) << "the editor never bound the new part";
    EXPECT_GT(unrefreshedAfterBinding, 0) << "the binding's message refreshed every control itself";
    EXPECT_TRUE(
        guitest::pumpUntil([&] { return !editor.changeTick().isRunning() && firstMismatch().empty(); }, 20s))
        << firstMismatch();
    // Operators whose depth the new part's algorithm changed repaint in their new colours.
    const std::vector<std::string> stale = differencesFromAFreshEditor();
    EXPECT_TRUE(stale.empty()) << "controls that differ from a fresh editor's after the part change:\n"
                               << guitest::lines(stale);
}

// Floods of random parameters in random interleavings, from a host thread and on the GUI thread
// (a bridge's), each with and without pauses in which the editor's thread takes its messages: once
// each round's flood is over and delivered, every control shows what an editor opened anew on the
// state shows. A delivery that read a value before a newer change whose notice it then took as
// its own, a picture derived from two parameters refreshed for one of them, an operator left
// highlighted where the grid moved another under it: each leaves a control on an older value for
// good, which only a flood's interleaving reaches.
TEST_F(ChangeTickTest, AfterFloodsInRandomInterleavingsEveryControlShowsWhatAFreshEditorShows)
{
    // The pointer away from the editor: no control shows a hover.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    struct Interleaving
    {
        bool bHostThread;  // a host thread floods beside the GUI thread
        bool bHostPauses;  // it pauses between bursts
        bool bGuiPumps;    // the GUI thread takes its messages between its bursts
    };
    constexpr Interleaving s_rounds[] = {
        {true, false, true},  {true, true, false},   {false, false, true}, {true, true, true},
        {true, false, false}, {false, false, false}, {true, true, true},   {true, false, true},
    };
    std::uint32_t seed = 77;
    std::vector<std::string> stale;
    int round = 0;
    for (const Interleaving& r : s_rounds) {
        ++round;
        std::thread host;
        if (r.bHostThread)
            host = std::thread([&, hostSeed = seed ^ 0x9E3779B9u] {
                std::uint32_t s = hostSeed;
                for (int burst = 0; burst < 400; ++burst) {
                    randomSets(s, 8);
                    if (r.bHostPauses)
                        std::this_thread::sleep_for(std::chrono::microseconds(500 + (s >> 8) % 2000));
                }
            });
        for (int burst = 0; burst < 300; ++burst) {
            randomSets(seed, 1 + static_cast<int>((seed >> 12) % 24));
            if (r.bGuiPumps || burst % 50 == 49)
                guitest::pump();
        }
        if (host.joinable())
            host.join();

        for (const std::string& w : differencesFromAFreshEditor())
            stale.push_back("round " + std::to_string(round) + ", " + w);
        ASSERT_NE(editor.hwnd(), nullptr) << "the editor does not open again";
    }
    EXPECT_TRUE(stale.empty()) << "controls that differ from a fresh editor's after the floods:\n"
                               << guitest::lines(stale);
}

// The editor while the host steps through programs of one, two and three parts from a thread of
// its own, changing parameters and the current part between them: parts come and go under the part
// list, the operator windows rebind to parts of other algorithms. Once each round's changes are over and
// delivered, every control shows what an editor opened anew on the state shows.
class ProgramChangeTickTest : public ChangeTickTest
{
protected:
    ProgramChangeTickTest()
        : ChangeTickTest([](const std::filesystem::path& folder) {
              testbank::writePartCountBank(folder / "Programs.svpb", "Programs");
          })
    {}
};

TEST_F(ProgramChangeTickTest, AfterTheHostsProgramChangesEveryControlShowsWhatAFreshEditorShows)
{
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    const auto program = [&](int index) {
        pEffect->dispatcher(pEffect, effSetProgram, 0, index, nullptr, 0.0f);
    };
    constexpr ParamChangeContext s_host =
        ParamChangeContext::load(ParamChangeContext::Origin::Host, true, false);
    Synth::PartSlots& slots = plugin->getPartSlots();
    // Programs 1 to 3 have one to three parts (program 0 is the init patch).
    program(3);
    ASSERT_EQ(plugin->getPartCount(), 3) << "the bank of programs was not read";
    // Each round ends on another program, so the last part count differs.
    constexpr int s_lastPrograms[] = {2, 1, 3, 0};
    std::uint32_t seed = 11;
    std::vector<std::string> stale;
    for (const int last : s_lastPrograms) {
        std::atomic<bool> bDone{false};
        std::thread host([&, hostSeed = seed] {
            std::uint32_t s = hostSeed;
            for (int change = 0; change < 120; ++change) {
                s = s * 1664525u + 1013904223u;
                program(static_cast<int>((s >> 8) % 4));
                randomSets(s, 4);
                // The host's own choice of the current part, as its part selector sets it.
                slots.holdingPartCount([&] {
                    if (const int parts = slots.getPartCount(); parts > 0)
                        slots.select(static_cast<int>((s >> 16) % static_cast<std::uint32_t>(parts)),
                                     &s_host);
                });
                std::this_thread::sleep_for(std::chrono::milliseconds((s >> 12) % 12));
            }
            program(last);
            randomSets(s, 16);
            bDone = true;
        });
        while (!bDone.load())
            guitest::pumpUntil([] { return false; }, 5ms);
        host.join();
        seed = seed * 69069u + 1u;
        for (const std::string& w : differencesFromAFreshEditor())
            stale.push_back("ending on program " + std::to_string(last) + ", " + w);
        ASSERT_NE(editor.hwnd(), nullptr) << "the editor does not open again";
    }
    EXPECT_TRUE(stale.empty()) << "controls that differ from a fresh editor's after the program changes:\n"
                               << guitest::lines(stale);
}

}  // namespace
