/*
 * Plays both the plug-in host and the person at the screen, on a test thread that has no message
 * loop of its own. Sent input therefore reaches a window in a later pump, not at the call that
 * sends it. An EditorOnScreen loads a private copy of the DLL, opens the editor inside its frame
 * and turns design points into screen points for the pointer helpers. Screen grabs come from a
 * child process through a temporary file. The gesture counters are shared by every instance in the
 * process.
 */
#include "win/screen/EditorOnScreen.h"

#include "common/AccessibleName.h"
#include "common/PartCountBank.h"
#include "common/ScreenPixels.h"
#include "plugin/VendorCalls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

namespace screentest {

namespace {

using Clock = std::chrono::steady_clock;

// The editor's width at 96 DPI and scale factor 1.
constexpr double s_designWidth = 1169.0;

// Running totals for the process, never reset: a test takes editCalls() before and after and
// compares the differences. Atomic, so the count holds whichever thread the plug-in calls back on.
std::atomic<long> s_begins{0};
std::atomic<long> s_ends{0};

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    if (opcode == audioMasterBeginEdit)
        s_begins.fetch_add(1);
    else if (opcode == audioMasterEndEdit)
        s_ends.fetch_add(1);
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

void handleWaiting()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// A Unix path (as the build gives them) as Windows takes it: Wine shows the Unix root as Z:.
std::wstring windowsPath(const std::string& path)
{
    std::wstring out;
    if (!path.empty() && path.front() == '/')
        out = L"Z:";
    for (const char c : path)
        out += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    return out;
}

// Carries no coordinates: a button event lands where the pointer already is, so moveTo comes
// first.
void sendMouse(DWORD flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

}  // namespace

void pumpFor(int ms)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        // Sleeps until input comes or at most 10 ms, then checks the clock again. With 0.4 ms left
        // the cast gives 0, which the clamp lifts to 1 so that the loop doesn't spin.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::clamp<long long>(left, 1, 10)),
                                  QS_ALLINPUT);
        handleWaiting();
    }
}

bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    // pred is asked before the first pump, so one that already holds returns at once with no
    // message handled; a false one is asked again about every 10 ms.
    const Clock::time_point end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() >= end)
            return pred();
        pumpFor(10);
    }
    return true;
}

std::vector<std::uint32_t> grabScreen(const RECT& area)
{
    static std::atomic<int> s_count{0};
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("solvane_grab_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++s_count) + ".bin");
    std::wstring command = L"\"" + windowsPath(SOLVANE_SCREEN_GRAB) + L"\"";
    for (const LONG v : {area.left, area.top, area.right, area.bottom})
        command += L" " + std::to_wstring(v);
    command += L" \"" + file.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return {};
    // A generous cap: a loaded machine starts a Wine process in seconds.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(60);
    // A message wakes the wait with WAIT_OBJECT_0 + 1 and is handled, so windows still paint while
    // the child reads the screen; the 50 ms timeout keeps the cap checked when no message comes.
    while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 50, QS_ALLINPUT) != WAIT_OBJECT_0 &&
           Clock::now() < end)
        handleWaiting();
    // Starts as a failure, so a failed exit code query counts as one. The zero-length wait tells a
    // child that ended from one that hit the cap and has to be terminated.
    DWORD status = 1;
    if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::vector<std::uint32_t> pixels;
    if (status == 0) {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        pixels.resize(bytes.size() / sizeof(std::uint32_t));
        std::copy_n(bytes.data(), pixels.size() * sizeof(std::uint32_t),
                    reinterpret_cast<char*>(pixels.data()));
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return pixels;
}

std::vector<std::uint32_t> grabSteadyScreen(const RECT& area, std::chrono::milliseconds limit)
{
    const Clock::time_point end = Clock::now() + limit;
    std::vector<std::uint32_t> last = grabScreen(area);
    while (Clock::now() < end) {
        std::vector<std::uint32_t> next = grabScreen(area);
        // Two failed grabs are both empty and equal, hence the test for empty. The limit is
        // checked between grabs, so a slow one can overrun it.
        if (!next.empty() && next == last)
            return next;
        last = std::move(next);
    }
    return {};
}

long differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    // An empty grab against one of 100 pixels counts 100, so a single failed grab doesn't pass for
    // a match; two empty ones give 0.
    if (a.size() != b.size())
        return static_cast<long>(std::max(a.size(), b.size()));
    long n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

std::size_t colourCount(const std::vector<std::uint32_t>& pixels)
{
    return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

void moveTo(POINT p)
{
    SetCursorPos(p.x, p.y);
    // A move through the input queue where the pointer now is: the window under it hears of it as
    // of a hand's move.
    sendMouse(MOUSEEVENTF_MOVE);
    pumpFor(30);
}

void leftDown()
{
    sendMouse(MOUSEEVENTF_LEFTDOWN);
}

void leftUp()
{
    sendMouse(MOUSEEVENTF_LEFTUP);
}

// The release is left in the queue: the caller pumps before it looks for the click's effect.
void clickAt(POINT p)
{
    moveTo(p);
    leftDown();
    pumpFor(30);
    leftUp();
}

void parkPointer()
{
    moveTo(testpixels::parkingPoint());
}

void pressKey(WORD vk)
{
    INPUT keys[2]{};
    for (INPUT& k : keys) {
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = vk;
    }
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

EditCalls editCalls()
{
    return {s_begins.load(), s_ends.load()};
}

std::vector<HWND> windowsNamed(HWND root, const std::function<bool(const std::string&)>& wanted)
{
    // A lambda with captures can't become a Win32 callback, so the state travels through lParam.
    // EnumChildWindows returns after the last callback, which keeps the pointer to this local
    // valid.
    struct Walk
    {
        const std::function<bool(const std::string&)>* pWanted;
        std::vector<HWND> found;
    } walk{&wanted, {}};
    EnumChildWindows(
        root,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Walk& w = *reinterpret_cast<Walk*>(lParam);
            if (IsWindowVisible(hWnd) && (*w.pWanted)(testaccess::accessibleName(hWnd)))
                w.found.push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.found;
}

std::vector<HWND> threadWindows()
{
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            if (IsWindowVisible(hWnd))
                reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

POINT centreOf(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

RECT onTheScreen(HWND hWnd)
{
    RECT r{};
    GetWindowRect(hWnd, &r);
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    IntersectRect(&r, &r, &screen);
    return r;
}

// A failure to load the DLL or make the effect returns early with _pEffect still null, so loaded()
// answers false and the destructor frees just what was made. A frame that couldn't be made shows
// up later, in openEditor().
EditorOnScreen::EditorOnScreen(const char* folderName)
{
    CoInitialize(nullptr);
    // A folder for each instance: a DLL the process still holds cannot be removed, and the next
    // instance loads a copy of its own.
    static int s_instances = 0;
    _folder = std::filesystem::temp_directory_path() /
              (std::string(folderName) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
               std::to_string(++s_instances));
    std::error_code ignored;
    // A reused process id may find an old folder here, and copy_file throws when the DLL's copy
    // already exists.
    std::filesystem::remove_all(_folder, ignored);
    std::filesystem::create_directories(_folder);
    const std::filesystem::path dll = _folder / "Solvane FM.dll";
    // SOLVANE_TEST_DLL puts another build of the plug-in on the screen (an earlier one, say).
    const char* pOther = std::getenv("SOLVANE_TEST_DLL");
    std::filesystem::copy_file(pOther != nullptr ? pOther : SOLVANE_FM_DLL, dll);
    testbank::writePartCountBank(_folder / "Screen.svpb", "Screen");
    _module = LoadLibraryW(dll.wstring().c_str());
    if (_module == nullptr)
        return;
    auto entry =
        reinterpret_cast<VstPluginEntry>(reinterpret_cast<void*>(GetProcAddress(_module, "VSTPluginMain")));
    if (entry == nullptr)
        return;
    _pEffect = entry(&host);
    if (_pEffect == nullptr)
        return;
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"SolvaneScreenFrame";
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Fails for a second instance in the process, as the class is already registered; the result
    // is ignored because CreateWindowExW finds the existing class.
    RegisterClassW(&wc);
    _frame = CreateWindowExW(0, wc.lpszClassName, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1169, 668, nullptr,
                             nullptr, wc.hInstance, nullptr);
}

EditorOnScreen::~EditorOnScreen()
{
    // The order matters: the editor closes while its frame exists, the effect closes while its DLL
    // is loaded, and the DLL is freed before its folder is removed, since Windows doesn't delete a
    // loaded DLL.
    if (_pEffect != nullptr) {
        closeEditor();
        dispatch(effMainsChanged, 0, 0);
        dispatch(effClose);
    }
    if (_frame != nullptr)
        DestroyWindow(_frame);
    if (_module != nullptr)
        FreeLibrary(_module);
    handleWaiting();
    std::error_code ignored;
    std::filesystem::remove_all(_folder, ignored);
    CoUninitialize();
}

VstIntPtr EditorOnScreen::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    return _pEffect->dispatcher(_pEffect, opcode, index, value, ptr, opt);
}

bool EditorOnScreen::openEditor()
{
    // Whatever an earlier test left under the pointer, the editor opens without a hover.
    parkPointer();
    if (_frame == nullptr || dispatch(effEditOpen, 0, 0, _frame) != 1)
        return false;
    _editor = GetWindow(_frame, GW_CHILD);
    ERect* pRect = nullptr;
    dispatch(effEditGetRect, 0, 0, &pRect);
    if (_editor == nullptr || pRect == nullptr)
        return false;
    const int width = pRect->right - pRect->left;
    const int height = pRect->bottom - pRect->top;
    _scale = width / s_designWidth;
    // On a screen 1024 wide an editor of 1169 goes to -145, its right edge at the screen's; on one
    // 1920 wide it stays at 0.
    const int left = std::min(0, GetSystemMetrics(SM_CXSCREEN) - width);
    SetWindowPos(_frame, HWND_TOP, left, 0, width, height, SWP_NOACTIVATE);
    settle(600);
    return true;
}

void EditorOnScreen::closeEditor()
{
    // A second close does nothing, so the destructor may follow a test or a host timer that closed
    // the editor already.
    if (_editor == nullptr)
        return;
    dispatch(effEditClose);
    _editor = nullptr;
    handleWaiting();
}

bool EditorOnScreen::catchUp(std::chrono::milliseconds limit)
{
    const bool bCaughtUp = pumpUntil(
        [&] { return dispatch(effVendorSpecific, VendorCalls::s_editorCaughtUp) == VendorCalls::s_caughtUp; },
        limit);
    RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return bCaughtUp;
}

POINT EditorOnScreen::onScreen(int designX, int designY) const
{
    // Adding 0.5 rounds to the nearest pixel: at scale 1.5, 221 gives 331.5 and becomes 332. Needs
    // an open editor, whose window may start left of the screen.
    POINT p{static_cast<LONG>(designX * _scale + 0.5), static_cast<LONG>(designY * _scale + 0.5)};
    ClientToScreen(_editor, &p);
    return p;
}

RECT EditorOnScreen::editorRect() const
{
    RECT r{};
    GetWindowRect(_editor, &r);
    return r;
}

void EditorOnScreen::settle(int ms)
{
    RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpFor(ms);
    // Handlers run by the pump may have marked more to paint, hence the second pass. The closing
    // 100 ms come on top of ms: settle(300) takes at least 400.
    RedrawWindow(_frame, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpFor(100);
}

}  // namespace screentest
