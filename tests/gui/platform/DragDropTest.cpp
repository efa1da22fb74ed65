// OLE drag and drop through our class layer: the effect filter and the drop source's defaults as
// tables; the data source's copies; drop targets driven through their IDropTarget methods with a
// real data source (a drop accepted, one refused, one over the scroll zone); and one whole drag
// through OLE's own loop under Wine, driven by synthetic mouse input from a second thread.
#include "../DragTestSupport.h"
#include "../GuiTestSupport.h"

#include "platform/ui/DragDrop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using guitest::pump;

constexpr CLIPFORMAT s_format = ui::s_privateFormat;

// A list-like target: it takes a four-byte operator index, refuses anything else, and scrolls
// within 8 pixels of its top and bottom edges.
class RecordingTarget : public ui::DropTarget
{
public:
    std::vector<std::string> calls;
    DWORD answer = DROPEFFECT_COPY;
    std::vector<std::uint8_t> dropped;

    DWORD onDragEnter(ui::DataObjectView& data, DWORD keys, POINT point) override
    {
        calls.push_back("enter");
        return decide(data);
    }
    DWORD onDragOver(ui::DataObjectView& data, DWORD keys, POINT point) override
    {
        calls.push_back("over");
        return decide(data);
    }
    DWORD onDragScroll(DWORD keys, POINT point) override
    {
        RECT client{};
        GetClientRect(window(), &client);
        return scrollZone(client, point, 8) != 0 ? DROPEFFECT_SCROLL | DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    void onDragLeave() override { calls.push_back("leave"); }
    bool onDrop(ui::DataObjectView& data, DWORD effect, POINT point) override
    {
        calls.push_back("drop " + std::to_string(effect));
        dropped = data.getBytes(s_format);
        return true;
    }

private:
    DWORD decide(ui::DataObjectView& data) const
    {
        HGLOBAL h = data.getGlobalData(s_format);
        const bool bRecord = h != nullptr && GlobalSize(h) == 4;
        if (h != nullptr)
            GlobalFree(h);
        return bRecord ? answer : DROPEFFECT_NONE;
    }
};

// Counts the feedbacks of a drag that starts at once.
class ImmediateSource : public guitest::ImmediateDragSource<ui::DropSource>
{
public:
    std::atomic<int> feedbacks{0};
    HRESULT giveFeedback(DWORD effect) override
    {
        ++feedbacks;
        return ui::DropSource::giveFeedback(effect);
    }
};

using guitest::screenPoint;

class DragDropTest : public ::testing::Test
{
protected:
    // A list-like child window of the host with the target registered on it.
    void listWithTarget(ui::Wnd& list, RecordingTarget& target)
    {
        ASSERT_TRUE(
            list.createEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{10, 10, 210, 210}, host.hwnd(), 0));
        ASSERT_TRUE(target.registerWith(list.hwnd()));
    }
    // The target's record: a four-byte operator index.
    static void cacheRecord(ui::DataSource& data, std::uint32_t index) { data.cacheBytes(s_format, &index, 4); }

    ui::OleSession ole;
    guitest::HostWindow host{400, 300};
};

}  // namespace

TEST(DropEffectFilter, AnswersThatShareABitPassWholeAndLoneOnesFallBack)
{
    constexpr DWORD C = DROPEFFECT_COPY, M = DROPEFFECT_MOVE, L = DROPEFFECT_LINK, S = DROPEFFECT_SCROLL;
    struct Case
    {
        DWORD answer, allowed, seen;
    };
    const Case cases[] = {
        {C, C | M, C}, {C | L, C, C | L}, {M | L, L, M | L}, {C, M, M},         {C, L, L},         {C, 0, 0},
        {M, C, C},     {M, L, L},         {L, C | M, 0},     {C | S, M, M | S}, {0, C | M | L, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::filterDropEffect(c.answer, c.allowed), c.seen) << c.answer << " " << c.allowed;
}

TEST(DropSourceDefaults, EscapeOrTheOtherButtonCancelReleaseDropsOnceStarted)
{
    struct Case
    {
        bool bStarted;
        BOOL bEscape;
        DWORD keys;
        HRESULT result;
    };
    const Case cases[] = {
        {true, FALSE, MK_LBUTTON, S_OK},
        {true, TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
        {true, FALSE, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
        {true, FALSE, 0, DRAGDROP_S_DROP},
        {false, FALSE, 0, DRAGDROP_S_CANCEL},
        {true, FALSE, MK_LBUTTON | MK_SHIFT | MK_CONTROL, S_OK},
    };
    for (const Case& c : cases) {
        ui::DropSource source;
        if (c.bStarted)
            source.setStarted(true);
        EXPECT_EQ(source.queryContinueDrag(c.bEscape, c.keys), c.result) << c.keys;
        EXPECT_EQ(source.giveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    }
}

TEST_F(DragDropTest, DataSourceHandsOutCopiesOfItsBlocks)
{
    ui::DataSource source;
    const std::uint32_t index = 3;
    ASSERT_TRUE(source.cacheBytes(s_format, &index, sizeof index));
    FORMATETC format{s_format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(source.QueryGetData(&format), S_OK);
    STGMEDIUM a{};
    STGMEDIUM b{};
    ASSERT_EQ(source.GetData(&format, &a), S_OK);
    ASSERT_EQ(source.GetData(&format, &b), S_OK);
    EXPECT_NE(a.hGlobal, b.hGlobal);
    EXPECT_EQ(GlobalSize(a.hGlobal), 4u);
    std::uint32_t read = 0;
    std::memcpy(&read, GlobalLock(a.hGlobal), 4);
    GlobalUnlock(a.hGlobal);
    EXPECT_EQ(read, index);
    ReleaseStgMedium(&a);
    ReleaseStgMedium(&b);

    FORMATETC other{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(source.GetData(&other, &a), DV_E_FORMATETC);
    FORMATETC stream{s_format, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTREAM};
    EXPECT_EQ(source.QueryGetData(&stream), DV_E_FORMATETC);
    IEnumFORMATETC* pEnum = nullptr;
    ASSERT_EQ(source.EnumFormatEtc(DATADIR_GET, &pEnum), S_OK);
    FORMATETC listed{};
    ULONG got = 0;
    EXPECT_EQ(pEnum->Next(1, &listed, &got), S_OK);
    EXPECT_EQ(listed.cfFormat, s_format);
    pEnum->Release();
}

TEST_F(DragDropTest, TargetAcceptsItsRecordRefusesOthersAndScrollsNearItsEdges)
{
    ui::Wnd list;
    RecordingTarget target;
    listWithTarget(list, target);
    ui::DataSource record;
    cacheRecord(record, 5);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    ASSERT_EQ(target.DragEnter(&record, MK_LBUTTON, screenPoint(list.hwnd(), 50, 100), &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.DragOver(MK_LBUTTON, screenPoint(list.hwnd(), 60, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    // Near the bottom edge the list scrolls, and the item under the point is not asked.
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.DragOver(MK_LBUTTON, screenPoint(list.hwnd(), 60, 196), &effect);
    EXPECT_EQ(effect, DROPEFFECT_SCROLL | DROPEFFECT_COPY);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    target.Drop(&record, 0, screenPoint(list.hwnd(), 60, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "over", "drop 1"}));
    EXPECT_EQ(target.dropped, (std::vector<std::uint8_t>{5, 0, 0, 0}));

    // A block of the wrong size is refused: no drop, the target hears the drag leave.
    target.calls.clear();
    ui::DataSource wrong;
    const std::uint64_t big = 5;
    wrong.cacheBytes(s_format, &big, 8);
    effect = DROPEFFECT_COPY;
    target.DragEnter(&wrong, MK_LBUTTON, screenPoint(list.hwnd(), 50, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = DROPEFFECT_COPY;
    target.Drop(&wrong, 0, screenPoint(list.hwnd(), 50, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "over", "leave"}));
    target.revoke();
}

TEST_F(DragDropTest, AWholeDragThroughOleDropsOnTheTargetWindow)
{
    ASSERT_TRUE(ole.isReady());
    ui::Wnd from;
    ui::Wnd to;
    // Plain windows (a static control is transparent to the hit test that finds the target).
    ASSERT_TRUE(
        from.createEx(0, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 150}, host.hwnd(), 0));
    ASSERT_TRUE(
        to.createEx(0, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE, RECT{200, 0, 350, 150}, host.hwnd(), 0));
    RecordingTarget target;
    ASSERT_TRUE(target.registerWith(to.hwnd()));
    pump();
    ui::DataSource data;
    const std::uint32_t index = 2;
    data.cacheBytes(s_format, &index, 4);
    ImmediateSource source;

    // A second thread presses the button over the source, moves the mouse onto the target and lets
    // go, while OLE's loop runs here.
    const DWORD effect = guitest::dragWithMouse(
        screenPoint(from.hwnd(), 75, 75), screenPoint(to.hwnd(), 75, 75), source.rounds(),
        [&] { return data.doDragDrop(from.hwnd(), DROPEFFECT_COPY | DROPEFFECT_MOVE, source); });
    pump();
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    ASSERT_FALSE(target.calls.empty());
    EXPECT_EQ(target.calls.front(), "enter");
    EXPECT_EQ(target.calls.back(), "drop 1");
    EXPECT_EQ(target.dropped, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    EXPECT_GT(source.feedbacks.load(), 0);
    target.revoke();
}

namespace {

// The references a COM object holds now (the probe's own one taken and given back).
ULONG referencesOf(IUnknown& object)
{
    object.AddRef();
    return object.Release();
}

}  // namespace

// A host closing the editor mid-drag destroys the target's window while OLE's loop still runs: the
// target lets go of the drag's data then, while the drag still lends it, and the rest of that drag
// reaches none of its handlers. A target that never heard a drag end forgets its data unreleased:
// that drag is over, and its data may be gone.
TEST_F(DragDropTest, ATargetLetsGoOfTheDragsDataWhenItsWindowGoesAndNeverTouchesItAfterTheDrag)
{
    ui::Wnd list;
    RecordingTarget target;
    listWithTarget(list, target);
    ui::DataSource record;
    cacheRecord(record, 5);
    DWORD effect = DROPEFFECT_COPY;
    target.DragEnter(&record, MK_LBUTTON, screenPoint(list.hwnd(), 50, 100), &effect);
    EXPECT_EQ(referencesOf(record), 2u) << "held while the pointer is over the target";

    target.revoke();  // as the window's WM_DESTROY does
    list.destroyWindow();
    EXPECT_EQ(referencesOf(record), 1u) << "let go with the window";
    effect = DROPEFFECT_COPY;
    target.DragOver(MK_LBUTTON, POINTL{100, 100}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    effect = DROPEFFECT_COPY;
    target.Drop(&record, 0, POINTL{100, 100}, &effect);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    target.DragLeave();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_TRUE(target.dropped.empty());
    EXPECT_EQ(referencesOf(record), 1u);

    // A drag that ended without a word to the target, then the next one.
    ui::Wnd again;
    listWithTarget(again, target);
    target.calls.clear();
    ui::DataSource next;
    cacheRecord(next, 5);
    effect = DROPEFFECT_COPY;
    target.DragEnter(&record, MK_LBUTTON, screenPoint(again.hwnd(), 50, 100), &effect);
    EXPECT_EQ(referencesOf(record), 2u);
    effect = DROPEFFECT_COPY;
    target.DragEnter(&next, MK_LBUTTON, screenPoint(again.hwnd(), 50, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(referencesOf(record), 2u) << "the ended drag's data is never touched again";
    effect = DROPEFFECT_COPY;
    target.Drop(&next, 0, screenPoint(again.hwnd(), 60, 100), &effect);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(target.dropped, (std::vector<std::uint8_t>{5, 0, 0, 0}));
    EXPECT_EQ(referencesOf(next), 1u);
    target.revoke();
}

// The window a drag starts from, destroyed under OLE's loop, cancels the drag at the next question.
TEST_F(DragDropTest, ADragWhoseSourceWindowIsGoneIsCancelled)
{
    ui::Wnd from;
    ASSERT_TRUE(
        from.createEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 150}, host.hwnd(), 0));
    ui::DropSource source;
    source.setSourceWindow(from.hwnd());
    source.setStarted(true);
    EXPECT_EQ(source.queryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    from.destroyWindow();
    EXPECT_EQ(source.queryContinueDrag(FALSE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    EXPECT_EQ(source.queryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL) << "no drop from a window that is gone";
}
