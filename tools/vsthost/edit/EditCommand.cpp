#include "vsthost/edit/EditCommand.h"

#include "vsthost/HostError.h"
#include "vsthost/edit/EditOptions.h"
#include "vsthost/edit/InputScript.h"
#include "vsthost/files/HostFiles.h"
#include "vsthost/files/PngImage.h"
#include "vsthost/files/WavWriter.h"
#include "vsthost/midi/EventScheduler.h"
#include "vsthost/midi/MidiFile.h"
#include "vsthost/midi/NoteList.h"
#include "vsthost/params/AppliedParam.h"
#include "vsthost/params/ParamAddress.h"
#include "vsthost/session/BlockSizer.h"
#include "vsthost/session/HostSession.h"
#include "vsthost/session/PluginLog.h"
#include "vsthost/session/RenderLength.h"
#include "vsthost/win/EditorFrame.h"

#include <ole2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

namespace VstHost {

namespace {

using Clock = std::chrono::steady_clock;

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

struct Inputs
{
    TimedMidiEvents events;
    TempoMap tempoMap{120.0};
    std::vector<InputEvent> script;
};

// Everything the run reads, read before the plug-in is loaded.
Inputs readInputs(const EditOptions& options)
{
    Inputs inputs;
    inputs.tempoMap = TempoMap(options.tempo);
    try {
        inputs.events = parseNoteList(options.notes);
    } catch (const std::exception& ex) {
        throw HostError(ExitCode::inputError, std::string("--notes: ") + ex.what());
    }
    checkEventTimes(inputs.events, "--notes");
    if (!options.midiPath.empty()) {
        MidiFile midi;
        try {
            midi = MidiFile::parse(readWholeFile(options.midiPath, "MIDI file"), options.tempo);
        } catch (const HostError&) {
            throw;
        } catch (const std::exception& ex) {
            throw HostError(ExitCode::inputError, "\"" + options.midiPath + "\": " + ex.what());
        }
        checkEventTimes(midi.events, "\"" + options.midiPath + "\"");
        inputs.tempoMap = midi.tempoMap;
        inputs.events.insert(inputs.events.end(), midi.events.begin(), midi.events.end());
        std::stable_sort(
            inputs.events.begin(), inputs.events.end(),
            [](const TimedMidiEvent& a, const TimedMidiEvent& b) { return a.seconds < b.seconds; });
    }
    if (!options.inputPath.empty()) {
        const std::vector<std::uint8_t> bytes = readWholeFile(options.inputPath, "input script");
        try {
            inputs.script = parseInputScript(std::string(bytes.begin(), bytes.end()));
        } catch (const std::exception& ex) {
            throw HostError(ExitCode::inputError, "\"" + options.inputPath + "\": " + ex.what());
        }
    }
    return inputs;
}

// Plays scripted input into the editor inside the frame as the system would deliver it: mouse
// messages to the window under the point (or the one holding the capture), the cursor moved there
// and the key state set, so that an editor that asks GetKeyState or GetCursorPos sees the same.
// While a button is held and a window of the editor takes the mouse's raw input (a control that
// drags by raw motion, often with the cursor clipped), a move is made as the device would make
// it: relative motion through the system's input queue, which reaches that window as WM_INPUT.
// Keys go to the plug-in through effEditKeyDown and effEditKeyUp first, as a DAW forwards them;
// a key the editor does not take reaches the window with the focus.
class InputPlayer
{
public:
    InputPlayer(HostSession& session, EditorFrame& frame, std::ostream& log)
        : _session(session), _frame(frame), _log(log)
    {}

    void play(const InputEvent& e)
    {
        setKeyState(e.modifiers);
        if (e.kind == InputEvent::Kind::keyDown || e.kind == InputEvent::Kind::keyUp) {
            const bool bDown = e.kind == InputEvent::Kind::keyDown;
            const bool bTaken = forwardKey(e.virtualKey, e.character, e.modifiers, bDown);
            HWND focus = GetFocus();
            if (!bTaken && focus != nullptr && IsChild(_frame.hwnd(), focus))
                SendMessageA(focus, bDown ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(e.virtualKey),
                             bDown ? 1 : 0xC0000001);
            return;
        }
        POINT point{e.x, e.y};
        const POINT from = std::exchange(_lastPoint, point);
        if (e.kind == InputEvent::Kind::move && _buttons != 0 && rawMouseTaker() != nullptr) {
            moveRaw(point.x - from.x, point.y - from.y);
            ++_played;
            return;
        }
        POINT screen = point;
        ClientToScreen(_frame.hwnd(), &screen);
        // The cursor is where the event is, for an editor that asks; the move the system makes of
        // it arrives before the event's own message.
        SetCursorPos(screen.x, screen.y);
        EditorFrame::pump();
        HWND target = targetAt(point);
        POINT local = point;
        MapWindowPoints(_frame.hwnd(), target, &local, 1);
        static const UINT s_downs[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
        static const UINT s_ups[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
        static const WPARAM s_masks[3] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
        const int button = std::clamp(e.button, 0, 2);
        if (e.kind == InputEvent::Kind::buttonDown)
            _buttons |= s_masks[button];
        else if (e.kind == InputEvent::Kind::buttonUp)
            _buttons &= ~s_masks[button];
        setKeyState(e.modifiers);
        const WPARAM keys = _buttons | ((e.modifiers & InputEvent::shift) ? MK_SHIFT : 0) |
                            ((e.modifiers & InputEvent::control) ? MK_CONTROL : 0);
        const LPARAM at = MAKELPARAM(local.x, local.y);
        switch (e.kind) {
        case InputEvent::Kind::buttonDown:
            SendMessageA(target, WM_MOUSEMOVE, keys & ~s_masks[button], at);
            SendMessageA(target, s_downs[button], keys, at);
            break;
        case InputEvent::Kind::move:
            SendMessageA(target, WM_MOUSEMOVE, keys, at);
            break;
        case InputEvent::Kind::buttonUp:
            SendMessageA(target, s_ups[button], keys, at);
            break;
        case InputEvent::Kind::wheel:
            SendMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(keys, e.notches * WHEEL_DELTA),
                         MAKELPARAM(screen.x, screen.y));
            break;
        default:
            break;
        }
        ++_played;
    }

    // A key message of the frame's thread, before it is dispatched: forwarded to the plug-in; true
    // when the editor took it.
    bool onKeyMessage(const MSG& msg)
    {
        if (msg.hwnd != _frame.hwnd() && !IsChild(_frame.hwnd(), msg.hwnd))
            return false;
        const bool bDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
        const int vk = static_cast<int>(msg.wParam);
        const int character =
            static_cast<int>(MapVirtualKeyA(static_cast<UINT>(vk), MAPVK_VK_TO_CHAR) & 0x7FFF);
        std::uint8_t modifiers = 0;
        if (GetKeyState(VK_SHIFT) < 0)
            modifiers |= InputEvent::shift;
        if (GetKeyState(VK_CONTROL) < 0)
            modifiers |= InputEvent::control;
        if (GetKeyState(VK_MENU) < 0)
            modifiers |= InputEvent::alt;
        return forwardKey(vk, character, modifiers, bDown);
    }

    int played() const { return _played; }
    int rawMoves() const { return _rawMoves; }

private:
    // The editor's window that registered for the mouse's raw input, or null.
    HWND rawMouseTaker() const
    {
        UINT count = 0;
        if (GetRegisteredRawInputDevices(nullptr, &count, sizeof(RAWINPUTDEVICE)) == static_cast<UINT>(-1) ||
            count == 0)
            return nullptr;
        std::vector<RAWINPUTDEVICE> devices(count);
        if (GetRegisteredRawInputDevices(devices.data(), &count, sizeof(RAWINPUTDEVICE)) ==
            static_cast<UINT>(-1))
            return nullptr;
        for (const RAWINPUTDEVICE& d : devices)
            if (d.usUsagePage == 1 && d.usUsage == 2 && d.hwndTarget != nullptr &&
                (d.hwndTarget == _frame.hwnd() || IsChild(_frame.hwnd(), d.hwndTarget)))
                return d.hwndTarget;
        return nullptr;
    }

    // Relative motion as the mouse makes it; the system turns it into WM_INPUT for the window
    // that registered, and into a cursor move (or none, when the cursor is clipped).
    void moveRaw(int dx, int dy)
    {
        INPUT input{};
        input.type = INPUT_MOUSE;
        input.mi.dx = dx;
        input.mi.dy = dy;
        input.mi.dwFlags = MOUSEEVENTF_MOVE;
        if (SendInput(1, &input, sizeof input) == 1)
            ++_rawMoves;
        EditorFrame::pump();
    }

    bool forwardKey(int vk, int character, std::uint8_t modifiers, bool bDown)
    {
        const VstKeyCode code = toVstKeyCode(vk, character, modifiers);
        const bool bTaken = _session.dispatch(bDown ? effEditKeyDown : effEditKeyUp, code.character,
                                              code.virt, nullptr, static_cast<float>(code.modifier)) != 0;
        _log << "  key " << (bDown ? "down" : "up") << " character " << code.character << " virt "
             << static_cast<int>(code.virt) << " modifier " << static_cast<int>(code.modifier) << ": "
             << (bTaken ? "taken by the editor" : "not taken") << "\n";
        ++_played;
        return bTaken;
    }

    // The deepest visible, enabled window under a point of the frame's client area, unless a
    // window of the editor holds the capture.
    HWND targetAt(POINT point) const
    {
        HWND capture = GetCapture();
        if (capture != nullptr && (capture == _frame.hwnd() || IsChild(_frame.hwnd(), capture)))
            return capture;
        HWND window = _frame.hwnd();
        for (;;) {
            HWND child = ChildWindowFromPointEx(window, point,
                                                CWP_SKIPINVISIBLE | CWP_SKIPDISABLED | CWP_SKIPTRANSPARENT);
            if (child == nullptr || child == window)
                return window;
            MapWindowPoints(window, child, &point, 1);
            window = child;
        }
    }

    void setKeyState(std::uint8_t modifiers)
    {
        BYTE keys[256];
        if (!GetKeyboardState(keys))
            return;
        auto set = [&](int vk, bool bDown) { keys[vk] = bDown ? 0x80 : 0; };
        set(VK_SHIFT, modifiers & InputEvent::shift);
        set(VK_LSHIFT, modifiers & InputEvent::shift);
        set(VK_CONTROL, modifiers & InputEvent::control);
        set(VK_LCONTROL, modifiers & InputEvent::control);
        set(VK_MENU, modifiers & InputEvent::alt);
        set(VK_LMENU, modifiers & InputEvent::alt);
        set(VK_LBUTTON, _buttons & MK_LBUTTON);
        set(VK_RBUTTON, _buttons & MK_RBUTTON);
        set(VK_MBUTTON, _buttons & MK_MBUTTON);
        SetKeyboardState(keys);
    }

    HostSession& _session;
    EditorFrame& _frame;
    std::ostream& _log;
    WPARAM _buttons = 0;
    POINT _lastPoint{};
    int _played = 0;
    int _rawMoves = 0;
};

// The screenshot of the frame's client area as a PNG file; answers a line for the report.
std::string takeShot(const EditorFrame& frame, const EditOptions::Shot& shot)
{
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> pixels = frame.capture(width, height);
    if (pixels.empty())
        throw HostError(ExitCode::failure,
                        "no picture of the editor window at " + format("%g", shot.seconds) + " s");
    const std::vector<std::uint8_t> png = encodePng(pixels.data(), width, height);
    replaceFile(shot.path, "screenshot",
                std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    const std::set<std::uint32_t> colours(pixels.begin(), pixels.end());
    return "shot " + format("%g", shot.seconds) + " s: " + shot.path + " (" + std::to_string(width) + "x" +
           std::to_string(height) + ", " + std::to_string(colours.size()) + " colours)";
}

// The calls of the plug-in to the host that the editor made: sizes and automation with its edit
// gestures, in order.
void printEditorCalls(const HostSession& session, std::ostream& out)
{
    using Kind = HostCallRecord::Kind;
    const auto& calls = session.getHostCalls();
    auto count = [&](Kind kind) { return countHostCalls(calls, kind); };
    out << "editor asked: automate " << count(Kind::automate) << ", beginEdit " << count(Kind::beginEdit)
        << ", endEdit " << count(Kind::endEdit) << ", sizeWindow " << count(Kind::sizeWindow)
        << ", updateDisplay " << count(Kind::updateDisplay) << "\n";
    printHostCallRows(calls, 200, out);
}

int run(const EditOptions& options, const ModuleLoader& loader, std::ostream& out)
{
    const Inputs inputs = readInputs(options);
    const auto frames = static_cast<std::int64_t>(std::llround(options.seconds * options.sampleRate));
    std::unique_ptr<OutputFile> pWavFile;
    if (!options.outPath.empty()) {
        if (namesSameFile(options.outPath, options.dllPath))
            throw HostError(ExitCode::usage, "--out \"" + options.outPath + "\" would overwrite the plug-in");
        pWavFile = std::make_unique<OutputFile>(options.outPath, "WAV file");
    }

    std::unique_ptr<PluginModule> pModule = loader(options.dllPath);
    HostSession session;
    session.create(pModule->getEntry());
    AEffect* pEffect = session.getEffect();
    if ((pEffect->flags & effFlagsHasEditor) == 0)
        throw HostError(ExitCode::failure, "the plug-in has no editor (its flags lack effFlagsHasEditor)");
    session.setTempoMap(inputs.tempoMap);
    configureWatched(session, options.dllPath, options.sampleRate, options.blockSize);
    // Each value is found (and echoed) now, as render finds it; the parameter then keeps its value
    // until its time comes.
    std::vector<std::pair<AppliedParam, double>> params;
    std::ostringstream paramEcho;
    if (!options.params.empty()) {
        const ParamAddress address(session);
        for (const EditOptions::TimedParam& p : options.params) {
            const std::int32_t index = address.find(p.setting.key);
            const float before = index >= 0 ? session.getParameter(index) : 0.0f;
            AppliedParam applied = applyParamSetting(session, address, p.setting);
            session.setParameter(applied.index, before);
            paramEcho << applied.echo() << " at " << format("%g", p.seconds) << " s\n";
            params.emplace_back(std::move(applied), p.seconds);
        }
    }
    std::stable_sort(params.begin(), params.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });

    out << "plugin: " << session.getText(effGetEffectName) << "\n" << paramEcho.str();
    int width = 0;
    int height = 0;
    ERect* pRect = nullptr;
    if (session.dispatch(effEditGetRect, 0, 0, &pRect) != 0 && pRect != nullptr) {
        width = pRect->right - pRect->left;
        height = pRect->bottom - pRect->top;
        out << "editor rectangle before open: " << width << "x" << height << "\n";
    } else {
        out << "editor rectangle before open: none\n";
    }
    EditorFrame frame(("vsthost edit: " + session.getText(effGetEffectName)).c_str(), width > 0 ? width : 400,
                      height > 0 ? height : 300);
    if (frame.hwnd() == nullptr)
        throw HostError(ExitCode::failure,
                        "cannot make the editor's window: edit needs a display (under Wine an X server, "
                        "such as Xvfb, named by DISPLAY)");
    session.setSizeWindowHandler([&frame](int w, int h) {
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384)
            return false;
        frame.requestClientSize(w, h);
        return true;
    });
    if (session.dispatch(effEditOpen, 0, 0, frame.hwnd()) == 0) {
        EditorFrame::pump();
        const int left = frame.childWindows();
        throw HostError(ExitCode::failure,
                        "the plug-in's editor did not open (effEditOpen answered 0); it left " +
                            std::to_string(left) + (left == 1 ? " window" : " windows") +
                            " in the host's frame");
    }
    pRect = nullptr;
    if (session.dispatch(effEditGetRect, 0, 0, &pRect) != 0 && pRect != nullptr &&
        (pRect->right - pRect->left != width || pRect->bottom - pRect->top != height)) {
        width = pRect->right - pRect->left;
        height = pRect->bottom - pRect->top;
        frame.setClientSize(width, height);
    }
    out << "editor opened: " << frame.clientSize().cx << "x" << frame.clientSize().cy << "\n";
    std::atomic<int> idles{0};
    frame.startIdle([&] {
        session.dispatch(effEditIdle);
        idles.fetch_add(1, std::memory_order_relaxed);
    });

    // The audio thread: the whole length in real time, each block handed over no earlier than its
    // time; once the run is over early (the frame closed) the rest comes at once.
    std::unique_ptr<WavWriter> pWav;
    if (pWavFile)
        pWav = std::make_unique<WavWriter>(pWavFile->stream(), options.sampleRate);
    const Clock::time_point start = Clock::now();
    std::atomic<bool> bStopping{false};
    std::atomic<bool> bAudioDone{false};
    std::string audioError;
    RenderReport report;
    std::thread audio([&] {
        try {
            EventScheduler scheduler(inputs.events, options.sampleRate);
            BlockSizer sizer = BlockSizer::fixed(options.blockSize);
            std::int64_t written = 0;
            report =
                session.render(frames, sizer, scheduler, [&](const float* l, const float* r, std::int32_t n) {
                    if (pWav)
                        pWav->write(l, r, n);
                    written += n;
                    if (!bStopping.load(std::memory_order_relaxed))
                        std::this_thread::sleep_until(
                            start + std::chrono::microseconds(written * 1000000 / options.sampleRate));
                });
        } catch (const std::exception& ex) {
            audioError = ex.what();
        }
        bAudioDone.store(true);
    });
    std::mutex paramMutex;  // guards paramLog
    std::vector<std::string> paramLog;
    std::thread paramThread([&] {
        for (const auto& [param, seconds] : params) {
            while (!bStopping.load() && Clock::now() - start < std::chrono::duration<double>(seconds))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (bStopping.load())
                break;
            session.setParameter(param.index, param.value);
            std::lock_guard<std::mutex> lock(paramMutex);
            paramLog.push_back(
                "param " + std::to_string(param.index) + " = " + format("%g", param.value) + " at " +
                format("%.3f", std::chrono::duration<double>(Clock::now() - start).count()) + " s");
        }
    });
    // However the GUI loop ends, both threads are stopped and joined before anything they use goes.
    // The audio thread may still ask for a size while it ends: its requests are posted, and handled
    // here.
    auto stopThreads = [&] {
        bStopping.store(true);
        while (!bAudioDone.load()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            EditorFrame::pump();
        }
        if (audio.joinable())
            audio.join();
        if (paramThread.joinable())
            paramThread.join();
    };
    struct ThreadStopper
    {
        const std::function<void()> stop;
        ~ThreadStopper() { stop(); }
    } stopper{stopThreads};

    // The GUI thread: messages, the script and the screenshots at their times.
    std::ostringstream keyLog;
    InputPlayer player(session, frame, keyLog);
    auto keyHook = [&](const MSG& msg) { return player.onKeyMessage(msg); };
    std::vector<EditOptions::Shot> shots = options.shots;
    std::stable_sort(shots.begin(), shots.end(),
                     [](const auto& a, const auto& b) { return a.seconds < b.seconds; });
    std::vector<std::string> shotLog;
    std::size_t nextInput = 0;
    std::size_t nextShot = 0;
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        while (nextInput < inputs.script.size() && inputs.script[nextInput].seconds <= elapsed)
            player.play(inputs.script[nextInput++]);
        while (nextShot < shots.size() && shots[nextShot].seconds <= elapsed) {
            EditorFrame::pump(keyHook);
            shotLog.push_back(takeShot(frame, shots[nextShot++]));
        }
        if (elapsed >= options.seconds || frame.closeAsked())
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        EditorFrame::pump(keyHook);
    }
    stopThreads();
    frame.stopIdle();
    session.dispatch(effEditClose);
    EditorFrame::pump();
    session.setSizeWindowHandler(nullptr);
    if (!audioError.empty())
        throw HostError(ExitCode::failure, "the audio thread stopped: " + audioError);
    if (pWav) {
        try {
            pWav->finish();
        } catch (const std::exception& ex) {
            throw HostError(ExitCode::outputError, std::string(ex.what()) + ": \"" + options.outPath + "\"");
        }
    }
    session.close();
    if (pWavFile)
        pWavFile->commit();

    out << "idle calls: " << idles.load() << " in " << format("%g", options.seconds) << " s\n";
    out << "input events played: " << player.played() << "\n";
    if (player.rawMoves() > 0)
        out << "raw mouse moves: " << player.rawMoves() << "\n";
    out << keyLog.str();
    for (const std::string& line : paramLog)
        out << line << "\n";
    out << "audio: frames " << frames << ", blocks " << report.blocks << ", events " << report.events
        << ", peak " << format("%.6f", std::max(report.left.getPeak(), report.right.getPeak())) << ", nan "
        << report.left.getNaNs() + report.right.getNaNs() << "\n";
    printEditorCalls(session, out);
    for (const std::string& line : shotLog)
        out << line << "\n";
    if (pWavFile)
        out << "wrote: " << options.outPath << "\n";
    return static_cast<int>(ExitCode::success);
}

}  // namespace

int runEdit(const std::vector<std::string>& args, const ModuleLoader& loader, std::ostream& out,
            std::ostream& err)
{
    try {
        const EditOptions options = parseEditCommandLine(args);
        if (options.dllPath.empty()) {
            out << editUsageText();
            return static_cast<int>(ExitCode::success);
        }
        // The GUI thread of a host has COM set up for drag and drop; the plug-in's editor relies on it.
        struct OleScope
        {
            const HRESULT result = OleInitialize(nullptr);
            ~OleScope()
            {
                if (SUCCEEDED(result))
                    OleUninitialize();
            }
        } ole;
        return run(options, loader, out);
    } catch (const std::exception& ex) {
        return reportCommandFailure(ex, err);
    }
}

}  // namespace VstHost
