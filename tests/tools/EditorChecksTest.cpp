// The validator's editor checks on a windowing platform of the test's own: frames are records that
// count the windows an editor puts in them. A plug-in of the test's own has an editor that behaves,
// or fails in one way at a time; each fault fails its check and no other.
#include "vsthost/validate/EditorChecks.h"
#include "vsthost/session/HostSession.h"
#include "vsthost/validate/Validator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <list>
#include <map>
#include <string>

using namespace VstHost;

namespace {

struct FakeFrame
{
    int width = 0;
    int height = 0;
    int windows = 0;  // the editor's windows inside it
};

class FakePlatform final : public EditorPlatform
{
public:
    void* makeFrame(int width, int height) override
    {
        if (bNoDisplay)
            return nullptr;
        frames.push_back({width, height, 0});
        return &frames.back();
    }
    void destroyFrame(void* pFrame) override
    {
        frames.remove_if([pFrame](const FakeFrame& f) { return &f == pFrame; });
    }
    void pump() override { ++pumps; }
    int childWindows(void* pFrame) override { return static_cast<FakeFrame*>(pFrame)->windows; }
    bool watchGdiObjects(const std::string&) override { return true; }
    std::int64_t liveGdiObjects() override { return s_liveGdiObjects.load(); }

    std::list<FakeFrame> frames;
    int pumps = 0;
    bool bNoDisplay = false;
    static inline std::atomic<std::int64_t> s_liveGdiObjects{0};
};

enum class Fault
{
    none,
    noRect,              // no rectangle before open
    openFails,           // effEditOpen answers 0
    noWindow,            // open answers 1 but makes no window
    windowLeftOnClose,   // close leaves the window
    brokenByCloseFirst,  // a close without open leaves it unable to open
    secondWindow,        // a second open makes a second window
    gdiLeak,             // every open leaves a GDI object behind
    nanWhileOpen,        // the audio is NaN while the editor is open
};

Fault s_fault = Fault::none;

// A plug-in record of the test's own, with a dispatcher that answers the editor's calls.
struct FakePlugin
{
    AEffect effect{};
    ERect rect{0, 0, 120, 320};
    FakeFrame* pOpenIn = nullptr;
    int windowsMade = 0;
    bool bBroken = false;
    std::atomic<bool> bOpen{false};

    static VstIntPtr dispatcher(AEffect* e, VstInt32 opcode, VstInt32, VstIntPtr, void* ptr, float)
    {
        auto* self = static_cast<FakePlugin*>(e->object);
        switch (opcode) {
        case effClose:
            delete self;
            return 1;
        case effEditGetRect:
            if (s_fault == Fault::noRect && self->pOpenIn == nullptr)
                return 0;
            *static_cast<ERect**>(ptr) = &self->rect;
            return 1;
        case effEditOpen:
            return self->open(static_cast<FakeFrame*>(ptr));
        case effEditClose:
            if (self->pOpenIn == nullptr) {
                self->bBroken = s_fault == Fault::brokenByCloseFirst;
                return 0;
            }
            if (s_fault != Fault::windowLeftOnClose)
                self->pOpenIn->windows -= self->windowsMade;
            self->pOpenIn = nullptr;
            self->windowsMade = 0;
            self->bOpen.store(false);
            return 1;
        default:
            return 0;
        }
    }

    VstIntPtr open(FakeFrame* pFrame)
    {
        if (s_fault == Fault::openFails || bBroken || pFrame == nullptr)
            return 0;
        if (pOpenIn != nullptr && s_fault != Fault::secondWindow)
            return 1;  // already open: keeps its window
        if (s_fault == Fault::gdiLeak)
            FakePlatform::s_liveGdiObjects.fetch_add(1);
        if (s_fault != Fault::noWindow) {
            ++pFrame->windows;
            windowsMade = pOpenIn == pFrame ? windowsMade + 1 : 1;
        }
        pOpenIn = pFrame;
        bOpen.store(true);
        return 1;
    }

    static void process(AEffect* e, float**, float** outputs, VstInt32 frames)
    {
        auto* self = static_cast<FakePlugin*>(e->object);
        const float value = s_fault == Fault::nanWhileOpen && self->bOpen.load() ? std::nanf("") : 0.0f;
        for (int c = 0; c < 2; ++c)
            for (VstInt32 i = 0; i < frames; ++i)
                outputs[c][i] = value;
    }
    static void setParameter(AEffect*, VstInt32, float) {}
    static float getParameter(AEffect*, VstInt32) { return 0.0f; }
};

AEffect* fakeEntry(AudioMasterCallback)
{
    auto* plugin = new FakePlugin;
    AEffect& e = plugin->effect;
    e.magic = kEffectMagic;
    e.dispatcher = &FakePlugin::dispatcher;
    e.processReplacing = &FakePlugin::process;
    e.setParameter = &FakePlugin::setParameter;
    e.getParameter = &FakePlugin::getParameter;
    e.numParams = 2;
    e.numOutputs = 2;
    e.flags = effFlagsHasEditor | effFlagsCanReplacing | effFlagsIsSynth;
    e.object = plugin;
    return &e;
}

// Each check on a fresh instance, as the validator runs them: the failing checks' problems by
// name. A failed gate skips the rest.
std::map<std::string, std::string> runChecks(Fault fault, FakePlatform& platform)
{
    s_fault = fault;
    FakePlatform::s_liveGdiObjects.store(0);
    std::map<std::string, std::string> problems;
    for (const EditorCheck& check : editorChecks(20)) {
        HostSession session;
        session.create(&fakeEntry);
        session.configure(48000, 256);
        const std::string problem = check.body(session, platform, ProcessProbe{}, "fake.dll");
        session.close();
        if (!problem.empty()) {
            problems[check.name] = problem;
            if (check.bGate)
                break;
        }
    }
    s_fault = Fault::none;
    return problems;
}

}  // namespace

TEST(EditorChecks, AnEditorThatBehavesPassesEveryCheckAndLeavesNoFrame)
{
    FakePlatform platform;
    EXPECT_TRUE(runChecks(Fault::none, platform).empty());
    EXPECT_TRUE(platform.frames.empty());
    EXPECT_GT(platform.pumps, 40);
}

TEST(EditorChecks, EachFaultFailsItsOwnCheck)
{
    struct Case
    {
        Fault fault;
        const char* check;    // the start of the failing check's name
        const char* problem;  // part of its problem
    };
    const Case cases[] = {
        {Fault::noRect, "the editor gives", "no rectangle before the editor opens"},
        {Fault::openFails, "the editor opens", "effEditOpen fails"},
        {Fault::noWindow, "the editor opens", "made no window"},
        {Fault::windowLeftOnClose, "the editor opens", "left after close"},
        {Fault::brokenByCloseFirst, "close, idle and", "fails after close and idle"},
        {Fault::secondWindow, "a second open", "changed its windows from 1 to 2"},
        {Fault::gdiLeak, "20 editor open", "GDI objects made by the plug-in went from"},
        {Fault::nanWhileOpen, "the editor open", "NaN or infinite samples"},
    };
    for (const Case& c : cases) {
        FakePlatform platform;
        const std::map<std::string, std::string> problems = runChecks(c.fault, platform);
        ASSERT_EQ(problems.size(), 1u) << c.check;
        EXPECT_EQ(problems.begin()->first.rfind(c.check, 0), 0u) << problems.begin()->first;
        EXPECT_NE(problems.begin()->second.find(c.problem), std::string::npos) << problems.begin()->second;
        EXPECT_TRUE(platform.frames.empty()) << c.check;
    }
}

// Without a display the editor is never opened: the first check that needs a window fails saying
// what is missing, and the rest are skipped.
TEST(EditorChecks, WithoutADisplayTheGateSaysSo)
{
    FakePlatform platform;
    platform.bNoDisplay = true;
    const std::map<std::string, std::string> problems = runChecks(Fault::none, platform);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems.begin()->first.rfind("the editor opens", 0), 0u) << problems.begin()->first;
    EXPECT_NE(problems.begin()->second.find("validate needs a display"), std::string::npos)
        << problems.begin()->second;
}
