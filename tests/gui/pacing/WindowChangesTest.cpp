// A window joins the tick whatever its own layers do: changes posted from another thread reach a
// window whose layer answers WM_CREATE, WM_TIMER and the changes' own message itself and passes
// none of them on (a control once skipped its base's WM_CREATE, and every host change to it was
// lost), inside an editor's tick and on a tick of its own, in the window's first life and its next.
#include "../GuiTestSupport.h"

#include "pacing/win/ChangeTick.h"
#include "pacing/win/WindowChanges.h"
#include "platform/ui/ClassRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

namespace {

constexpr UINT s_changeMessage = WM_APP + 0x300;
constexpr UINT s_hostWakeMessage = WM_APP + 0x301;
constexpr UINT_PTR s_ownTimer = 7;

// Stands in for the editor window: it hosts the tick of the windows inside it.
class TickHostWnd : public ui::Wnd, public ChangeTickHost
{
public:
    ChangeTick& changeTick() override { return _tick; }

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (_tick.onMessage(msg, wParam, lParam))
            return 0;
        if (msg == WM_CREATE)
            _tick.setHost(hwnd());
        else if (msg == WM_DESTROY)
            _tick.setHost(nullptr);
        return ui::Wnd::windowProc(msg, wParam, lParam);
    }

private:
    ChangeTick _tick{s_hostWakeMessage};
};

class StubbornWnd : public ui::Wnd
{
public:
    std::uint32_t delivered = 0;
    int ownTimerTicks = 0;
    int sentDirectly = 0;
    WindowChanges changes{*this, s_changeMessage, [this](std::uint32_t bits) { delivered |= bits; }};

protected:
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        switch (msg) {
        case WM_CREATE:
            return 0;
        case WM_TIMER:
            if (wParam == s_ownTimer) {
                ++ownTimerTicks;
                KillTimer(hwnd(), s_ownTimer);
            }
            return 0;
        case s_changeMessage:
            ++sentDirectly;
            return 1;
        default:
            return ui::Wnd::windowProc(msg, wParam, lParam);
        }
    }
};

// A window whose delivery does a step of its work a time and owes the rest.
class SteppingWnd : public ui::Wnd
{
public:
    int stepsLeft = 0;
    int deliveries = 0;
    WindowChanges changes{*this, s_changeMessage, [this](std::uint32_t bits) {
                              ++deliveries;
                              if (--stepsLeft > 0)
                                  changes.owe(bits);
                          }};
};

}  // namespace

TEST(WindowChanges, AWindowThatPassesNoMessageOnStillJoinsTheTickAndKeepsItsOwnMessages)
{
    const std::string cls = ui::registerNamedClass(0, "SolvaneTest.WindowChanges", nullptr);
    guitest::HostWindow host(300, 200);
    TickHostWnd editor;
    ASSERT_TRUE(editor.create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, host.hwnd(), 1));
    const unsigned lostBefore = PostedChanges::unjoinedPosts();
    for (const bool bInEditor : {true, false}) {
        StubbornWnd wnd;
        for (int life = 0; life < 2; ++life) {
            const std::string what =
                std::string(bInEditor ? "in an editor" : "on its own") + ", life " + std::to_string(life);
            ASSERT_TRUE(wnd.create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20},
                                   bInEditor ? editor.hwnd() : host.hwnd(), 2))
                << what;
            wnd.delivered = 0;
            std::thread([&] {
                wnd.changes.post(1u);
                wnd.changes.post(4u);
            }).join();
            EXPECT_TRUE(guitest::pumpUntil([&] { return wnd.delivered == 5u; })) << what;

            // The window's own timer and its message sent directly are still its own; the tick's
            // wakes and timers never reach it.
            const int ticks = wnd.ownTimerTicks;
            SetTimer(wnd.hwnd(), s_ownTimer, 1, nullptr);
            EXPECT_TRUE(guitest::pumpUntil([&] { return wnd.ownTimerTicks > ticks; })) << what;
            EXPECT_EQ(wnd.sendMessage(s_changeMessage), 1) << what;
            EXPECT_EQ(wnd.sentDirectly, life + 1) << what;
            wnd.destroyWindow();
        }
    }
    EXPECT_EQ(PostedChanges::unjoinedPosts(), lostBefore);
}

// Work a delivery owes comes back at the tick's next rounds until it is done, on the editor's tick
// and on the window's own.
TEST(WindowChanges, WorkADeliveryOwesComesAtTheNextRounds)
{
    const std::string cls = ui::registerNamedClass(0, "SolvaneTest.WindowChangesOwe", nullptr);
    guitest::HostWindow host(300, 200);
    TickHostWnd editor;
    ASSERT_TRUE(editor.create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 100}, host.hwnd(), 1));
    for (const bool bInEditor : {true, false}) {
        const char* what = bInEditor ? "in an editor" : "on its own";
        SteppingWnd wnd;
        ASSERT_TRUE(wnd.create(cls.c_str(), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20},
                               bInEditor ? editor.hwnd() : host.hwnd(), 2))
            << what;
        wnd.stepsLeft = 3;
        std::thread([&] { wnd.changes.post(1u); }).join();
        EXPECT_TRUE(guitest::pumpUntil([&] { return wnd.deliveries == 3; })) << what;
        wnd.destroyWindow();
    }
}
