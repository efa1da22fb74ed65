// The main window's life beside the engine under Wine: the meter timer's ticks, patch changes sent
// from other threads while the GUI thread paints or stands still, the bindings dropped with the
// window, the process's wheel hook and the commands with the dialogs answered by a script.
#include "EditorWindowFixture.h"

#include "editor/logic/main/EditorLayout.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/PatchBase.h"
#include "patch/state/PatchStateManager.h"
#include "platform/ui/DialogService.h"
#include "synth/PartEngine.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A patch of three parts, as a host chunk.
const std::string s_threeParts = "Patch=Three\nVer=8\nParts=3\n*** Synth ***\n"
                                 "Part=A\nType=0\nVer=8\nSize=13\n*** Part ***\n"
                                 "Part=B\nType=0\nVer=8\nSize=13\n*** Part ***\n"
                                 "Part=C\nType=0\nVer=8\nSize=13\n*** Part ***\n";
const std::string s_onePart = "Patch=One\nVer=8\nParts=1\n*** Synth ***\n"
                              "Part=Solo\nType=0\nVer=8\nSize=13\n*** Part ***\n";

class LifecycleTest : public editortest::EditorWindowFixture
{
protected:
    LifecycleTest() : EditorWindowFixture("editor-lifecycle") {}

    UINT_PTR meterTimer() { return reinterpret_cast<UINT_PTR>(&editor.timerId); }
    void tick() { editor.sendMessage(WM_TIMER, meterTimer()); }
    Synth::PartParams* currentParams() { return &plugin->getCurrentPart()->getParams(); }

    // Three parts with the last one current, as the editor shows it.
    void threePartsWithLastCurrent()
    {
        plugin->getPatchState().readState(s_threeParts, false);
        plugin->getPartSlots().selectFromEditor(2);
        guitest::pump();
        ASSERT_EQ(plugin->getCurrentPartIndex(), 2);
    }

    // Runs f on a thread of its own; the future ends with it.
    template <typename F> std::future<void> onOtherThread(F f) { return std::async(std::launch::async, f); }
};

}  // namespace

TEST_F(LifecycleTest, ATickLightsTheMidiLedOncePerEventAndAStreamKeepsItLit)
{
    ASSERT_TRUE(open());
    tick();
    EXPECT_FALSE(editor.midiLed.isOn());
    editor.liveFeed().midiActivity();
    editor.liveFeed().midiActivity();
    tick();
    EXPECT_TRUE(editor.midiLed.isOn()) << "several events within a tick light it once";
    tick();
    EXPECT_FALSE(editor.midiLed.isOn()) << "for one tick only";
    for (int i = 0; i < 3; ++i) {
        editor.liveFeed().midiActivity();
        tick();
        EXPECT_TRUE(editor.midiLed.isOn());
    }
    tick();
    // Another timer of the window is not the meter's.
    editor.liveFeed().midiActivity();
    editor.sendMessage(WM_TIMER, meterTimer() + 1);
    EXPECT_FALSE(editor.midiLed.isOn());
}

TEST_F(LifecycleTest, TheMeterTimerRunsWhileTheEngineProcesses)
{
    ASSERT_TRUE(open());
    plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(editor.timerId, meterTimer());
    // A refresh rate change restarts it at once, still under the member's address.
    plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor.timerId, 0u);
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    editor.getPrefs().getMeterRefreshRateParam().setValue(15, &edit);
    EXPECT_EQ(editor.timerId, meterTimer());

    // A host that suspends and resumes on another thread reaches the window's thread.
    std::thread([&] { plugin->dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f); }).join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return editor.timerId == 0; }));
    std::thread([&] { plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f); }).join();
    EXPECT_TRUE(guitest::pumpUntil([&] { return editor.timerId == meterTimer(); }));

    editor.destroyWindow();
    EXPECT_EQ(editor.timerId, 0u);
}

// An edit made in the editor reaches the library on the window's next edits tick, with no host
// call in between: its patch shows the edit mark (which the patch manager's lists and Save
// buttons read). A tick while another thread holds the patch state does not wait for it; the next
// one takes the edit.
TEST_F(LifecycleTest, AnEditReachesTheLibraryOnTheNextTickWithoutAHostCall)
{
    ASSERT_TRUE(open());
    Patch::PatchStateManager& state = plugin->getPatchState();
    Patch::PatchLibrary& library = state.getLibrary();
    auto tick = [&] { editor.sendMessage(WM_TIMER, Editor::EditorWindow::s_editsTimerId); };
    auto edited = [&] {
        Patch::PatchBase* pPatch = library.getCurrentPatch();
        return pPatch != nullptr && pPatch->hasUnsavedChanges() &&
               pPatch->getStatusMarks().find('*') != std::string::npos;
    };
    tick();
    ASSERT_FALSE(edited());
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    currentParams()->outputLevel.setNormalised(0.25f, &edit);
    tick();
    EXPECT_TRUE(edited());

    // A host thread inside the patch state, its library notification held up by a listener. No
    // message is pumped meanwhile: the lists' handling would wait for the library.
    auto hasPartEdit = [&](float value) {
        for (const auto& entry : library.getCurrentPatch()->getPart(0).getEdits())
            if (entry.second == value)
                return true;
        return false;
    };
    struct HeldListener final : Patch::LibraryListener
    {
        int getPathKind() const override { return 2; }
        int getPartIndex() const override { return -1; }
        void onLibraryEvent(int, Patch::LibraryNode*, const Patch::LibraryEventContext&) override
        {
            if (std::this_thread::get_id() == gui)
                return;
            bHeld = true;
            released.wait();
        }
        std::thread::id gui = std::this_thread::get_id();
        std::atomic<bool> bHeld{false};
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    } held;
    library.addListener(&held, {1, 0, 0, 0});
    std::thread host([&] { state.setProgramName("Held", true); });
    while (!held.bHeld.load())
        std::this_thread::sleep_for(1ms);
    currentParams()->outputLevel.setNormalised(0.5f, &edit);
    tick();
    held.release.set_value();
    host.join();
    library.removeListener(&held, {1, 0, 0, 0});
    EXPECT_FALSE(hasPartEdit(0.5f)) << "the tick left the edit for later rather than wait";
    tick();
    EXPECT_TRUE(hasPartEdit(0.5f));
}

TEST_F(LifecycleTest, AProgramChangeFromTheHostThreadRebindsWhileTheGuiPaints)
{
    ASSERT_TRUE(open());
    threePartsWithLastCurrent();
    ASSERT_EQ(editor.getBoundPart(), currentParams());

    std::atomic<bool> bDone{false};
    auto host = onOtherThread([&] {
        // A chunk from the host thread makes part 0 current: the host's call returns once the
        // window shows it, or once its wait ran out on a GUI thread too busy to answer in time.
        plugin->getPatchState().readState(s_threeParts, true);
        bDone = true;
    });
    // The GUI thread keeps painting the whole window meanwhile.
    EXPECT_TRUE(guitest::pumpUntil(
        [&] {
            RedrawWindow(editor.hwnd(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            return bDone.load();
        },
        60s));
    host.get();
    EXPECT_EQ(plugin->getCurrentPartIndex(), 0);
    guitest::pump();
    EXPECT_EQ(editor.getBoundPart(), currentParams());
}

TEST_F(LifecycleTest, ASenderIsNotHeldByAGuiThreadThatDoesNotAnswer)
{
    ASSERT_TRUE(open());
    threePartsWithLastCurrent();
    // The GUI thread handles no message until the sender has gone on.
    auto host = onOtherThread([&] { plugin->getPatchState().readState(s_threeParts, true); });
    ASSERT_EQ(host.wait_for(60s), std::future_status::ready);
    host.get();
    // The rebind comes when the GUI thread gets to it.
    guitest::pump();
    EXPECT_EQ(editor.getBoundPart(), currentParams());
}

// The host opens the editor while another of its threads holds the patch state (a program change,
// a chunk): the open does not wait for that thread, and the window shows the patch once it is done.
TEST_F(LifecycleTest, OpeningWhileAHostThreadHoldsThePatchStateDoesNotWaitForIt)
{
    // The init patch is current: its name is the patch state's to give.
    const std::string name = plugin->getPatchState().getInitPatch().getName();
    std::mutex m;
    std::condition_variable cv;
    bool bHeld = false;
    bool bOpened = false;
    bool bOpenedWhileHeld = false;
    auto hostThread = onOtherThread([&] {
        plugin->getPatchState().changePartsInTurn([&] {
            std::unique_lock<std::mutex> lock(m);
            bHeld = true;
            cv.notify_all();
            // Bounded, so that a test that fails does not hang.
            bOpenedWhileHeld = cv.wait_for(lock, 10s, [&] { return bOpened; });
        });
    });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return bHeld; });
    }
    const bool bMade =
        editor.createEx(0, nullptr, "Solvane FM", WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, host.hwnd(), 0);
    {
        std::lock_guard<std::mutex> lock(m);
        bOpened = true;
        cv.notify_all();
    }
    hostThread.get();
    ASSERT_TRUE(bMade);
    EXPECT_TRUE(bOpenedWhileHeld);
    EXPECT_TRUE(guitest::pumpUntil([&] { return editor.patchSelector.getWindowText() == name; }, 10s))
        << editor.patchSelector.getWindowText();
}

// The messages posted to this thread's windows that are waiting now, taken out of the queue and
// handled: how many went to each window, by message.
std::map<std::pair<HWND, UINT>, int> handlePostedMessages()
{
    std::map<std::pair<HWND, UINT>, int> counts;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE)) {
        ++counts[{msg.hwnd, msg.message}];
        DispatchMessageA(&msg);
    }
    return counts;
}

// Eight host parameters with sliders in the open editor, and the part's algorithm.
struct AutomatedParams
{
    std::vector<int> sliders;
    int algorithm = -1;
};

AutomatedParams automatedParams(const Synth::SynthParams& params, const Synth::PartParams& part)
{
    AutomatedParams a;
    for (int i = 0; i < params.getHostParamCount() && (a.sliders.size() < 8 || a.algorithm < 0); ++i) {
        const ParameterBase* p = params.getHostParam(i);
        if (p == &part.algorithm)
            a.algorithm = i;
        const auto* pSlider =
            p != nullptr ? dynamic_cast<const ParamCtrlSlider*>(p->getUIListener()) : nullptr;
        if (pSlider != nullptr && pSlider->hwnd() != nullptr && !p->isDiscrete() && a.sliders.size() < 8 &&
            i % 5 == 0)
            a.sliders.push_back(i);
    }
    return a;
}

// The slider shows its parameter's current value: an update read now changes nothing it shows
// (a slider shows its value in its own steps).
bool showsCurrentValue(const ParameterBase& param)
{
    auto* pSlider = dynamic_cast<ParamCtrlSlider*>(const_cast<ParameterBase&>(param).getUIListener());
    const float shown = pSlider->getNormValue();
    pSlider->update({UpdateContext::Type::ValueChange, false});
    return pSlider->getNormValue() == shown;
}

// Every automated slider shows its parameter's current value, and the operator grid and the
// diagram show the part's algorithm.
bool showsTheLastValues(const editortest::TestEditor& editor, const Synth::SynthParams& params,
                        const AutomatedParams& automated, const Synth::PartParams& part)
{
    for (int index : automated.sliders)
        if (!showsCurrentValue(*params.getHostParam(index)))
            return false;
    const int algorithm = part.algorithm.getAlgorithm().algorithm;
    return editor.operatorTabs.shownAlgorithm().algorithm == algorithm &&
           editor.algorithmDiagram.shownAlgorithm().algorithm == algorithm;
}

// A host's audio thread: a block's changes of the eight parameters and five of the algorithm.
void automateBlock(AEffect* pEffect, const AutomatedParams& a, int block)
{
    for (std::size_t k = 0; k < a.sliders.size(); ++k)
        pEffect->setParameter(pEffect, a.sliders[k],
                              static_cast<float>((block * 7 + k * 100) % 1000) / 999.0f);
    for (int n = 0; n < 5; ++n)
        pEffect->setParameter(pEffect, a.algorithm, static_cast<float>((block * 5 + n) % 32) / 31.0f);
}

TEST_F(LifecycleTest, HostAutomationOnAnotherThreadReachesEachWindowAsOneMessageWithTheLastValue)
{
    ASSERT_TRUE(open());
    guitest::pump();
    const Synth::SynthParams& params = plugin->getParams();
    Synth::PartParams* pPart = currentParams();
    const AutomatedParams automated = automatedParams(params, *pPart);
    ASSERT_EQ(automated.sliders.size(), 8u);
    ASSERT_GE(automated.algorithm, 0);

    // As a host's audio thread does for 3 s of blocks of 64 frames, and more than a queue holds.
    AEffect* pEffect = plugin->getAeffect();
    std::thread([&] {
        for (int block = 0; block < 2250; ++block)
            automateBlock(pEffect, automated, block);
    }).join();
    const std::map<std::pair<HWND, UINT>, int> counts = handlePostedMessages();
    for (const auto& [to, count] : counts)
        EXPECT_EQ(count, 1) << "message " << std::hex << to.second << " to one window";
    EXPECT_LE(counts.size(), 40u);

    // The messages read the values when they were handled: the last. A round that spent its
    // budget leaves the rest of its windows to the next tick, so the check waits for the ticks.
    EXPECT_TRUE(guitest::pumpUntil([&] { return showsTheLastValues(editor, params, automated, *pPart); }));
}

// While the host goes on automating, the windows take what gathered at their ticks: a window gets
// a posted message when it was quiet, not one for each change it handled, so the GUI thread's queue
// empties between ticks and the host's own timers and messages get their turn.
TEST_F(LifecycleTest, WhileAHostKeepsAutomatingItsChangesReachEachWindowAtItsTicks)
{
    ASSERT_TRUE(open());
    guitest::pump();
    const Synth::SynthParams& params = plugin->getParams();
    Synth::PartParams* pPart = currentParams();
    const AutomatedParams automated = automatedParams(params, *pPart);
    ASSERT_EQ(automated.sliders.size(), 8u);

    AEffect* pEffect = plugin->getAeffect();
    std::atomic<bool> bStop{false};
    std::thread host([&] {
        for (int block = 0; !bStop.load(); ++block) {
            automateBlock(pEffect, automated, block);
            std::this_thread::sleep_for(1ms);
        }
    });
    std::map<std::pair<HWND, UINT>, int> posted;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        MSG msg;
        while (std::chrono::steady_clock::now() < end && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message >= WM_APP && msg.message <= 0xBFFF)
                ++posted[{msg.hwnd, msg.message}];
            DispatchMessageA(&msg);
        }
    }
    bStop = true;
    host.join();
    // Once at the start; again only when a window found a tick without changes (a host thread
    // the scheduler kept waiting).
    int most = 0;
    for (const auto& [to, count] : posted)
        most = std::max(most, count);
    EXPECT_LE(most, 8) << "posted messages to one window in 1.5 s of automation";
    EXPECT_FALSE(posted.empty());

    // The last values within a few ticks.
    EXPECT_TRUE(guitest::pumpUntil([&] { return showsTheLastValues(editor, params, automated, *pPart); }));
}

TEST_F(LifecycleTest, APartRemovedWhileTheWindowIsClosedIsNeverTouchedAgain)
{
    ASSERT_TRUE(open());
    threePartsWithLastCurrent();
    Synth::PartParams* pShown = editor.getBoundPart();
    ASSERT_EQ(pShown, currentParams());

    editor.destroyWindow();
    EXPECT_EQ(editor.getBoundPart(), nullptr) << "no binding survives the window";
    EXPECT_EQ(editor.reverbSendSlider.getParam(), nullptr);
    // The host loads a chunk of one part while the editor is closed: the shown part goes.
    plugin->getPatchState().readState(s_onePart, false);
    ASSERT_EQ(plugin->getPartCount(), 1);

    ASSERT_TRUE(open());
    EXPECT_EQ(editor.getBoundPart(), currentParams());
    EXPECT_NE(editor.reverbSendSlider.getParam(), nullptr);
}

TEST_F(LifecycleTest, TwoWindowsShareOneWheelHookAndHaveTheirOwnTimers)
{
    const int before = Editor::EditorWindow::wheelHookUsers();
    ASSERT_TRUE(open());
    SynthPlugin* other = makePlugin();
    {
        editortest::TestEditor second(other);
        ASSERT_TRUE(open(second));
        EXPECT_EQ(Editor::EditorWindow::wheelHookUsers(), before + 2);
        plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        other->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        EXPECT_NE(editor.timerId, second.timerId);
        EXPECT_NE(editor.timerId, 0u);
        editor.destroyWindow();
        EXPECT_EQ(Editor::EditorWindow::wheelHookUsers(), before + 1)
            << "the hook stays for the second window";
        second.destroyWindow();
        EXPECT_EQ(Editor::EditorWindow::wheelHookUsers(), before);
    }
    other->dispatcher(effClose, 0, 0, nullptr, 0.0f);
}

TEST_F(LifecycleTest, TheWheelActsOnTheControlUnderThePointerUnlessTheMouseIsCaptured)
{
    ASSERT_TRUE(open());
    HWND slider = editor.reverbTimeSlider.hwnd();
    RECT r;
    GetWindowRect(slider, &r);
    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    HWND under = WindowFromPoint(centre);
    ASSERT_TRUE(under == slider || IsChild(slider, under));
    ParameterBase& time = plugin->getReverb().params().time;
    const float before = time.getNormValue();
    const auto turn = [&] {
        // The wheel message goes to the window with the focus, here the editor itself.
        SetFocus(editor.hwnd());
        PostMessageA(editor.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                     MAKELPARAM(centre.x, centre.y));
        guitest::pump();
    };

    SetCapture(editor.hwnd());
    turn();
    ReleaseCapture();
    EXPECT_EQ(time.getNormValue(), before) << "a captured mouse keeps its wheel";

    turn();
    EXPECT_NE(time.getNormValue(), before);
}

namespace {

// Answers the editor's dialogs from a script and records what they were asked.
class ScriptedDialogs : public ui::DialogService
{
public:
    struct Asked
    {
        std::vector<ui::FileFilter> filters;
        std::wstring extension;
        std::filesystem::path folder;
        std::wstring fileName;
    };
    std::filesystem::path answer;
    int buttonAnswer = IDOK;
    std::vector<Asked> asked;
    std::vector<std::pair<std::string, UINT>> messages;
    std::vector<std::string> captions;

    std::filesystem::path openFile(HWND, const std::vector<ui::FileFilter>& filters,
                                   const std::filesystem::path& folder, const std::wstring& fileName) override
    {
        asked.push_back({filters, {}, folder, fileName});
        return answer;
    }
    std::filesystem::path saveFile(HWND, const std::vector<ui::FileFilter>& filters,
                                   const std::wstring& extension, const std::filesystem::path& folder,
                                   const std::wstring& fileName) override
    {
        asked.push_back({filters, extension, folder, fileName});
        return answer;
    }
    std::filesystem::path pickFolder(HWND, const std::filesystem::path&) override { return {}; }
    int messageBox(HWND, const std::string& text, const char* caption, UINT type) override
    {
        messages.emplace_back(text, type);
        captions.emplace_back(caption != nullptr ? caption : "");
        return buttonAnswer;
    }
};

class CommandsTest : public LifecycleTest
{
protected:
    CommandsTest() { ui::DialogService::install(&dialogs); }
    ~CommandsTest() override { ui::DialogService::install(nullptr); }

    void command(int id) { editor.sendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::filesystem::path writeFile(const char* name, const std::string& text)
    {
        const std::filesystem::path path = folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    POINT clientOrigin()
    {
        POINT p{0, 0};
        ClientToScreen(editor.hwnd(), &p);
        return p;
    }

    ScriptedDialogs dialogs;
};

using FilterTexts = std::vector<std::pair<std::wstring, std::wstring>>;

FilterTexts textsOf(const std::vector<ui::FileFilter>& filters)
{
    FilterTexts texts;
    for (const ui::FileFilter& f : filters)
        texts.emplace_back(f.name, f.patterns);
    return texts;
}

}  // namespace

TEST_F(CommandsTest, TheOpenDialogOffersEveryTypeAndShowsWhyAFileWasRefused)
{
    ASSERT_TRUE(open());
    Patch::PatchStateManager& state = plugin->getPatchState();
    const std::filesystem::path start = folder / "start";
    state.setBrowseFolder(start);

    // Cancelled: nothing shown, the browse folder stays.
    editor.openFileDialog();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].folder, start);
    EXPECT_EQ(textsOf(dialogs.asked[0].filters), (FilterTexts{{L"Any", L"*.svp;*.svpb;*.syx"},
                                                              {L"Solvane FM Patches", L"*.svp"},
                                                              {L"Solvane FM Patch banks", L"*.svpb"},
                                                              {L"System Exclusive files", L"*.syx"}}));
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_EQ(state.getBrowseFolder(), start);

    dialogs.answer = writeFile("broken.svp", "not a patch at all");
    editor.openFileDialog();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              std::make_pair(std::string("File has incompatible format or is corrupted."),
                             static_cast<UINT>(MB_OK)));
    EXPECT_EQ(dialogs.captions[0], "Solvane FM");
    EXPECT_EQ(state.getBrowseFolder(), folder);

    dialogs.answer = writeFile("solo.svp", s_onePart);
    editor.openFileDialog();
    EXPECT_EQ(dialogs.messages.size(), 1u) << "a good file opens without a word";
    editor.openFileDialog();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].first, "That file's already loaded.");
}

TEST_F(CommandsTest, TheSaveDialogSuggestsAFileNameMadeFromThePatchName)
{
    ASSERT_TRUE(open());
    dialogs.answer = folder / "chosen" / "Pads.svp";
    const std::filesystem::path chosen = editor.saveFileDialog(folder, "..\\Pads/Strings: \"warm\"", L".svp");
    EXPECT_EQ(chosen, dialogs.answer);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].fileName, L".._Pads_Strings_ _warm_.svp");
    EXPECT_EQ(dialogs.asked[0].folder, folder);
    EXPECT_EQ(dialogs.asked[0].extension, L"svp");
    EXPECT_EQ(textsOf(dialogs.asked[0].filters), (FilterTexts{{L"Solvane FM Patches", L"*.svp"}}));
    EXPECT_EQ(plugin->getPatchState().getBrowseFolder(), folder / "chosen");
}

TEST_F(CommandsTest, MessageKindsChooseTheirButtons)
{
    ASSERT_TRUE(open());
    const struct
    {
        int kind;
        UINT type;
    } cases[] = {
        {0, MB_OK},
        {1, MB_ICONWARNING},
        {2, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2},
    };
    for (const auto& c : cases) {
        dialogs.messages.clear();
        EXPECT_EQ(editor.messageBox("text", c.kind), Patch::EditorFileCommands::Ok);
        ASSERT_EQ(dialogs.messages.size(), 1u);
        EXPECT_EQ(dialogs.messages[0].second, c.type) << c.kind;
    }
    dialogs.buttonAnswer = IDCANCEL;
    EXPECT_EQ(editor.messageBox("text", 2), Patch::EditorFileCommands::Cancel);
}

TEST_F(CommandsTest, SettingsAndThePatchManagerOpenOnceAndComeBackCentred)
{
    ASSERT_TRUE(open());
    command(Editor::s_helpId);
    HWND settings = editor.settingsDialog.hwnd();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(IsWindowVisible(settings));
    RECT r;
    GetWindowRect(settings, &r);
    EXPECT_EQ(r.top, clientOrigin().y + 90);
    ShowWindow(settings, SW_HIDE);
    command(Editor::s_helpId);
    EXPECT_EQ(editor.settingsDialog.hwnd(), settings) << "the second time shows the same dialog";
    EXPECT_TRUE(IsWindowVisible(settings));

    editor.openPatchManager();
    HWND manager = editor.patchManager.hwnd();
    ASSERT_NE(manager, nullptr);
    SetWindowPos(manager, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    editor.openPatchManager();
    EXPECT_EQ(editor.patchManager.hwnd(), manager);
    GetWindowRect(manager, &r);
    const RECT client = editor.getClientRect();
    EXPECT_EQ(r.left, clientOrigin().x + (client.right - (r.right - r.left)) / 2);
    EXPECT_EQ(r.top, clientOrigin().y + (client.bottom - (r.bottom - r.top)) / 2);
    EXPECT_TRUE(IsWindowVisible(manager));

    // They go with the window and come back with the next.
    editor.destroyWindow();
    EXPECT_EQ(editor.settingsDialog.hwnd(), nullptr);
    EXPECT_EQ(editor.patchManager.hwnd(), nullptr);
}

TEST_F(CommandsTest, SaveOpensItsMenuWithRowsEnabledByWhatThereIsToSave)
{
    ASSERT_TRUE(open());
    command(Editor::s_saveId);
    ASSERT_TRUE(editor.savePopup.isOpen());
    Controls::ListModel* pModel = editor.getModel(reinterpret_cast<std::uintptr_t>(&editor.savePopup));
    ASSERT_NE(pModel, nullptr);
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(&editor.savePopup);
    EXPECT_EQ(pModel->itemCount(key, true), 3);
    EXPECT_EQ(pModel->item(key, 1)->isEnabled(), plugin->getPatchState().currentPatchNeedsSave());
    EXPECT_TRUE(pModel->item(key, 2)->isEnabled());
    EXPECT_EQ(editor.getModel(key + 1), nullptr);
}

TEST_F(CommandsTest, ARightClickOnResetRevertsTheCurrentPartOnly)
{
    ASSERT_TRUE(open());
    // A patch whose text holds every value, so that a revert has each one to go back to.
    plugin->getPatchState().readState(s_threeParts, false);
    std::ostringstream whole;
    plugin->getPatchState().writeState(whole);
    plugin->getPatchState().readState(whole.str(), false);
    const ParamChangeContext edit = ParamChangeContext::editorEdit(ParamChangeContext::Gesture::Single);
    auto level = [&](int part) -> auto&
    {
        return plugin->getPart(part)->getParams().outputLevel;
    };
    const float stored = level(0).getNormValue();
    level(0).setNormalised(stored * 0.5f, &edit);
    level(1).setNormalised(stored * 0.5f, &edit);
    plugin->getPartSlots().selectFromEditor(1);

    // The command reads the buttons as they are while it is handled.
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_RBUTTON] = 0x80;
    SetKeyboardState(keys);
    command(Editor::s_resetId);
    keys[VK_RBUTTON] = 0;
    SetKeyboardState(keys);
    EXPECT_FLOAT_EQ(level(1).getNormValue(), stored);
    EXPECT_FLOAT_EQ(level(0).getNormValue(), stored * 0.5f) << "another part keeps its edit";

    command(Editor::s_resetId);
    EXPECT_FLOAT_EQ(level(0).getNormValue(), stored) << "a left click reverts the whole patch";
}

TEST_F(CommandsTest, AMessageAskedForOnAnotherThreadIsShownByTheWindowsThread)
{
    ASSERT_TRUE(open());
    int plain = 0;
    int question = 0;
    std::thread([&] {
        plain = editor.messageBox("Bank is locked", 1);
        question = editor.messageBox("Overwrite?", 2);
    }).join();
    // Not held: a question it cannot ask there is answered no.
    EXPECT_EQ(plain, Patch::EditorFileCommands::Ok);
    EXPECT_EQ(question, Patch::EditorFileCommands::Cancel);
    EXPECT_TRUE(dialogs.messages.empty());

    guitest::pump();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0],
              std::make_pair(std::string("Bank is locked"), static_cast<UINT>(MB_ICONWARNING)));
}
