/*
 * Drives a plug-in's editor through the calls a host makes and judges it by the windows, GDI
 * objects, memory and samples it leaves behind. editorChecks returns the table; its functions
 * share one signature and answer with a problem text, empty for a pass. Those that open the editor
 * make a Frame first, and pump messages after an open or close before counting windows, so that
 * work the editor has queued is done by then. Window calls stay on the calling thread; only the
 * last check adds threads, and it joins them before it closes the editor.
 */
#include "vsthost/validate/EditorChecks.h"

#include "vsthost/session/HostSession.h"
#include "vsthost/session/SignalStats.h"
#include "vsthost/validate/Validator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace VstHost {

namespace {

constexpr std::uint64_t s_memorySlack = 4u << 20;  // what the process may grow by on its own

struct Size
{
    int width = 0;
    int height = 0;
};

// The editor's size by effEditGetRect; zero when it gives none.
Size editorSize(HostSession& session)
{
    // The plug-in fills in a pointer to its own rectangle, so the result is read at once and
    // nothing is freed here.
    ERect* pRect = nullptr;
    if (session.dispatch(effEditGetRect, 0, 0, &pRect) == 0 || pRect == nullptr)
        return {};
    return {pRect->right - pRect->left, pRect->bottom - pRect->top};
}

// A frame the size the editor asks for (a default where it gives none), destroyed with the object.
class Frame
{
public:
    // Building a frame sends effEditGetRect, so every check that makes one asks for the rectangle
    // before its first successful open.
    Frame(EditorPlatform& platform, HostSession& session) : _platform(platform)
    {
        const Size size = editorSize(session);
        // Each side falls back on its own: an editor that answers 800x0 gets a frame of 800x300.
        _pHandle = platform.makeFrame(size.width > 0 ? size.width : 400, size.height > 0 ? size.height : 300);
    }
    ~Frame() { _platform.destroyFrame(_pHandle); }
    void* handle() const { return _pHandle; }

private:
    EditorPlatform& _platform;
    void* _pHandle;
};

// Asks without a Frame, on an instance whose editor has not been opened. The upper bound of 8192
// catches a rectangle filled with garbage as well as one far too large for a window.
std::string rectBeforeOpen(HostSession& session, EditorPlatform&, const ProcessProbe&, const std::string&)
{
    ERect* pRect = nullptr;
    if (session.dispatch(effEditGetRect, 0, 0, &pRect) == 0 || pRect == nullptr)
        return "effEditGetRect gives no rectangle before the editor opens";
    const int width = pRect->right - pRect->left;
    const int height = pRect->bottom - pRect->top;
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return "effEditGetRect gives " + std::to_string(width) + "x" + std::to_string(height);
    return {};
}

std::string opensIntoFrame(HostSession& session, EditorPlatform& platform, const ProcessProbe&,
                           const std::string&)
{
    Frame frame(platform, session);
    // Without a display no window can be made: that is the host's lack, not the editor's fault.
    if (frame.handle() == nullptr)
        return "no window can be made for the editor: validate needs a display (under Wine an X server, "
               "such as Xvfb, named by DISPLAY)";
    if (session.dispatch(effEditOpen, 0, 0, frame.handle()) == 0)
        return "effEditOpen fails";
    platform.pump();
    // Counted while the editor is open but judged only after the close below, so the check does
    // not return with the editor still open.
    const int windows = platform.childWindows(frame.handle());
    session.dispatch(effEditClose);
    platform.pump();
    if (windows == 0)
        return "the open editor made no window in the host's frame";
    // The frame itself is still there at this point; a child counted now was left by the editor.
    if (platform.childWindows(frame.handle()) != 0)
        return "windows of the editor are left after close";
    return {};
}

// The answers to the stray calls are ignored: what counts is that the plug-in survives them and
// that a normal open still works afterwards. The close is sent both before and after the idle and
// key calls.
std::string withoutOpen(HostSession& session, EditorPlatform& platform, const ProcessProbe&,
                        const std::string&)
{
    session.dispatch(effEditClose);
    session.dispatch(effEditIdle);
    session.dispatch(effEditKeyDown, 'a', 0, nullptr, 0.0f);
    session.dispatch(effEditKeyUp, 'a', 0, nullptr, 0.0f);
    session.dispatch(effEditClose);
    platform.pump();
    // It still opens and closes as usual afterwards.
    Frame frame(platform, session);
    if (session.dispatch(effEditOpen, 0, 0, frame.handle()) == 0)
        return "effEditOpen fails after close and idle were called without an open";
    session.dispatch(effEditClose);
    platform.pump();
    return {};
}

// Opens three times and closes once: into the first frame, into the same frame again, then into
// another one. The answers to the two extra opens are not judged, only the windows they lead to.
std::string secondOpen(HostSession& session, EditorPlatform& platform, const ProcessProbe&,
                       const std::string&)
{
    Frame first(platform, session);
    Frame second(platform, session);
    if (session.dispatch(effEditOpen, 0, 0, first.handle()) == 0)
        return "effEditOpen fails";
    platform.pump();
    // The baseline is whatever number of child windows this editor makes, which need not be one.
    const int windows = platform.childWindows(first.handle());
    if (windows == 0)
        return "the open editor made no window in the host's frame";
    session.dispatch(effEditOpen, 0, 0, first.handle());
    platform.pump();
    session.dispatch(effEditOpen, 0, 0, second.handle());
    platform.pump();
    // The problem is held back until the editor has been closed, so that a failure here takes the
    // same way out as a pass.
    std::string problem;
    if (platform.childWindows(first.handle()) != windows)
        problem = "a second open into the same frame changed its windows from " + std::to_string(windows) +
                  " to " + std::to_string(platform.childWindows(first.handle()));
    else if (platform.childWindows(second.handle()) != 0)
        problem = "a second open into another frame made a second editor window";
    session.dispatch(effEditIdle);
    session.dispatch(effEditClose);
    platform.pump();
    // Leftover windows are reported only when nothing went wrong earlier, since an extra window
    // from above would otherwise be named as the fault of the close.
    if (problem.empty() &&
        platform.childWindows(first.handle()) + platform.childWindows(second.handle()) != 0)
        problem = "windows of the editor are left after close";
    return problem;
}

std::string openCloseCycles(int cycles, HostSession& session, EditorPlatform& platform,
                            const ProcessProbe& probe, const std::string& dllPath)
{
    // Watching starts before the first open, so that objects made in the first round and deleted
    // in a later one are counted on both sides.
    const bool bCountGdi = platform.watchGdiObjects(dllPath);
    Frame frame(platform, session);
    auto cycle = [&]() -> bool {
        if (session.dispatch(effEditOpen, 0, 0, frame.handle()) == 0)
            return false;
        platform.pump();
        session.dispatch(effEditIdle);
        session.dispatch(effEditClose);
        platform.pump();
        return true;
    };
    // The first round may make what lives as long as the module (classes, caches).
    if (!cycle())
        return "effEditOpen fails";
    // The baseline is taken after round one, so 10 cycles compare the 9 rounds that follow, and
    // the messages name cycles - 1.
    const std::int64_t gdiBefore = platform.liveGdiObjects();
    const std::uint64_t memoryBefore = probe.memoryBytes ? probe.memoryBytes() : 0;
    for (int i = 1; i < cycles; ++i) {
        if (!cycle())
            return "effEditOpen fails at round " + std::to_string(i + 1);
        // Checked in every measured round, so the message names the first one that leaves a
        // window.
        if (platform.childWindows(frame.handle()) != 0)
            return "round " + std::to_string(i + 1) + " leaves a window after close";
    }
    const std::int64_t gdiAfter = platform.liveGdiObjects();
    const std::uint64_t memoryAfter = probe.memoryBytes ? probe.memoryBytes() : 0;
    // GDI objects must match exactly, with no slack as for memory; the counts are ignored when the
    // platform could not start watching.
    if (bCountGdi && gdiAfter != gdiBefore)
        return "GDI objects made by the plug-in went from " + std::to_string(gdiBefore) + " to " +
               std::to_string(gdiAfter) + " over " + std::to_string(cycles - 1) + " rounds";
    // The slack is added to the old figure, as subtracting unsigned values would wrap when memory
    // shrank. Without a memory probe both figures are 0 and this passes.
    if (memoryAfter > memoryBefore + s_memorySlack)
        return "the process grew by " + std::to_string((memoryAfter - memoryBefore) >> 10) + " KiB over " +
               std::to_string(cycles - 1) + " rounds";
    return {};
}

// A host's three threads at once: this one the GUI thread with the editor open, idle about 30
// times a second; one rendering with notes; one setting parameters.
std::string openWhileRendering(HostSession& session, EditorPlatform& platform, const ProcessProbe&,
                               const std::string&)
{
    AEffect* pEffect = session.getEffect();
    Frame frame(platform, session);
    if (session.dispatch(effEditOpen, 0, 0, frame.handle()) == 0)
        return "effEditOpen fails";
    constexpr int s_blocks = 400;
    constexpr std::int32_t s_block = 256;
    std::atomic<int> rendered{0};
    std::atomic<bool> bBadSample{false};
    std::thread audio([&] {
        std::vector<float> left(s_block), right(s_block);
        float* outputs[2] = {left.data(), right.data()};
        // Renders 400 blocks of 256 frames, 102400 in all, as fast as the plug-in allows.
        for (int b = 0; b < s_blocks; ++b) {
            // A message goes out at blocks 0, 50, 100 and so on to 350: a note-on where the block
            // number divides by 100, a note-off for the same key 50 blocks later. The last one, at
            // 350, is a note-off.
            if (b % 50 == 0) {
                VstMidiEvent e{};
                e.type = kVstMidiType;
                e.byteSize = sizeof e;
                const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(b % 100 == 0 ? 0x90 : 0x80), 64,
                                               100};
                std::memcpy(e.midiData, bytes, 3);
                VstEvents events{};
                events.numEvents = 1;
                events.events[0] = reinterpret_cast<VstEvent*>(&e);
                session.dispatch(effProcessEvents, 0, 0, &events);
            }
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            session.processBlock(nullptr, outputs, s_block);
            // Fresh statistics for each block; only the fact that a bad sample occurred crosses to
            // the GUI thread, through the atomic flag.
            SignalStats stats;
            stats.add(left.data(), s_block);
            stats.add(right.data(), s_block);
            if (stats.getNaNs() + stats.getInfs() != 0)
                bBadSample.store(true);
            rendered.fetch_add(1);
        }
    });
    std::atomic<bool> bStop{false};
    std::thread params([&] {
        // A fixed seed gives the same sequence of parameters and values in each run; only its
        // timing against the other threads varies.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        // The test for parameters also keeps the remainder below from dividing by zero.
        while (!bStop.load() && pEffect->numParams > 0) {
            session.setParameter(
                static_cast<std::int32_t>(random() % static_cast<unsigned>(pEffect->numParams)),
                value(random));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // At least a third of a second of idle calls, however fast the audio thread is done.
    int idles = 0;
    // Pumping goes on until the audio thread has finished, because an editor may have work waiting
    // for the GUI thread while parameters change.
    while (rendered.load() < s_blocks || idles < 10) {
        platform.pump();
        session.dispatch(effEditIdle);
        ++idles;
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    // The parameter thread runs until it is told to stop, so the flag must be set before its join;
    // the audio thread ends by itself after its last block.
    bStop.store(true);
    audio.join();
    params.join();
    session.dispatch(effEditIdle);
    platform.pump();
    // Both threads are joined by now, so the editor closes with no other call in progress.
    session.dispatch(effEditClose);
    platform.pump();
    if (bBadSample.load())
        return "NaN or infinite samples while the editor was open";
    if (idles == 0)
        return "no idle call reached the open editor";
    return {};
}

}  // namespace

// The order matters to the caller: the check marked true is the gate, and those listed after it
// are skipped when it fails. The lambda copies the cycle count, as the returned list outlives this
// call.
std::vector<EditorCheck> editorChecks(int cycles)
{
    return {
        {"the editor gives its rectangle before it opens", &rectBeforeOpen},
        {"the editor opens in the host's window and closes again", &opensIntoFrame, true},
        {"close, idle and keys without an open editor are harmless", &withoutOpen},
        {"a second open without close keeps one editor window", &secondOpen},
        {std::to_string(cycles) +
             " editor open and close cycles leave windows, memory and GDI objects as they were",
         [cycles](HostSession& s, EditorPlatform& p, const ProcessProbe& probe, const std::string& dll) {
             return openCloseCycles(cycles, s, p, probe, dll);
         }},
        {"the editor open while audio renders on a second thread and parameters change from a third",
         &openWhileRendering},
    };
}

}  // namespace VstHost
