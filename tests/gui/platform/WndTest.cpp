/*
 * Creates real windows under a HostWindow parent and checks which object hears which message, and
 * what is left once a window is refused, destroyed or detached. Small classes override windowProc
 * to record, refuse, throw or delete themselves and pass the rest down to ui::Wnd; the tests then
 * read what those objects recorded. Later tests cover the control layer above: class names, focus,
 * erasing, compositing and scaling. The error sink, the Wine override and the scale factor are set
 * outside any one window, so a test that changes one also resets it.
 */
#include "../GuiTestSupport.h"

#include "controls/base/CustomWnd.h"
#include "controls/drawing/Scaling.h"
#include "platform/ui/ClassRegistry.h"
#include "platform/ui/Env.h"
#include "platform/ui/ErrorLog.h"
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records the messages it sees, and can refuse creation or throw.
class RecordingWnd : public ui::Wnd
{
public:
    std::vector<UINT> seen;
    bool refuseCreate = false;
    bool throwOnPaint = false;
    // Tells the two ways of attaching apart: subclassWindow brings it to 1, createEx leaves it at
    // 0.
    int subclassCalls = 0;

protected:
    void preSubclassWindow() override { ++subclassCalls; }
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        // Recorded before the checks below, so a message that is refused or throws still shows up
        // in the list.
        seen.push_back(msg);
        // Answering WM_CREATE with -1 makes the system destroy the half-made window and the
        // creation call return null.
        if (msg == WM_CREATE && refuseCreate)
            return -1;
        if (msg == WM_PAINT && throwOnPaint)
            throw std::runtime_error("paint failed");
        return ui::Wnd::windowProc(msg, w, l);
    }
};

bool contains(const std::vector<UINT>& v, UINT msg)
{
    for (UINT m : v)
        if (m == msg)
            return true;
    return false;
}

// These are edges, not a position and size: the window is 100 wide and 50 high.
const RECT s_rect{10, 10, 110, 60};

}  // namespace

TEST(Wnd, CreationAttachesOwnAndSystemClassesBeforeTheirFirstMessages)
{
    guitest::HostWindow host;
    const std::string own =
        ui::registerNamedClass(0, "SolvaneTest.Own", LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)));
    for (const char* cls : {own.c_str(), "STATIC", "BUTTON", "EDIT"}) {
        RecordingWnd w;
        ASSERT_TRUE(w.createEx(0, cls, "x", WS_CHILD | WS_VISIBLE, s_rect, host.hwnd(), 5)) << cls;
        EXPECT_EQ(ui::Wnd::fromHandle(w.hwnd()), &w) << cls;
        ASSERT_FALSE(w.seen.empty()) << cls;
        // WM_NCCREATE arrives inside the creation call, before any handle is returned. Finding it
        // here shows that the object was attached during the call and not afterwards.
        EXPECT_TRUE(contains(w.seen, WM_NCCREATE)) << cls;
        EXPECT_TRUE(contains(w.seen, WM_CREATE)) << cls;
        EXPECT_EQ(w.getDlgCtrlID(), 5) << cls;
    }
    // Made while another of the class is being made: each object takes its own window, the outer
    // one passing messages down through the class's procedure while the inner one is pending.
    struct NestingWnd : RecordingWnd
    {
        RecordingWnd inner;
        std::string cls;
        LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
        {
            // By now the outer window has its handle, so it can be the parent, but its own
            // creation is unfinished. The inner creation runs to its end before the outer
            // WM_CREATE is passed down.
            if (msg == WM_CREATE)
                inner.createEx(0, cls.c_str(), "in", WS_CHILD | WS_VISIBLE, s_rect, hwnd(), 6);
            return RecordingWnd::windowProc(msg, w, l);
        }
    } outer;
    // Has to be set before createEx, because the inner window is made from this name during that
    // call.
    outer.cls = own;
    ASSERT_TRUE(outer.createEx(0, own.c_str(), "out", WS_CHILD | WS_VISIBLE, s_rect, host.hwnd(), 7));
    ASSERT_NE(outer.inner.hwnd(), nullptr);
    EXPECT_EQ(GetParent(outer.inner.hwnd()), outer.hwnd());
    EXPECT_EQ(ui::Wnd::fromHandle(outer.inner.hwnd()), &outer.inner);
    // The casts give both pointers one type, which the braced list needs: the outer object is a
    // NestingWnd, the inner one a plain RecordingWnd.
    for (const RecordingWnd* w :
         {static_cast<const RecordingWnd*>(&outer), static_cast<const RecordingWnd*>(&outer.inner)}) {
        ASSERT_FALSE(w->seen.empty());
        EXPECT_EQ(w->seen.front(), static_cast<UINT>(WM_NCCREATE));
    }
    // The first top-level window of a thread, during whose creation Wine also makes its IME
    // window (which passes the creation hook too).
    bool attached = false, sawCreate = false;
    // The window is made and destroyed on this thread, since only the thread that created a window
    // can destroy it. The results go into locals that are read after join, when the thread can no
    // longer write them.
    std::thread([&] {
        RecordingWnd top;
        attached = top.createEx(0, own.c_str(), "top", WS_POPUP, s_rect, nullptr, 0) &&
                   ui::Wnd::fromHandle(top.hwnd()) == &top;
        sawCreate = contains(top.seen, WM_NCCREATE) && contains(top.seen, WM_CREATE);
        char name[64]{};
        GetClassNameA(top.hwnd(), name, sizeof name);
        // The handle lookup above would also succeed if the object had taken the wrong window, so
        // the class name is compared as well.
        attached = attached && own == name;
    }).join();
    EXPECT_TRUE(attached);
    EXPECT_TRUE(sawCreate);
}

TEST(Wnd, RefusedCreationLeavesNoWindowAndTheObjectCreatesAgain)
{
    guitest::HostWindow host;
    RecordingWnd w;
    w.refuseCreate = true;
    EXPECT_FALSE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    EXPECT_EQ(w.hwnd(), nullptr);
    // The refused window is still torn down through the object, which hears its last message
    // before the handle is cleared.
    EXPECT_TRUE(contains(w.seen, WM_NCDESTROY));

    w.refuseCreate = false;
    ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    // Kept aside because hwnd() is null after destroyWindow, and the old handle is needed to show
    // that the lookup has forgotten it.
    const HWND first = w.hwnd();
    EXPECT_TRUE(w.destroyWindow());
    EXPECT_EQ(w.hwnd(), nullptr);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(ui::Wnd::fromHandle(first), nullptr);
    ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    EXPECT_NE(w.hwnd(), nullptr);
}

TEST(Wnd, TheDestructorDestroysALiveWindow)
{
    // Declared outside the inner block, so the parent is still alive when w goes and cannot be
    // what destroys the child.
    guitest::HostWindow host;
    HWND h = nullptr;
    {
        RecordingWnd w;
        ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
        h = w.hwnd();
    }
    EXPECT_FALSE(IsWindow(h));
}

TEST(Wnd, SubclassingAttachesAnExistingWindowAndRunsItsHook)
{
    guitest::HostWindow host;
    // Made straight through the system, so no object knows this window until subclassWindow
    // attaches one.
    HWND edit =
        CreateWindowExA(0, "EDIT", "abc", WS_CHILD, 0, 0, 50, 20, host.hwnd(), nullptr, nullptr, nullptr);
    RecordingWnd w;
    ASSERT_TRUE(w.subclassWindow(edit));
    EXPECT_EQ(w.subclassCalls, 1);
    EXPECT_EQ(w.getWindowText(), "abc");  // the message went through the object to EDIT's own procedure
    EXPECT_TRUE(contains(w.seen, WM_GETTEXT));
    // Detaching returns the handle and leaves the window alive, so the test destroys it itself.
    EXPECT_EQ(w.unsubclassWindow(), edit);
    EXPECT_EQ(ui::Wnd::fromHandle(edit), nullptr);
    DestroyWindow(edit);

    RecordingWnd created;
    ASSERT_TRUE(created.createEx(0, "EDIT", "", WS_CHILD, s_rect, host.hwnd(), 1));
    EXPECT_EQ(created.subclassCalls, 0);  // creation never runs the subclass hook
}

namespace {

// Three layers: each handles one message of its own and passes the rest down.
class LayerA : public ui::Wnd
{
public:
    // Shared by all the layers above; the order of its entries is the order in which they ran.
    std::vector<std::string> trail;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_APP + 10) {
            trail.push_back("A");
            return 1;
        }
        return ui::Wnd::windowProc(msg, w, l);
    }
};

// The base is a template parameter, so trail has to be reached through this-> to be found.
template <typename Base> class LayerB : public Base
{
protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_APP + 10 || msg == WM_APP + 11) {
            // Noted before the call down, which is why B stands ahead of A in the trail.
            this->trail.push_back("B");
            return Base::windowProc(msg, w, l) + 10;
        }
        return Base::windowProc(msg, w, l);
    }
};

template <typename Base> class LayerC : public Base
{
protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_APP + 12) {
            this->trail.push_back("C");
            return 7;  // replaces every layer below
        }
        return Base::windowProc(msg, w, l);
    }
};

}  // namespace

TEST(Wnd, LayersReplaceOrFallThroughToTheLayerBelow)
{
    guitest::HostWindow host;
    LayerC<LayerB<LayerA>> w;
    ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    // LayerC passes the message on, LayerB calls down and LayerA answers 1, so the result is 1 +
    // 10 = 11.
    EXPECT_EQ(w.sendMessage(WM_APP + 10), 11);
    EXPECT_EQ(w.trail, (std::vector<std::string>{"B", "A"}));
    w.trail.clear();
    EXPECT_EQ(w.sendMessage(WM_APP + 11), 10);  // B, then the default processing answers 0
    EXPECT_EQ(w.trail, (std::vector<std::string>{"B"}));
    w.trail.clear();
    EXPECT_EQ(w.sendMessage(WM_APP + 12), 7);
    EXPECT_EQ(w.trail, (std::vector<std::string>{"C"}));
}

TEST(Wnd, AnExceptionInAMessageIsLoggedAndAnsweredSafely)
{
    std::vector<std::string> log;
    // The sink holds log by reference, so it has to be cleared before log goes out of scope.
    ui::setErrorSink([&](const std::string& line) { log.push_back(line); });
    guitest::HostWindow host;
    RecordingWnd w;
    w.throwOnPaint = true;
    ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, s_rect, host.hwnd(), 1));
    InvalidateRect(w.hwnd(), nullptr, TRUE);
    // Sends WM_PAINT at once for the area just invalidated, so the handler throws within this
    // call.
    UpdateWindow(w.hwnd());
    guitest::pump();
    ui::setErrorSink(nullptr);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("paint failed"), std::string::npos);
    // The paint was answered by validating the window, so no second WM_PAINT is pending.
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(w.hwnd(), &update, FALSE));
}

namespace {

class Custom : public Controls::CustomWnd
{
public:
    using CustomWnd::CustomWnd;
    int erased = 0;

protected:
    // Only counts and paints nothing.
    void eraseBackground(ui::Dc*) override { ++erased; }
};

}  // namespace

TEST(CustomWnd, ClassesAreSharedAndDialogClassNamesDerived)
{
    // Equal styles give a and b one class name; CS_DBLCLKS gives c another.
    Custom a(0, nullptr, 0), b(0, nullptr, 0), c(CS_DBLCLKS, nullptr, 0);
    EXPECT_EQ(a.className(), b.className());
    EXPECT_NE(std::string(a.className()), std::string(c.className()));

    // With style 0 the dialog class gets a derived name, while s_anyClassStyle keeps the given
    // name as it is.
    Custom dialogStyle0(0, "#32770", 0), dialogAsIs(ui::s_anyClassStyle, "#32770", 0);
    EXPECT_STREQ(dialogStyle0.className(), "D327700");
    EXPECT_STREQ(dialogAsIs.className(), "#32770");

    guitest::HostWindow host;
    ASSERT_TRUE(dialogStyle0.createEx(0, "ignored", "", WS_CHILD, s_rect, host.hwnd(), 1));
    char name[64]{};
    GetClassNameA(dialogStyle0.hwnd(), name, sizeof name);
    EXPECT_STREQ(name, "D327700");  // the stored class wins over the class the call names
}

TEST(CustomWnd, ClicksAndTheWheelLeaveNoFocusAndTheSystemNeverErases)
{
    guitest::HostWindow host;
    HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, host.hwnd(), nullptr,
                                nullptr, nullptr);
    Custom w(0, nullptr, 0);
    ASSERT_TRUE(w.createEx(0, nullptr, "", WS_CHILD | WS_VISIBLE, s_rect, host.hwnd(), 1));
    for (UINT msg : {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN}) {
        // Focus goes back to the edit control before each message, so a null focus afterwards is
        // the work of that message and not of the one before.
        SetFocus(edit);
        ASSERT_EQ(GetFocus(), edit);
        w.sendMessage(msg, 0, MAKELPARAM(5, 5));
        EXPECT_EQ(GetFocus(), nullptr) << msg;
    }
    SetFocus(edit);
    EXPECT_EQ(w.sendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0), TRUE);
    EXPECT_EQ(GetFocus(), nullptr);

    HDC dc = GetDC(w.hwnd());
    // TRUE tells the system that the background is dealt with, so it does not erase it itself.
    EXPECT_EQ(w.sendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), TRUE);
    ReleaseDC(w.hwnd(), dc);
    // A lower bound, because the visible window may have been erased before this message too.
    EXPECT_GE(w.erased, 1);
}

TEST(CustomWnd, CompositedOnlyUnderACompositedAncestorAndNeverUnderWine)
{
    guitest::HostWindow composited(200, 100, WS_EX_COMPOSITED);
    guitest::HostWindow plain(200, 100);
    for (bool wine : {false, true}) {
        // Set before the windows are created, so that both creation and the isComposited question
        // see the override.
        ui::env::setWineOverride(wine);
        Custom inside(0, nullptr, 0), outside(0, nullptr, 0);
        ASSERT_TRUE(inside.createEx(0, nullptr, "", WS_CHILD, s_rect, composited.hwnd(), 1));
        ASSERT_TRUE(outside.createEx(0, nullptr, "", WS_CHILD, s_rect, plain.hwnd(), 1));
        EXPECT_EQ(inside.isComposited(), !wine);
        EXPECT_FALSE(outside.isComposited());
    }
    // Dropping the override brings back real detection, which the next line checks.
    ui::env::setWineOverride(std::nullopt);
    EXPECT_TRUE(ui::env::isWine());  // these tests run under Wine
}

TEST(BitmapBackgroundProvider, AnswersNothingWithoutItsOwnerWindow)
{
    Custom owner(0, nullptr, 0), child(0, nullptr, 0);
    Controls::BitmapBackgroundProvider provider;
    // The owner object exists but was never given a window, and in that case the answer is 0.
    provider.owner = &owner;
    const POINT p{1, 1};
    EXPECT_EQ(provider.getPixel(&child, &p), 0u);
}

TEST(Scaling, WindowScalesFollowTheDpiAndTheUserFactor)
{
    guitest::HostWindow host;
    struct Restore
    {
        // A destructor resets the factor even when a failed ASSERT leaves the test early.
        ~Restore() { Controls::setScaleFactor(1.0f); }
    } restore;
    const Controls::ScalePair dpi = Controls::getDpi(host.hwnd());
    EXPECT_EQ(dpi.x(), 96.0f);  // the test prefix's display
    Controls::setScaleFactor(1.5f);
    const Controls::ScalePair ui = Controls::getUIScale(host.hwnd());
    // At 96 dpi the display's share is 1.0, so the UI scale is the user factor alone; the DPI
    // scale below leaves that factor out.
    EXPECT_FLOAT_EQ(ui.x(), 1.5f);
    EXPECT_FLOAT_EQ(Controls::getDpiScale(host.hwnd()).y(), 1.0f);
    RECT out{};
    Controls::scaleRectForWindow(out, host.hwnd(), RECT{1, 1, 2, 2});
    // The left edge 1 × 1.5 = 1.5 becomes 2. The right edge is 4, although 2 × 1.5 is 3: that fits
    // scaling the width of 1 to 2 as well and adding it to the new left edge.
    EXPECT_EQ(out.left, 2);
    EXPECT_EQ(out.right, 4);
    Controls::setScaleFactor(1.0f);
    // The unit is a tenth of a point: 90 is 9 points, and 9 × 96 / 72 = 12 pixels.
    EXPECT_EQ(Controls::pointsToPixels(host.hwnd(), 90), 12);
    EXPECT_EQ(Controls::pixelsToPoints(host.hwnd(), 12), 90);
}

namespace {

class ThrowingWnd : public ui::Wnd
{
public:
    // 0 is WM_NULL, which creating or destroying a window does not send, so it serves as "throw on
    // nothing".
    UINT throwOn = 0;

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == throwOn)
            throw std::runtime_error("handler failed");
        return ui::Wnd::windowProc(msg, w, l);
    }
};

}  // namespace

TEST(Wnd, ExceptionsInCreationAndDestructionLeaveTheObjectUsable)
{
    std::vector<std::string> log;
    ui::setErrorSink([&](const std::string& line) { log.push_back(line); });
    guitest::HostWindow host;
    for (UINT msg : {UINT(WM_NCCREATE), UINT(WM_CREATE)}) {
        ThrowingWnd w;
        w.throwOn = msg;
        EXPECT_FALSE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1)) << msg;
        EXPECT_EQ(w.hwnd(), nullptr);
        w.throwOn = 0;
        EXPECT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1)) << msg;
    }
    ThrowingWnd w;
    ASSERT_TRUE(w.createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    // Set only once the window exists, so the throw comes from its destruction.
    w.throwOn = WM_NCDESTROY;
    const HWND h = w.hwnd();
    EXPECT_TRUE(w.destroyWindow());
    EXPECT_EQ(w.hwnd(), nullptr);  // forgotten all the same
    EXPECT_EQ(ui::Wnd::fromHandle(h), nullptr);
    ui::setErrorSink(nullptr);
    // One line for each throw: WM_NCCREATE, WM_CREATE and WM_NCDESTROY. The repeated creations add
    // none.
    EXPECT_EQ(log.size(), 3u);
}

namespace {

// Deletes itself when told to, in the middle of handling a message.
class SelfDeletingWnd : public ui::Wnd
{
public:
    // The flag lives outside the object, since the object cannot be asked anything once it is
    // gone.
    explicit SelfDeletingWnd(bool* pDeleted) : _pDeleted(pDeleted) {}
    ~SelfDeletingWnd() override { *_pDeleted = true; }

protected:
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_APP + 20) {
            // No member may be used from here on, nor the base procedure called, so the answer is
            // a constant. The code that called windowProc must likewise not touch the object
            // afterwards.
            delete this;
            return 5;
        }
        return ui::Wnd::windowProc(msg, w, l);
    }

private:
    bool* _pDeleted;
};

}  // namespace

TEST(Wnd, AnObjectMayDeleteItselfWhileHandlingAMessage)
{
    guitest::HostWindow host;
    bool deleted = false;
    // Has to come from new, because the object ends itself with delete.
    auto* w = new SelfDeletingWnd(&deleted);
    ASSERT_TRUE(w->createEx(0, "STATIC", "", WS_CHILD, s_rect, host.hwnd(), 1));
    const HWND h = w->hwnd();
    // Sent to the saved handle and not through w, which dangles once the message is handled. The 5
    // shows that the answer still reaches the sender.
    EXPECT_EQ(SendMessageA(h, WM_APP + 20, 0, 0), 5);
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(IsWindow(h));
}
