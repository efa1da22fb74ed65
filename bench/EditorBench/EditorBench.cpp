// What the editor costs, under Wine on the test display: the time to open it in a host's frame
// (the window with every control, painted once), one tick of its meter timer, a full repaint at
// scale 1, and the engine's render time on an audio thread with the editor open beside closed
// (the editor adds only its feeds to the audio thread), and the host's own GUI thread while the host
// automates parameters as a DAW does (on its audio thread, on a thread of its own, on its GUI
// thread as a bridge does): the ticks of the frame's 50 ms timer, how long messages the host posts
// to its frame wait, the longest single message of the editor and how soon after the automation
// stops the editor shows the last values; and the operator grid re-laid for a new algorithm and
// painted; the current part changed by the user and by the host; program changes between patches
// of different part counts (the part list's rows come and go) and random parameters set on the
// GUI thread, both also beside 8 busy threads. Times are medians of several runs; the render
// figures the best of several repeats. A benchmark, never a test: it reports, it does not judge.
#include "ParameterControls/ParamCtrlSlider.h"
#include "Parameters/GuiServices.h"
#include "Parameters/ParamChangeContext.h"
#include "common/PartCountBank.h"
#include "controls/values/ValueRange.h"
#include "editor/logic/partlist/PartRowLayout.h"
#include "editor/main/PluginEditor.h"
#include "editor/partlist/PartListPanel.h"
#include "plugin/SynthPlugin.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"
#include "synth/params/SynthParams.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr float s_sampleRate = 48000.0f;
constexpr int s_blockSize = 256;
constexpr int s_notes = 16;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetCurrentProcessLevel:
        return kVstProcessLevelUser;
    case audioMasterSizeWindow:
        return 1;
    default:
        return 0;
    }
}

// What the host's frame sees of its own messages while the editor runs beside it.
constexpr UINT s_probeMessage = WM_APP + 0x300;
constexpr UINT_PTR s_frameTimer = 0x5150;
std::atomic<int> s_frameTicks{0};
std::vector<double> s_probeWaits;  // milliseconds, on the GUI thread

double nowMilliseconds()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

LRESULT CALLBACK frameProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == s_frameTimer) {
        ++s_frameTicks;
        return 0;
    }
    if (msg == s_probeMessage) {
        double sent = 0.0;
        static_assert(sizeof(double) == sizeof(LPARAM));
        std::memcpy(&sent, &lParam, sizeof sent);
        s_probeWaits.push_back(nowMilliseconds() - sent);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// The editor with its timer step in reach.
class BenchEditor : public Editor::PluginEditor
{
public:
    using PluginEditor::PluginEditor;
    void tick() { sendMessage(WM_TIMER, meterTimerId()); }
    Editor::OperatorGrid& grid() { return operatorGrid(); }
    Editor::PartListPanel& parts() { return partList(); }
    bool hasTimer() const { return isMeterTimerRunning(); }
};

std::unique_ptr<EditorObject> makeBenchEditor(SynthPlugin& plugin)
{
    return std::make_unique<BenchEditor>(&plugin);
}

void pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

double millisecondsOf(const std::function<void()>& step)
{
    const Clock::time_point start = Clock::now();
    step();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

class Bench
{
public:
    Bench()
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "solvane-editor-bench";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // Programs 1 to 3 with one, two and three parts, for the part-count changes.
        testbank::writePartCountBank(folder / "Bench.svpb", "Bench");
        SynthPlugin::setProcessHooks({nullptr, nullptr, &makeBenchEditor});
        _pPlugin = new SynthPlugin(&hostCallback, folder);
        SynthPlugin::setProcessHooks({});
        _pEffect = _pPlugin->getAeffect();
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, nullptr, s_sampleRate);
        dispatch(effSetBlockSize, s_blockSize);
        dispatch(effMainsChanged, 1);
        dispatch(effStartProcess);
        holdNotes();

        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SolvaneBenchFrame";
        RegisterClassA(&wc);
        _frame = CreateWindowExA(0, wc.lpszClassName, "editor bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                 0, 0, 1300, 800, nullptr, nullptr, wc.hInstance, nullptr);
        ShowWindow(_frame, SW_SHOW);
        pump();
    }
    ~Bench()
    {
        close();
        dispatch(effStopProcess);
        dispatch(effMainsChanged, 0);
        dispatch(effClose);
        DestroyWindow(_frame);
    }

    bool open() { return dispatch(effEditOpen, 0, _frame) != 0; }
    void close() { dispatch(effEditClose); }
    BenchEditor& editor() { return static_cast<BenchEditor&>(_pPlugin->getEditorObject()); }
    void renderBlock(int frames = s_blockSize)
    {
        float* outs[2] = {_left.data(), _right.data()};
        _pEffect->processReplacing(_pEffect, nullptr, outs, frames);
    }
    void setParameter(int index, float value) { _pEffect->setParameter(_pEffect, index, value); }
    void setProgram(int program) { dispatch(effSetProgram, program); }
    int programCount() const { return _pEffect->numPrograms; }
    SynthPlugin& plugin() { return *_pPlugin; }
    HWND frame() const { return _frame; }

private:
    VstIntPtr dispatch(VstInt32 opcode, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return _pEffect->dispatcher(_pEffect, opcode, 0, value, ptr, opt);
    }
    void holdNotes()
    {
        std::vector<VstMidiEvent> notes(s_notes);
        std::vector<char> block(sizeof(VstEvents) + s_notes * sizeof(VstEvent*));
        auto* pEvents = reinterpret_cast<VstEvents*>(block.data());
        pEvents->numEvents = s_notes;
        for (int i = 0; i < s_notes; ++i) {
            VstMidiEvent& e = notes[static_cast<std::size_t>(i)];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.midiData[0] = static_cast<char>(0x90);
            e.midiData[1] = static_cast<char>(36 + 3 * i);
            e.midiData[2] = 100;
            pEvents->events[i] = reinterpret_cast<VstEvent*>(&e);
        }
        dispatch(effProcessEvents, 0, pEvents);
        renderBlock();
    }

    SynthPlugin* _pPlugin = nullptr;
    AEffect* _pEffect = nullptr;
    HWND _frame = nullptr;
    std::vector<float> _left = std::vector<float>(s_blockSize);
    std::vector<float> _right = std::vector<float>(s_blockSize);
};

// The best time per block of renders of `blocks` blocks on a thread of their own, with a pause
// after each, while this thread handles the editor's messages.
double renderMicrosecondsPerBlock(Bench& bench, int repeats, int blocks)
{
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < repeats; ++r) {
        std::atomic<bool> bDone{false};
        double took = 0.0;
        std::thread audio([&] {
            double total = 0.0;
            for (int b = 0; b < blocks; ++b) {
                total += millisecondsOf([&] { bench.renderBlock(); });
                // Leaves the GUI thread its share of the processor, as a host's audio thread does.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            took = total;
            bDone.store(true);
        });
        while (!bDone.load()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
            pump();
        }
        audio.join();
        best = std::min(best, took * 1000.0 / blocks);
    }
    return best;
}

// What a host does while the editor is open: on its audio thread after each block of 64 frames at
// 48 kHz in real time, on another thread of its own every hostPeriod, and on its GUI thread between
// the messages it handles (a bridge that calls the plug-in there). Each returns whether it changed
// something.
struct Load
{
    std::function<bool(long block)> audioBlock;
    std::function<bool()> hostStep;
    std::chrono::milliseconds hostPeriod{30};
    std::function<bool()> guiStep;
};

// The longest single message of the editor's windows among those dispatched through it (the
// host's frame's own are not the editor's), with its kind, wParam and window class.
struct LongestMessage
{
    HWND frame;
    double ms = 0.0;
    std::string what;

    // Dispatches msg; answers how long it took.
    double dispatch(const MSG& msg)
    {
        const double took = millisecondsOf([&] { DispatchMessageA(&msg); });
        if (msg.hwnd != frame && msg.hwnd != nullptr && took > ms) {
            ms = took;
            char name[64] = {};
            if (!IsWindow(msg.hwnd) || GetClassNameA(msg.hwnd, name, sizeof name) == 0)
                std::snprintf(name, sizeof name, "a window gone since");
            char id[64];
            std::snprintf(id, sizeof id, "message 0x%04X, wParam 0x%llX, to ", msg.message,
                          static_cast<unsigned long long>(msg.wParam));
            what = std::string(id) + name;
        }
        return took;
    }
};

// One automation run: the load for `seconds`, while a further host thread posts a probe to the frame
// every 20 ms and this thread handles messages as a host's GUI thread does, its frame running a
// 50 ms timer. After `seconds` the load stops and the run waits until the editor shows the last
// values (`shown`, asked between messages).
struct AutomationFigures
{
    double ticksPerSecond = 0.0;
    double probeWaitMedian = 0.0;
    double probeWaitMax = 0.0;
    double longestDispatch = 0.0;    // ms: the longest single message of the editor's windows
    std::string longestWhat;         // that message and the class of its window
    double guiStepsPerSecond = 0.0;  // the load's steps on the GUI thread
    double shownAfter = -1.0;        // milliseconds after the last change; -1: not within 10 s
};

AutomationFigures automate(Bench& bench, const Load& load, double seconds, const std::function<bool()>& shown)
{
    constexpr int frames = 64;
    const auto blockPeriod = std::chrono::duration<double>(frames / static_cast<double>(s_sampleRate));
    s_frameTicks = 0;
    s_probeWaits.clear();
    SetTimer(bench.frame(), s_frameTimer, 50, nullptr);
    std::atomic<bool> bStop{false};
    std::atomic<double> lastChange{0.0};
    std::thread audio([&] {
        const Clock::time_point start = Clock::now();
        for (long b = 0; !bStop.load(); ++b) {
            std::this_thread::sleep_until(start +
                                          std::chrono::duration_cast<Clock::duration>(blockPeriod * b));
            bench.renderBlock(frames);
            if (load.audioBlock && load.audioBlock(b))
                lastChange.store(nowMilliseconds());
        }
    });
    std::thread hostThread([&] {
        if (!load.hostStep)
            return;
        const Clock::time_point start = Clock::now();
        for (long k = 1; !bStop.load(); ++k) {
            if (load.hostStep())
                lastChange.store(nowMilliseconds());
            std::this_thread::sleep_until(start + load.hostPeriod * k);
        }
    });
    std::thread prober([&] {
        while (!bStop.load()) {
            const double sent = nowMilliseconds();
            LPARAM l = 0;
            std::memcpy(&l, &sent, sizeof l);
            PostMessageA(bench.frame(), s_probeMessage, 0, l);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    LongestMessage longest{bench.frame(), 0.0, {}};
    const auto dispatchTimed = [&](const MSG& msg) { longest.dispatch(msg); };
    long guiSteps = 0;
    const Clock::time_point start = Clock::now();
    const auto handle = [&] {
        // A bridge on the GUI thread calls in between its messages, without waiting.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, load.guiStep ? 0 : 5, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            dispatchTimed(msg);
        }
        // A millisecond of the bridge's calls, then its messages again.
        for (const double until = nowMilliseconds() + 1.0; load.guiStep && nowMilliseconds() < until;)
            if (load.guiStep()) {
                ++guiSteps;
                lastChange.store(nowMilliseconds());
            }
    };
    while (Clock::now() - start < std::chrono::duration<double>(seconds))
        handle();
    const int ticks = s_frameTicks.load();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    bStop = true;
    audio.join();
    hostThread.join();
    prober.join();
    AutomationFigures f;
    f.ticksPerSecond = ticks / took;
    f.guiStepsPerSecond = guiSteps / took;
    f.probeWaitMedian = median(s_probeWaits);
    const double last = lastChange.load();
    const double stopped = last > 0.0 ? last : nowMilliseconds();
    // The probes the host posted before it stopped may still wait: they count.
    while (nowMilliseconds() - stopped < 10000.0) {
        MSG msg;
        bool bIdle = true;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            bIdle = false;
            TranslateMessage(&msg);
            dispatchTimed(msg);
        }
        if (bIdle && shown()) {
            f.shownAfter = nowMilliseconds() - stopped;
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
    f.probeWaitMax = s_probeWaits.empty() ? 0.0 : *std::max_element(s_probeWaits.begin(), s_probeWaits.end());
    f.longestDispatch = longest.ms;
    f.longestWhat = longest.what;
    KillTimer(bench.frame(), s_frameTimer);
    return f;
}

// The load of `indexes` set `perBlock` times a block on the audio thread (a fraction carried from
// block to block), each to valueOf(its place, the change's number).
Load audioLoad(std::vector<int> indexes, double perBlock,
               std::function<float(int param, long change)> valueOf, Bench& bench)
{
    auto state = std::make_shared<std::pair<double, long>>(0.0, 0);  // due, changes
    return {[&bench, indexes = std::move(indexes), perBlock, valueOf = std::move(valueOf), state](long) {
                bool bChanged = false;
                for (state->first += perBlock; state->first >= 1.0; state->first -= 1.0, ++state->second)
                    for (std::size_t i = 0; i < indexes.size(); ++i) {
                        bench.setParameter(indexes[i], valueOf(static_cast<int>(i), state->second));
                        bChanged = true;
                    }
                return bChanged;
            },
            {},
            std::chrono::milliseconds(30),
            {}};
}

void printAutomation(const char* what, const AutomationFigures& f)
{
    std::printf(
        "%s: host frame timer %.1f ticks/s (of 20), host posts wait %.1f ms median, %.1f ms at most, "
        "longest editor message %.1f ms (%s), last values shown %.0f ms after the automation stopped%s\n",
        what, f.ticksPerSecond, f.probeWaitMedian, f.probeWaitMax, f.longestDispatch, f.longestWhat.c_str(),
        f.shownAfter, f.shownAfter < 0.0 ? " (not within 10 s)" : "");
}

// A parameter's control shows its value and its text (and nothing is left to paint of it). A
// slider holds whole steps: it shows the value when it stands on the step nearest to it.
bool showsValue(const ParameterBase& param)
{
    auto* pSlider = dynamic_cast<ParamCtrlSlider*>(const_cast<ParameterBase&>(param).getUIListener());
    if (pSlider == nullptr || pSlider->hwnd() == nullptr || !IsWindowVisible(pSlider->hwnd()))
        return true;
    const Controls::Slider& slider = pSlider->slider();
    std::string text;
    pSlider->getValueText(text);
    return slider.getValue() ==
               Controls::valueFromNorm(param.getNormValue(), slider.minimum(), slider.maximum()) &&
           !GetUpdateRect(pSlider->hwnd(), nullptr, FALSE) && text == pSlider->paintedText();
}

// Every slider of the editor shows its parameter.
bool everySliderShows(const Synth::SynthParams& params)
{
    for (int i = 0; i < params.getHostParamCount(); ++i)
        if (const ParameterBase* p = params.getHostParam(i); p != nullptr && !showsValue(*p))
            return false;
    return true;
}

void automationRuns(Bench& bench, double seconds, int stops)
{
    SynthPlugin& plugin = bench.plugin();
    const Synth::SynthParams& params = plugin.getParams();
    // Eight parameters with sliders in the editor, spread over the index space.
    std::vector<int> candidates;
    int algorithmIndex = -1;
    for (int i = 0; i < params.getHostParamCount(); ++i) {
        const ParameterBase* p = params.getHostParam(i);
        if (p == nullptr)
            continue;
        if (algorithmIndex < 0 && std::strcmp(p->getName(), "Algorithm") == 0)
            algorithmIndex = i;
        const auto* pSlider = dynamic_cast<const ParamCtrlSlider*>(p->getUIListener());
        if (pSlider != nullptr && pSlider->hwnd() != nullptr && !p->isDiscrete())
            candidates.push_back(i);
    }
    std::vector<int> eight;
    for (std::size_t k = 0; k < 8 && !candidates.empty(); ++k)
        eight.push_back(candidates[k * candidates.size() / 8]);
    const auto sliderValue = [](int param, long change) {
        return static_cast<float>(std::fmod(0.37 * param + 0.0071 * static_cast<double>(change), 1.0));
    };
    const AutomationFigures sliders = automate(bench, audioLoad(eight, 1.0, sliderValue, bench), seconds,
                                               [&] { return everySliderShows(params); });
    printAutomation("8 parameters set every 64-frame block at 48 kHz", sliders);

    // A DAW's randomise or morph: 8 parameters drawn anew each block, to random values.
    const int hostParams = params.getHostParamCount();
    auto seed = std::make_shared<std::uint32_t>(12345u);
    const auto draw = [seed] {
        *seed = *seed * 1664525u + 1013904223u;
        return *seed >> 8;
    };
    Load randomLoad;
    randomLoad.audioBlock = [&bench, hostParams, draw](long) {
        for (int k = 0; k < 8; ++k) {
            const auto index = static_cast<int>(draw() % static_cast<std::uint32_t>(hostParams));
            bench.setParameter(index, static_cast<float>(draw() % 10000) / 9999.0f);
        }
        return true;
    };
    printAutomation("8 random parameters set every 64-frame block",
                    automate(bench, randomLoad, seconds, [&] { return everySliderShows(params); }));

    // A program change every 30 ms from a host thread of its own, between the init patch and the
    // bank's one-part patch (the part count changes only when the init patch has more).
    Load programLoad;
    auto program = std::make_shared<int>(0);
    programLoad.hostStep = [&bench, program] {
        *program = 1 - *program;
        bench.setProgram(*program);
        return true;
    };
    bench.setProgram(0);
    const std::string sameParts = "a program change every 30 ms from a host thread (patches of " +
                                  std::to_string(bench.plugin().getPartCount()) + " and 1 parts)";
    printAutomation(sameParts.c_str(),
                    automate(bench, programLoad, seconds, [&] { return everySliderShows(params); }));

    if (algorithmIndex < 0) {
        std::printf("no \"Part Algorithm\" parameter found\n");
        return;
    }
    Synth::PartParams* pPart = params.getCurrentPartParams();
    const auto algorithmValue = [](int, long change) { return static_cast<float>((change * 7 % 32) / 31.0); };
    const auto algorithmShown = [&] {
        Editor::OperatorGrid& grid = bench.editor().grid();
        if (grid.shownAlgorithm().algorithm != pPart->algorithm.getAlgorithm().algorithm ||
            GetUpdateRect(grid.hwnd(), nullptr, FALSE))
            return false;
        for (int op = 0; op < Editor::s_gridOperatorCount; ++op)
            if (GetUpdateRect(grid.window(op).hwnd(), nullptr, FALSE))
                return false;
        return true;
    };
    const double perBlock = 4000.0 * 64.0 / s_sampleRate;
    const AutomationFigures algorithm = automate(
        bench, audioLoad({algorithmIndex}, perBlock, algorithmValue, bench), seconds, algorithmShown);
    printAutomation("\"Part Algorithm\" set 4,000 times a second", algorithm);

    // A bridge that calls setParameter on the plug-in's GUI thread, as fast as it can.
    Load bridgeLoad;
    auto bridgeChanges = std::make_shared<long>(0);
    bridgeLoad.guiStep = [&bench, algorithmIndex, algorithmValue, bridgeChanges] {
        bench.setParameter(algorithmIndex, algorithmValue(0, (*bridgeChanges)++));
        return true;
    };
    const AutomationFigures bridge = automate(bench, bridgeLoad, seconds, algorithmShown);
    printAutomation("\"Part Algorithm\" set on the GUI thread as fast as it goes", bridge);
    std::printf("  (%.0f changes a second on the GUI thread)\n", bridge.guiStepsPerSecond);
    if (stops <= 0)
        return;
    // The time to the last algorithm depends on what the editor is doing when the host stops: runs
    // of lengths that do not divide each other's land the stops at every phase of the pacing.
    std::vector<double> shown;
    for (int k = 0; k < stops; ++k) {
        const AutomationFigures f =
            automate(bench, audioLoad({algorithmIndex}, perBlock, algorithmValue, bench), 0.6 + 0.0637 * k,
                     algorithmShown);
        shown.push_back(f.shownAfter < 0.0 ? 10000.0 : f.shownAfter);
    }
    std::sort(shown.begin(), shown.end());
    std::printf("\"Part Algorithm\" stopped %d times: last algorithm shown %.0f ms median, %.0f ms at most (",
                stops, median(shown), shown.back());
    for (std::size_t i = 0; i < shown.size(); ++i)
        std::printf("%s%.0f", i == 0 ? "" : " ", shown[i]);
    std::printf(" ms)\n");
}

// Threads that keep every core busy while they live, as a host's other work does.
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i)
            _threads.emplace_back([this] {
                std::uint64_t spin = 0;
                while (!_bStop.load(std::memory_order_relaxed))
                    spin = spin * 6364136223846793005u + 1u;
                _sink.fetch_add(spin, std::memory_order_relaxed);
            });
    }
    ~BusyLoops()
    {
        _bStop = true;
        for (std::thread& t : _threads)
            t.join();
    }

private:
    std::atomic<bool> _bStop{false};
    std::atomic<std::uint64_t> _sink{0};
    std::vector<std::thread> _threads;
};

// The part list shows the engine's parts: a row for each with the placeholder after them, nothing
// left to paint.
bool partListShows(Bench& bench)
{
    Editor::PartListPanel& list = bench.editor().parts();
    const int parts = bench.plugin().getPartCount();
    if (list.rowCount() != Editor::partListRowCount(parts))
        return false;
    for (int i = 0; i < list.rowCount(); ++i) {
        const Editor::PartRow* pRow = list.rowAt(i);
        if (pRow == nullptr ||
            pRow->part() != (i < parts ? &bench.plugin().getPart(i)->getParams() : nullptr) ||
            GetUpdateRect(pRow->hwnd(), nullptr, FALSE))
            return false;
    }
    return true;
}

// Program changes among patches of three, one and two parts every `period` from a host thread, and
// random parameters set on the GUI thread, each idle and beside 8 busy threads.
void partCountRuns(Bench& bench, double seconds)
{
    const Synth::SynthParams& params = bench.plugin().getParams();
    for (int parts = 3; parts >= 1; --parts) {
        bench.setProgram(parts);
        pump();
        if (bench.plugin().getPartCount() != parts) {
            std::printf("program %d has %d parts, not %d: no part-count runs\n", parts,
                        bench.plugin().getPartCount(), parts);
            return;
        }
    }
    for (const int busy : {0, 8}) {
        std::unique_ptr<BusyLoops> loops = busy > 0 ? std::make_unique<BusyLoops>(busy) : nullptr;
        const char* beside = busy > 0 ? ", beside 8 busy threads" : "";
        for (const int periodMs : {30, 10, 100}) {
            Load load;
            load.hostPeriod = std::chrono::milliseconds(periodMs);
            auto step = std::make_shared<int>(0);
            load.hostStep = [&bench, step] {
                static constexpr int s_programs[] = {3, 1, 2};  // program n has n parts
                bench.setProgram(s_programs[(*step)++ % 3]);
                return true;
            };
            const std::string what = "a program change every " + std::to_string(periodMs) +
                                     " ms between patches of 3, 1 and 2 parts" + beside;
            printAutomation(what.c_str(), automate(bench, load, seconds, [&] {
                                return partListShows(bench) && everySliderShows(params);
                            }));
        }
        const int hostParams = params.getHostParamCount();
        auto seed = std::make_shared<std::uint32_t>(4242u);
        Load bridge;
        bridge.guiStep = [&bench, hostParams, seed] {
            *seed = *seed * 1664525u + 1013904223u;
            const auto index = static_cast<int>((*seed >> 8) % static_cast<std::uint32_t>(hostParams));
            *seed = *seed * 1664525u + 1013904223u;
            bench.setParameter(index, static_cast<float>((*seed >> 8) % 10000) / 9999.0f);
            return true;
        };
        const AutomationFigures f =
            automate(bench, bridge, seconds, [&] { return everySliderShows(params); });
        printAutomation(
            (std::string("random parameters set on the GUI thread as fast as it goes") + beside).c_str(), f);
        std::printf("  (%.0f changes a second on the GUI thread)\n", f.guiStepsPerSecond);
    }
}

// The current part changed among three parts 30 times: by the user (a row's click on the GUI thread,
// its controls refreshed in that message) and by the host from a thread of its own, which waits
// for the editor's rebind message (the controls refreshed with the editor's tick): the time of the
// user's change, of the host's rebind message, and the longest message of the editor meanwhile.
void partChangeRuns(Bench& bench)
{
    bench.setProgram(3);
    pump();
    if (bench.plugin().getPartCount() < 3) {
        std::printf("program 3 has %d parts: no part-change runs\n", bench.plugin().getPartCount());
        return;
    }
    constexpr int s_changes = 30;
    std::vector<double> users;
    for (int i = 0; i < s_changes; ++i) {
        users.push_back(millisecondsOf([&] { bench.editor().parts().selectPart((i + 1) % 3); }));
        pump();
    }
    std::atomic<bool> bDone{false};
    std::thread host([&] {
        static constexpr ParamChangeContext s_host =
            ParamChangeContext::load(ParamChangeContext::Origin::Host, true, false);
        Synth::PartSlots& slots = bench.plugin().getPartSlots();
        for (int i = 0; i < s_changes; ++i) {
            slots.holdingPartCount([&] { slots.select((i + 1) % 3, &s_host); });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        bDone.store(true);
    });
    std::vector<double> rebinds;
    LongestMessage longest{bench.frame(), 0.0, {}};
    while (!bDone.load()) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            const double took = longest.dispatch(msg);
            if (msg.message == Editor::WM_PATCH_CHANGED)
                rebinds.push_back(took);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    }
    host.join();
    pump();
    std::printf("the current part changed by the user: %.1f ms median, %.1f ms at most; by the host from "
                "its thread: the rebind message %.1f ms median, %.1f ms at most, longest editor message "
                "%.1f ms (%s)\n",
                median(users), *std::max_element(users.begin(), users.end()), median(rebinds),
                rebinds.empty() ? 0.0 : *std::max_element(rebinds.begin(), rebinds.end()), longest.ms,
                longest.what.c_str());
}

// The operator grid re-laid for an algorithm of the other shape or another one of the same, and
// painted with its six operator windows and their controls: the time of each.
void gridRelayouts(Bench& bench, int runs)
{
    const Synth::SynthParams& params = bench.plugin().getParams();
    int algorithmIndex = -1;
    for (int i = 0; i < params.getHostParamCount() && algorithmIndex < 0; ++i)
        if (const ParameterBase* p = params.getHostParam(i);
            p != nullptr && std::strcmp(p->getName(), "Algorithm") == 0)
            algorithmIndex = i;
    if (algorithmIndex < 0)
        return;
    Editor::OperatorGrid& grid = bench.editor().grid();
    std::vector<double> lays;
    std::vector<double> paints;
    // Each step changes the grid: cells, depths and, at 6 and 11, the shape.
    constexpr int algorithms[] = {0, 6, 15, 25, 38, 3, 21, 11};
    for (int i = 0; i < runs; ++i)
        for (const int a : algorithms) {
            lays.push_back(millisecondsOf([&] {
                bench.setParameter(algorithmIndex, static_cast<float>(a) / 38.0f);
                grid.onGroupParamChange(nullptr, 0);
            }));
            paints.push_back(millisecondsOf(
                [&] { RedrawWindow(grid.hwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); }));
        }
    std::printf(
        "operator grid re-laid for a new algorithm: %.2f ms median, then painted: %.2f ms median, %.2f "
        "ms at most\n",
        median(lays), median(paints), *std::max_element(paints.begin(), paints.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
    // The seconds of each automation run; 0 leaves them out.
    const double automationSeconds = argc > 2 ? std::max(0.0, std::atof(argv[2])) : 5.0;
    // Further short "Part Algorithm" runs, each stopped at another phase of the editor's pacing.
    const int algorithmStops = argc > 3 ? std::max(0, std::atoi(argv[3])) : 12;
    (void)OleInitialize(nullptr);
    Controls::setScaleFactor(1.0f);
    {
        Bench bench;

        std::vector<double> opens;
        for (int i = 0; i < runs; ++i) {
            bool bOpened = false;
            opens.push_back(millisecondsOf([&] {
                bOpened = bench.open();
                UpdateWindow(bench.editor().hwnd());
            }));
            if (!bOpened) {
                std::printf("the editor does not open (is there a display?)\n");
                return 1;
            }
            pump();
            bench.close();
            pump();
        }
        std::printf(
            "open the editor (window, every control, first paint): %.2f ms median, %.2f ms best of %d\n",
            median(opens), *std::min_element(opens.begin(), opens.end()), runs);

        bench.open();
        pump();
        const HWND hWnd = bench.editor().hwnd();
        RECT client{};
        GetClientRect(hWnd, &client);
        std::vector<double> repaints;
        for (int i = 0; i < runs; ++i)
            repaints.push_back(millisecondsOf([&] {
                RedrawWindow(hWnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            }));
        std::printf("full repaint at %ldx%ld: %.2f ms median\n", client.right, client.bottom,
                    median(repaints));

        if (bench.editor().hasTimer()) {
            std::vector<double> ticks;
            for (int i = 0; i < runs * 10; ++i) {
                bench.renderBlock();
                ticks.push_back(millisecondsOf([&] {
                    bench.editor().tick();
                    UpdateWindow(hWnd);
                }));
            }
            std::printf("one meter timer tick (with its repaints): %.3f ms median\n", median(ticks));
        } else {
            std::printf("one meter timer tick: the editor runs no meter timer\n");
        }

        // Closed and open in turn, so neither gains from coming later.
        const int blocks = 400;
        double openUs = std::numeric_limits<double>::infinity();
        double closedUs = openUs;
        for (int r = 0; r < 3; ++r) {
            openUs = std::min(openUs, renderMicrosecondsPerBlock(bench, 1, blocks));
            bench.close();
            pump();
            closedUs = std::min(closedUs, renderMicrosecondsPerBlock(bench, 1, blocks));
            bench.open();
            pump();
        }
        std::printf("render, %d notes, blocks of %d: %.1f us per block with the editor open, %.1f us closed "
                    "(open/closed %.3f)\n",
                    s_notes, s_blockSize, openUs, closedUs, openUs / closedUs);
        gridRelayouts(bench, std::max(1, runs / 8));
        partChangeRuns(bench);
        if (automationSeconds > 0.0) {
            partCountRuns(bench, automationSeconds);
            automationRuns(bench, automationSeconds, algorithmStops);
        }
    }
    OleUninitialize();
    return 0;
}
