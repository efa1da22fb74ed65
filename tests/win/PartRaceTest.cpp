// The product DLL with its editor open in a host that changes programs on a thread of its own while
// the user adds and deletes parts from the part rows, as DAWs do: the host's process goes on, its
// GUI thread keeps taking messages, and the plug-in's log names no failed assertion.
//
// The run lasts a few seconds; SOLVANE_STRESS_SECONDS (e.g. 60) makes it a soak.
#include "platform/vst/VstAbi.h"

#include "common/AccessibleName.h"
#include "common/PartCountBank.h"
#include "common/TempFolder.h"

#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef SOLVANE_FM_DLL

namespace {

using Clock = std::chrono::steady_clock;

VstIntPtr host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? kVstVersion : 0;
}

std::chrono::milliseconds raceTime()
{
    if (const char* pText = std::getenv("SOLVANE_STRESS_SECONDS"))
        if (const int seconds = std::atoi(pText); seconds > 0)
            return std::chrono::seconds(seconds);
    return std::chrono::milliseconds(3000);
}

// Adds and deletes a race makes at least, each a turn that changes the part rows under the host.
constexpr int s_fewest = 3;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The part rows' visible "+" and "−" cells, found by their accessible names.
struct PartCells
{
    std::vector<HWND> add;
    std::vector<HWND> remove;
};

PartCells findPartCells(HWND editor)
{
    struct Walk
    {
        PartCells cells;
        char buttonClass[128] = {};
    } walk;
    EnumChildWindows(
        editor,
        [](HWND hWnd, LPARAM lParam) -> BOOL {
            Walk& w = *reinterpret_cast<Walk*>(lParam);
            if (!IsWindowVisible(hWnd))
                return TRUE;
            char cls[128];
            GetClassNameA(hWnd, cls, sizeof cls);
            // Once a cell was found, only windows of its class are asked for their names.
            if (w.buttonClass[0] != 0 && std::strcmp(cls, w.buttonClass) != 0)
                return TRUE;
            const std::string name = testaccess::accessibleName(hWnd);
            if (name == "Add Part")
                w.cells.add.push_back(hWnd);
            else if (name.rfind("Delete Part ", 0) == 0)
                w.cells.remove.push_back(hWnd);
            else
                return TRUE;
            std::strcpy(w.buttonClass, cls);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return walk.cells;
}

// Takes the messages waiting now, at most `most`, each one a sign that the thread is alive; answers
// how many it took.
int pumpMessages(int most = 1000, const std::function<void()>& beat = {})
{
    MSG msg;
    int taken = 0;
    while (taken < most && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++taken;
        if (beat)
            beat();
    }
    return taken;
}

void click(HWND cell)
{
    PostMessageA(cell, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    PostMessageA(cell, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// Whether part block `part` (0 to 3) shows a value: only parts that exist do.
bool partExists(AEffect* pEffect, int part)
{
    char text[64] = {};
    pEffect->dispatcher(pEffect, effGetParamDisplay, 4 + 602 * part + 7, 0, text, 0.0f);
    return text[0] != 0;
}

}  // namespace

TEST(PartRace, PartsAddedAndDeletedInTheEditorWhileTheHostChangesPrograms)
{
    CoInitialize(nullptr);
    const testsupport::ScopedTempFolder scoped("solvane_part_race");
    const std::filesystem::path& folder = scoped.path();
    const std::filesystem::path dll = folder / "Solvane FM.dll";
    std::filesystem::copy_file(SOLVANE_FM_DLL, dll);
    testbank::writePartCountBank(folder / "Race.svpb", "Race");

    HMODULE hModule = LoadLibraryW(dll.wstring().c_str());
    ASSERT_NE(hModule, nullptr);
    auto entry =
        reinterpret_cast<VstPluginEntry>(reinterpret_cast<void*>(GetProcAddress(hModule, "VSTPluginMain")));
    ASSERT_NE(entry, nullptr);
    AEffect* pEffect = entry(&host);
    ASSERT_NE(pEffect, nullptr);
    auto dispatch = [pEffect](VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                              float opt = 0.0f) {
        return pEffect->dispatcher(pEffect, opcode, index, value, ptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    dispatch(effSetBlockSize, 0, 256);
    dispatch(effMainsChanged, 0, 1);

    // The programs have one, two and three parts.
    for (int program = 1; program <= 3; ++program) {
        dispatch(effSetProgram, 0, program);
        EXPECT_TRUE(partExists(pEffect, program - 1)) << program;
        EXPECT_FALSE(partExists(pEffect, program)) << program;
    }

    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SolvanePartRaceFrame";
    RegisterClassA(&wc);
    const HWND frame = CreateWindowExA(0, wc.lpszClassName, "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                       1300, 800, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(dispatch(effEditOpen, 0, 0, frame), 1);
    pumpMessages();

    // A GUI thread that takes no message for this long has hung for good: the run ends with a
    // failure instead of hanging the test run.
    std::atomic<std::int64_t> heartbeat{Clock::now().time_since_epoch().count()};
    std::atomic<bool> bStop{false};
    std::thread watchdog([&] {
        while (!bStop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto last = Clock::time_point(Clock::duration(heartbeat.load()));
            if (Clock::now() - last > std::chrono::seconds(30)) {
                std::fprintf(stderr, "the host's GUI thread took no message for 30 s\n");
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    });
    std::atomic<int> programChanges{0};
    std::thread hostThread([&] {
        for (int i = 0; !bStop.load(); ++i) {
            dispatch(effSetProgram, 0, i % 4);
            programChanges.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    });
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[] = {left.data(), right.data()};
        while (!bStop.load()) {
            pEffect->processReplacing(pEffect, nullptr, outputs, 256);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });

    int adds = 0;
    int deletes = 0;
    std::chrono::milliseconds longestGap{0};
    auto lastBeat = Clock::now();
    auto nextClick = Clock::now();
    unsigned round = 0;
    // The race lasts its time and until it has made a few adds and deletes, however slow each look
    // for the cells is on a loaded machine (the watchdog still ends a hang).
    const auto end = Clock::now() + raceTime();
    const auto cap = end + std::chrono::minutes(3);
    long long messages = 0;
    const auto beat = [&] { heartbeat.store(Clock::now().time_since_epoch().count()); };
    const auto racing = [&] {
        const auto now = Clock::now();
        return now < cap && (now < end || adds < s_fewest || deletes < s_fewest);
    };
    while (racing()) {
        // A few messages between two looks at the clock, so that the clicks keep their pace while the
        // editor is busy.
        messages += pumpMessages(20, beat);
        dispatch(effEditIdle);
        const auto now = Clock::now();
        longestGap =
            std::max(longestGap, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastBeat));
        lastBeat = now;
        heartbeat.store(now.time_since_epoch().count());
        if (now >= nextClick) {
            const PartCells cells = findPartCells(frame);
            // "+" and "−" in turn. A "−" turn with no part to delete looks again shortly instead
            // of taking the "+": the host's program cycle lasts about as long as the clicks' period,
            // and a look every period can keep catching the programs of one part.
            if (round % 2 == 1 && cells.remove.empty() && !cells.add.empty()) {
                nextClick = now + std::chrono::milliseconds(15);
            } else {
                nextClick = now + std::chrono::milliseconds(120);
                if (!cells.add.empty() && (cells.remove.empty() || round % 2 == 0)) {
                    click(cells.add.front());
                    ++adds;
                } else if (!cells.remove.empty()) {
                    click(cells.remove[round % cells.remove.size()]);
                    ++deletes;
                }
                ++round;
            }
        }
        Sleep(2);
    }
    bStop.store(true);
    hostThread.join();
    audio.join();
    watchdog.join();
    pumpMessages();

    dispatch(effEditClose);
    DestroyWindow(frame);
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
    FreeLibrary(hModule);
    CoUninitialize();

    const std::string log = readFile(folder / "SolvaneFMLog.txt");
    EXPECT_EQ(log.find("Assertion failed"), std::string::npos) << log;
    EXPECT_GE(adds, s_fewest);
    EXPECT_GE(deletes, s_fewest);
    EXPECT_GT(programChanges.load(), 0);
    RecordProperty("adds", adds);
    RecordProperty("deletes", deletes);
    RecordProperty("programChanges", programChanges.load());
    RecordProperty("longestGuiGapMs", static_cast<int>(longestGap.count()));
    std::printf("adds %d, deletes %d, program changes %d, messages %lld, longest GUI gap %d ms\n", adds,
                deletes, programChanges.load(), messages, static_cast<int>(longestGap.count()));
}

#endif
