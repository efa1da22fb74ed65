// What the editor costs, under Wine on the test display: the time to open it in a host's frame
// (the window with every control, painted once), one tick of its meter timer, a full repaint at
// scale 1, and the engine's render time on an audio thread with the editor open beside closed
// (the editor adds only its feeds to the audio thread). Times are medians of several runs; the
// render figures the best of several repeats. A benchmark, never a test: it reports, it does not
// judge.
#include "Parameters/GuiServices.h"
#include "editor/PluginEditor.h"
#include "plugin/SynthPlugin.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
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

// The editor with its timer step in reach.
class BenchEditor : public Editor::PluginEditor
{
public:
    using PluginEditor::PluginEditor;
    void tick() { onTimer(timerId); }
    bool hasTimer() const { return timerId != 0; }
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
        wc.lpfnWndProc = DefWindowProcA;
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
    void renderBlock()
    {
        float* outs[2] = {_left.data(), _right.data()};
        _pEffect->processReplacing(_pEffect, nullptr, outs, s_blockSize);
    }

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

}  // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    if (argc > 1)
        runs = std::max(1, std::atoi(argv[1]));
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
    }
    OleUninitialize();
    return 0;
}
