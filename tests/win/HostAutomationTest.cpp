// The product DLL with its editor open in a host whose audio thread automates parameters as DAWs
// do (every block of 64 frames at 48 kHz), while the host's own GUI thread runs its frame: each of
// the editor's windows is posted at most one message a tick however fast the changes come (one for
// each change floods the host's queue, starves its timers and leaves controls stale once the queue
// is full), and once the automation stops the editor shows what a newly opened editor shows. Once
// for eight parameters set every block, once for "Part Algorithm" set 4,000 times a second, whose
// every re-layout of the operator grid repaints hundreds of windows: the next re-layout waits
// several times what the last one kept the host's thread busy, never only until its paint ends.
//
// Each run prints what the host's GUI thread saw: its 50 ms timer's ticks a second and how long
// its own posted messages waited (goals 15 and under 100 ms; ./dev bench editor measures them
// too). Those are times and depend on the machine's load, so the checks are on what was posted,
// painted and shown. SOLVANE_STRESS_SECONDS makes the runs longer (SOLVANE_TEST_DLL measures another
// build of the plug-in).
#include "common/ScreenPixels.h"
#include "platform/vst/VstAbi.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#ifdef SOLVANE_FM_DLL

namespace {

using Clock = std::chrono::steady_clock;

constexpr int s_sampleRate = 48000;
constexpr int s_blockFrames = 64;
constexpr UINT s_probeMessage = WM_APP + 0x321;
constexpr UINT_PTR s_frameTimer = 0x7151;

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

double nowMs()
{
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// What the host's frame sees of its own timer and messages, and the spells the editor keeps the
// host's thread busy: from a message to a window of the editor until the thread finds its queue
// empty or its own timer's turn comes (what a delivery's handler and the paints it causes take).
struct FrameLog
{
    HWND frame = nullptr;
    std::atomic<int> ticks{0};
    std::vector<double> probeWaits;                     // ms, written on the GUI thread only
    double busySince = -1.0;                            // ms; below 0 while the editor keeps the thread idle
    std::vector<std::pair<double, double>> busySpells;  // start and length, ms

    void start()
    {
        ticks = 0;
        probeWaits.clear();
        busySince = -1.0;
        busySpells.clear();
    }
    void editorMessage(double now)
    {
        if (busySince < 0.0)
            busySince = now;
    }
    void idle(double now)
    {
        if (busySince >= 0.0)
            busySpells.emplace_back(busySince, now - busySince);
        busySince = -1.0;
    }
};
FrameLog s_frameLog;

LRESULT CALLBACK frameProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_TIMER && wParam == s_frameTimer) {
        s_frameLog.idle(nowMs());
        ++s_frameLog.ticks;
        return 0;
    }
    if (msg == s_probeMessage) {
        double sent = 0.0;
        static_assert(sizeof(double) == sizeof(LPARAM));
        std::memcpy(&sent, &lParam, sizeof sent);
        s_frameLog.probeWaits.push_back(nowMs() - sent);
        return 0;
    }
    return DefWindowProcA(hWnd, msg, wParam, lParam);
}

// Posted messages the host's GUI thread handled for each window of the plug-in.
using PostedCounts = std::map<HWND, int>;

// Handles the waiting messages as a host's GUI thread does, for `ms` milliseconds, counting the
// posted messages to windows other than the frame, and the spells the editor keeps it busy. With a
// bridge (a host that calls the plug-in on its GUI thread), a millisecond of its calls follows each
// time the queue is empty, without waiting.
void runGuiFor(double ms, PostedCounts* pCounts = nullptr, const std::function<void()>& bridge = {})
{
    const double end = nowMs() + ms;
    for (double now = nowMs(); now < end; now = nowMs()) {
        if (bridge)
            for (const double until = now + 1.0; nowMs() < until;)
                bridge();
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  bridge ? 0 : static_cast<DWORD>(std::max(1.0, std::min(5.0, end - now))),
                                  QS_ALLINPUT);
        // A flooded queue must not keep the run going past its end.
        MSG msg;
        while (nowMs() < end) {
            if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                s_frameLog.idle(nowMs());
                break;
            }
            if (pCounts != nullptr && msg.message >= WM_APP && msg.message <= 0xBFFF &&
                msg.message != s_probeMessage)
                ++(*pCounts)[msg.hwnd];
            if (msg.hwnd != nullptr && msg.hwnd != s_frameLog.frame)
                s_frameLog.editorMessage(nowMs());
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

std::vector<std::uint32_t> screenPixels(HWND hWnd)
{
    RECT r{};
    GetWindowRect(hWnd, &r);
    return testpixels::screenPixels(r);
}

struct Figures
{
    double ticksPerSecond = 0.0;
    double probeWaitMedian = 0.0;
    double probeWaitMax = 0.0;
    int probes = 0;
    long changes = 0;
    double seconds = 0.0;
    int mostPostedToAWindow = 0;
    // The spells the editor kept the host's thread busy for at least s_costlyMs, and for each but
    // the last the time from its start to the next one's against its length: the median (0 with
    // fewer than two).
    int costlySpells = 0;
    double medianSpacingByCost = 0.0;
};

// A spell this long is seen by the editor's pacing for what it cost whatever part of it was its
// paints (a paint shorter than a timer's jitter passes for none: with a handler of 34 ms and
// paints of 26, the pacing counts 34 of 60 and spaces the next by 6 x 34, still over three times
// the spell).
constexpr double s_costlyMs = 60.0;

// Two reads of the editor this far apart that agree, with no message to its windows between them,
// find it quiet: longer than its own pacing holds a change back. A loaded test machine takes up
// to a second to paint a re-laid operator grid; one that has not gone quiet in the cap never will.
constexpr double s_quietMs = 300.0;
constexpr double s_quietCapMs = 60000.0;

class HostAutomation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _folder = std::filesystem::temp_directory_path() /
                  ("solvane_host_automation_" + std::to_string(GetCurrentProcessId()));
        std::filesystem::remove_all(_folder);
        std::filesystem::create_directories(_folder);
        const std::filesystem::path dll = _folder / "Solvane FM.dll";
        // SOLVANE_TEST_DLL measures another build of the plug-in (an earlier one, say).
        const char* pOther = std::getenv("SOLVANE_TEST_DLL");
        std::filesystem::copy_file(pOther != nullptr ? pOther : SOLVANE_FM_DLL, dll);
        _module = LoadLibraryW(dll.wstring().c_str());
        ASSERT_NE(_module, nullptr);
        auto entry = reinterpret_cast<VstPluginEntry>(
            reinterpret_cast<void*>(GetProcAddress(_module, "VSTPluginMain")));
        ASSERT_NE(entry, nullptr);
        _pEffect = entry(&host);
        ASSERT_NE(_pEffect, nullptr);
        dispatch(effOpen);
        dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(s_sampleRate));
        dispatch(effSetBlockSize, 0, s_blockFrames);
        dispatch(effMainsChanged, 0, 1);

        ERect* pRect = nullptr;
        dispatch(effEditGetRect, 0, 0, &pRect);
        ASSERT_NE(pRect, nullptr);
        WNDCLASSA wc{};
        wc.lpfnWndProc = frameProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SolvaneHostAutomationFrame";
        RegisterClassA(&wc);
        // Borderless at the screen's corner, so the whole editor is on the screen to compare.
        _frame = CreateWindowExA(0, wc.lpszClassName, "host", WS_POPUP | WS_VISIBLE, 0, 0,
                                 pRect->right - pRect->left, pRect->bottom - pRect->top, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ASSERT_NE(_frame, nullptr);
        // The pictures compare the editor with itself opened anew: a pointer another test left over
        // it would show a hover in one of them.
        testpixels::parkPointer();
        ASSERT_EQ(dispatch(effEditOpen, 0, 0, _frame), 1);
        runGuiFor(500);
    }

    void TearDown() override
    {
        if (_pEffect != nullptr) {
            dispatch(effEditClose);
            dispatch(effMainsChanged, 0, 0);
            dispatch(effClose);
        }
        if (_frame != nullptr)
            DestroyWindow(_frame);
        if (_module != nullptr)
            FreeLibrary(_module);
        std::error_code ignored;
        std::filesystem::remove_all(_folder, ignored);
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f)
    {
        return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
    }

    int paramIndex(const char* name)
    {
        for (int i = 0; i < _pEffect->numParams; ++i) {
            char text[256] = {};
            dispatch(effGetParamName, i, 0, text);
            if (std::strcmp(text, name) == 0)
                return i;
        }
        return -1;
    }

    static double seconds()
    {
        if (const char* pText = std::getenv("SOLVANE_STRESS_SECONDS"))
            if (const int s = std::atoi(pText); s > 0)
                return s;
        return 3.0;
    }

    // An audio thread renders blocks of 64 frames in real time and after each sets every parameter of
    // `indexes` `perBlock` times a block (fractions carried over); a second host thread posts a probe
    // to the frame every 20 ms; this thread is the host's GUI thread, its frame running a 50 ms
    // timer, and calls `bridge` between its messages when there is one (each call one change).
    Figures automate(const std::vector<int>& indexes, double perBlock,
                     const std::function<float(std::size_t param, long change)>& valueOf,
                     const std::function<void()>& bridge = {})
    {
        // The editor's first paint done (a loaded machine takes its time), so the paints counted are
        // the automation's.
        RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        s_frameLog.frame = _frame;
        s_frameLog.start();
        SetTimer(_frame, s_frameTimer, 50, nullptr);
        std::atomic<bool> bStop{false};
        std::atomic<long> changes{0};
        std::thread audio([&] {
            std::vector<float> left(s_blockFrames), right(s_blockFrames);
            float* outputs[] = {left.data(), right.data()};
            const auto period =
                std::chrono::duration<double>(s_blockFrames / static_cast<double>(s_sampleRate));
            const Clock::time_point start = Clock::now();
            long n = 0;
            double due = 0.0;
            for (long block = 0; !bStop.load(); ++block) {
                std::this_thread::sleep_until(start +
                                              std::chrono::duration_cast<Clock::duration>(period * block));
                _pEffect->processReplacing(_pEffect, nullptr, outputs, s_blockFrames);
                for (due += perBlock; due >= 1.0; due -= 1.0, ++n)
                    for (std::size_t k = 0; k < indexes.size(); ++k)
                        _pEffect->setParameter(_pEffect, indexes[k], valueOf(k, n));
            }
            changes.store(n);
        });
        std::thread prober([&] {
            while (!bStop.load()) {
                const double sent = nowMs();
                LPARAM l = 0;
                std::memcpy(&l, &sent, sizeof l);
                PostMessageA(_frame, s_probeMessage, 0, l);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        const double start = nowMs();
        PostedCounts posted;
        long bridged = 0;
        const std::function<void()> counted = [&] {
            bridge();
            ++bridged;
        };
        runGuiFor(seconds() * 1000.0, &posted, bridge ? counted : std::function<void()>());
        const double took = (nowMs() - start) / 1000.0;
        const int ticks = s_frameLog.ticks.load();
        bStop = true;
        audio.join();
        prober.join();
        changes += bridged;
        KillTimer(_frame, s_frameTimer);
        // The probes posted before the automation stopped still count.
        runGuiFor(10);
        Figures f;
        f.seconds = took;
        for (const auto& [window, count] : posted)
            f.mostPostedToAWindow = std::max(f.mostPostedToAWindow, count);
        f.ticksPerSecond = ticks / took;
        f.changes = changes.load();
        std::vector<std::pair<double, double>> costly;
        for (const auto& spell : s_frameLog.busySpells)
            if (spell.first < start + took * 1000.0 && spell.second >= s_costlyMs)
                costly.push_back(spell);
        f.costlySpells = static_cast<int>(costly.size());
        std::vector<double> spacings;
        for (std::size_t k = 0; k + 1 < costly.size(); ++k)
            spacings.push_back((costly[k + 1].first - costly[k].first) / costly[k].second);
        if (!spacings.empty()) {
            std::sort(spacings.begin(), spacings.end());
            f.medianSpacingByCost = spacings[spacings.size() / 2];
        }
        std::vector<double> waits = s_frameLog.probeWaits;
        f.probes = static_cast<int>(waits.size());
        if (!waits.empty()) {
            std::sort(waits.begin(), waits.end());
            f.probeWaitMedian = waits[waits.size() / 2];
            f.probeWaitMax = waits.back();
        }
        return f;
    }

    // The editor's pixels once it has gone quiet: painted and read until two reads s_quietMs apart
    // agree and no message reached a window of the editor in between, so that what it was about to
    // show is shown however slow the machine, and a picture that stays stale is still read.
    std::vector<std::uint32_t> quietPixels()
    {
        RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        std::vector<std::uint32_t> last = screenPixels(_frame);
        for (const double end = nowMs() + s_quietCapMs; nowMs() < end;) {
            PostedCounts posted;
            runGuiFor(s_quietMs, &posted);
            RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            std::vector<std::uint32_t> now = screenPixels(_frame);
            const bool bSame = now == last;
            last = std::move(now);
            if (bSame && posted.empty())
                return last;
        }
        ADD_FAILURE() << "the editor still changed " << s_quietCapMs / 1000.0 << " s on";
        return last;
    }

    struct Settled
    {
        int differ = 0;      // pixels that differ from a fresh editor's
        double quietMs = 0;  // how long after the automation stopped the editor went quiet
    };

    // The editor's pixels once quiet after the automation stopped, against those of the editor
    // opened anew and quiet: how many differ.
    Settled pixelsAwayFromAFreshEditor()
    {
        const double stopped = nowMs();
        const std::vector<std::uint32_t> shown = quietPixels();
        Settled settled;
        settled.quietMs = nowMs() - stopped;
        dispatch(effEditClose);
        EXPECT_EQ(dispatch(effEditOpen, 0, 0, _frame), 1);
        const std::vector<std::uint32_t> fresh = quietPixels();
        // Where they differ, in the frame's pixels, says which control is stale.
        RECT frame{};
        GetWindowRect(_frame, &frame);
        const testpixels::PixelDifference d =
            testpixels::pixelDifference(shown, fresh, frame.right - frame.left);
        settled.differ = static_cast<int>(d.count);
        if (settled.differ > 0)
            std::printf("pixels differ within (%ld,%ld)-(%ld,%ld) of the host's frame\n", d.box.left,
                        d.box.top, d.box.right, d.box.bottom);
        return settled;
    }

    static void print(const char* what, const Figures& f, const Settled& settled)
    {
        std::printf(
            "%s: %ld changes in %.1f s, at most %d posted messages to one window of the editor, %d "
            "spells of %.0f ms or more busy with the editor, spaced by %.1f times their length at the "
            "median; host frame timer %.1f ticks/s, %d host posts waited %.1f ms median and %.1f ms at "
            "most; quiet %.0f ms after the end, %d pixels differ from a fresh editor\n",
            what, f.changes, f.seconds, f.mostPostedToAWindow, f.costlySpells, s_costlyMs,
            f.medianSpacingByCost, f.ticksPerSecond, f.probes, f.probeWaitMedian, f.probeWaitMax,
            settled.quietMs, settled.differ);
        std::fflush(stdout);
    }

    std::filesystem::path _folder;
    HMODULE _module = nullptr;
    AEffect* _pEffect = nullptr;
    HWND _frame = nullptr;
};

// A stale value differs from a fresh editor in its text and bar at least; a slider repainted by
// itself may leave a pixel column of its neighbour's frame it overlaps (two operators' "Amp" at
// scale 1: 22 pixels).
constexpr int s_seamPixels = 64;

// A window holds changes for a tick of at least 33 ms after each message it was posted, however
// loaded the machine.
void expectAtMostAMessageATick(const Figures& f)
{
    EXPECT_LE(f.mostPostedToAWindow, static_cast<int>(f.seconds * 1000.0 / 33.0) + 2);
    EXPECT_GT(f.mostPostedToAWindow, 0) << "the editor heard of the changes";
}

}  // namespace

TEST_F(HostAutomation, EightParametersEveryBlockReachEachWindowOnceATick)
{
    std::vector<int> indexes;
    for (const char* name : {"Part Output Level", "Part Pan", "LFO1 Rate", "LFO2 Rate", "Op1 Amplitude",
                             "Op1 Depth", "Op2 Amplitude", "Op1 Feedback"}) {
        indexes.push_back(paramIndex(name));
        ASSERT_GE(indexes.back(), 0) << name;
    }
    const Figures f = automate(indexes, 1.0, [](std::size_t param, long change) {
        return static_cast<float>(std::fmod(0.37 * static_cast<double>(param) + 0.0071 * change, 1.0));
    });
    const Settled settled = pixelsAwayFromAFreshEditor();
    print("8 parameters every 64-frame block", f, settled);
    expectAtMostAMessageATick(f);
    EXPECT_LE(settled.differ, s_seamPixels) << "the editor shows the last values";
}

TEST_F(HostAutomation, PartAlgorithm4000TimesASecondReachesEachWindowOnceATick)
{
    const int algorithm = paramIndex("Part Algorithm");
    ASSERT_GE(algorithm, 0);
    const Figures f =
        automate({algorithm}, 4000.0 * s_blockFrames / s_sampleRate,
                 [](std::size_t, long change) { return static_cast<float>((change * 7 % 32) / 31.0); });
    const Settled settled = pixelsAwayFromAFreshEditor();
    print("\"Part Algorithm\" 4,000 times a second", f, settled);
    expectAtMostAMessageATick(f);
    // A re-laid operator grid repaints its six windows whole: the next re-layout waits six times
    // what the last one kept the thread busy (once a re-layout followed each paint at once, and
    // the host's timer got only the turn between them: spaced by less than twice their length).
    // Times on both sides come from one clock, so a loaded machine stretches both alike; a machine
    // fast enough to re-lay the grid in less than s_costlyMs leaves nothing to check. A stall of
    // the host's audio thread reads as a stop and brings one re-layout forward now and then: the
    // median is what tells.
    if (f.costlySpells > 2) {
        EXPECT_GE(f.medianSpacingByCost, 2.5) << "re-layouts spaced by their cost";
    }
    EXPECT_LE(settled.differ, s_seamPixels) << "the editor shows the last algorithm";
}

// A bridge that sets random parameters on the plug-in's GUI thread as fast as it can, between the
// host's own messages: the editor's paints must not fill every gap the host's thread has, or its
// 50 ms timer (served only when nothing else, paints included, waits) gets a few ticks a second.
// It got 3 to 8 when the quiet the editor's own paints forced on the bridge read as its stop; 16
// to 18 since. The goal is 15 of 20; 10 leaves a loaded machine room. What the editor shows
// after such floods is the change tick's GUI test's: random values leave more overlapping sliders'
// seams than this test's pixels can tell from a stale control, so they are only printed here.
TEST_F(HostAutomation, RandomParametersOnTheGuiThreadLeaveTheHostsTimerItsTicks)
{
    std::uint32_t seed = 4242u;
    const auto count = static_cast<std::uint32_t>(_pEffect->numParams);
    const Figures f = automate({}, 0.0, {}, [&] {
        seed = seed * 1664525u + 1013904223u;
        const auto index = static_cast<VstInt32>((seed >> 8) % count);
        seed = seed * 1664525u + 1013904223u;
        _pEffect->setParameter(_pEffect, index, static_cast<float>((seed >> 8) % 10000) / 9999.0f);
    });
    const Settled settled = pixelsAwayFromAFreshEditor();
    print("random parameters set on the GUI thread", f, settled);
    EXPECT_GE(f.ticksPerSecond, 10.0) << "the host's own timer kept its turn";
}

#endif
