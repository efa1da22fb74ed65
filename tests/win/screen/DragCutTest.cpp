// A drag and drop the host cuts short: the user presses on operator 1's envelope and moves, so the
// envelope's drag starts (OLE's modal loop), and the host's own timer closes the editor 700 ms
// after the press; the button goes up later. The editor's windows are gone under the drag, its
// source and its targets among them, while the drag's data lives only as long as the drag: no
// window may keep it. The host then opens and closes the editor, closes the plug-in, and loads and
// closes it once more. Driven through the product DLL by the pointer, with the host's timers
// running inside the drag's loop as a host's WM_TIMER does.
#include "win/screen/EditorOnScreen.h"

#include <gtest/gtest.h>

#ifdef SOLVANE_FM_DLL

namespace {

using namespace screentest;

// A point of operator 1's envelope graph, above the curve of the init patch's envelope, as the
// editor places it at 96 DPI.
constexpr POINT s_envelope{220, 365};

// What the host's timers do, and when they did it. Thread timers of the test's (the GUI) thread.
struct HostTimers
{
    EditorOnScreen* pHost = nullptr;
    POINT moveTo{};
    bool bMoved = false;
    bool bClosed = false;
    bool bReleased = false;
};
HostTimers s_timers;

// The pointer moves on while the drag runs: no pumping here (moveTo pumps), OLE's drag loop follows
// the pointer itself.
void CALLBACK moveOn(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    SetCursorPos(s_timers.moveTo.x, s_timers.moveTo.y);
    s_timers.bMoved = true;
}

void CALLBACK closeTheEditor(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    s_timers.pHost->closeEditor();
    s_timers.bClosed = true;
}

void CALLBACK letGo(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    leftUp();
    s_timers.bReleased = true;
}

}  // namespace

TEST(DragCut, TheHostClosingTheEditorUnderADragLeavesThePluginWhole)
{
    {
        EditorOnScreen host("solvane_drag_cut");
        ASSERT_TRUE(host.loaded());
        ASSERT_TRUE(host.openEditor());
        const EditCalls start = editCalls();
        const POINT press = host.onScreen(s_envelope.x, s_envelope.y);
        s_timers = HostTimers{&host, POINT{press.x + 40, press.y + 25}};
        moveTo(press);
        SetTimer(nullptr, 0, 300, &moveOn);
        SetTimer(nullptr, 0, 700, &closeTheEditor);
        SetTimer(nullptr, 0, 2200, &letGo);
        leftDown();
        ASSERT_TRUE(pumpUntil([] { return s_timers.bReleased; }));
        pumpFor(300);
        EXPECT_TRUE(s_timers.bMoved);
        EXPECT_TRUE(s_timers.bClosed);
        EXPECT_EQ(editCalls().begins - start.begins, editCalls().ends - start.ends) << "every gesture ended";

        // The editor opens and closes again as before; the plug-in's close follows.
        ASSERT_TRUE(host.openEditor());
        moveTo(host.onScreen(s_envelope.x, s_envelope.y));
        host.settle(100);
        host.closeEditor();
    }
    // The plug-in loaded and closed once more in the same process.
    EditorOnScreen again("solvane_drag_cut_again");
    ASSERT_TRUE(again.loaded());
    ASSERT_TRUE(again.openEditor());
    again.closeEditor();
}

#endif
