// Envelope drag and drop between operators: one whole drag through OLE's own loop under Wine from
// one operator's window onto another's panel target (the envelope and its scaling copied, the
// cursors of the answers shown), a graph target through its IDropTarget seam, and the drops it
// must refuse: foreign data, blocks of another size, indices outside the part, another effect.
#include "../DragTestSupport.h"
#include "../EnvelopeTestPart.h"
#include "../GuiTestSupport.h"

#include "ResourceIds.h"
#include "editor/envelope/EnvelopeDragDrop.h"
#include "platform/ui/Module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using Editor::EnvelopeDropKind;

// The receiver an operator's graph or panel is: a drop copies into its envelope.
class EnvelopeReceiver : public Editor::EnvelopeDropReceiver
{
public:
    // Keeps a reference to the target envelope, so the part that owns it must outlive the
    // receiver.
    EnvelopeReceiver(Synth::EnvelopeGroup& target, EnvelopeDropKind kind) : _target(target), _kind(kind) {}
    std::vector<int> drops;
    void copyFromOperator(int operatorIndex) override
    {
        // Noted before the copy, so the list shows that a drop reached the receiver whatever the
        // copy then does. An empty list means the target refused the drop earlier.
        drops.push_back(operatorIndex);
        Editor::copyDroppedEnvelope(_target, _kind, operatorIndex, false);
    }

private:
    Synth::EnvelopeGroup& _target;
    EnvelopeDropKind _kind;
};

// Notes each cursor a drag that starts at once shows.
class RecordingDragSource : public guitest::ImmediateDragSource<Editor::EnvelopeDragSource>
{
public:
    std::vector<int> cursors;
    HRESULT giveFeedback(DWORD effect) override
    {
        // The base has to run first, because it picks the cursor that shownCursor() reports. OLE
        // asks for feedback repeatedly, so repeats in a row are folded into one entry.
        const HRESULT result = EnvelopeDragSource::giveFeedback(effect);
        if (cursors.empty() || cursors.back() != shownCursor())
            cursors.push_back(shownCursor());
        return result;
    }
};

using guitest::screenPoint;

class EnvelopeDragDropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ParamChangeContext quiet{};
        // Operator 2 is the source in these tests. Its attack time of 0.7 and left scaling of 0.9
        // are distinct marks, so a test can tell a copy of the envelope alone from a copy with its
        // scaling.
        Synth::EnvelopeGroup& from = part.envelope(2);
        from.attackTime.setNormalised(0.7f, &quiet);
        from.getKeyAmpScale().left.setNormalised(0.9f, &quiet);
        ASSERT_TRUE(target.createEx(0, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE, RECT{200, 0, 350, 150},
                                    host.hwnd(), 0));
    }
    // Drops a data source on a target through its IDropTarget methods; answers the effect.
    static DWORD dropThroughSeam(ui::DropTarget& dropTarget, HWND hWnd, ui::DataSource& data, DWORD allowed)
    {
        // The effect is both input and output: it goes in as what the source allows and comes back
        // as the target's answer.
        DWORD effect = allowed;
        dropTarget.DragEnter(&data, MK_LBUTTON, screenPoint(hWnd, 20, 20), &effect);
        // DragEnter has overwritten the effect with its answer, so the allowed set is put back
        // before the drop.
        effect = allowed;
        dropTarget.Drop(&data, 0, screenPoint(hWnd, 20, 20), &effect);
        return effect;
    }

    // Declared first so that OLE is initialised before the windows exist and is released after
    // they are gone.
    ui::OleSession ole;
    guitest::HostWindow host{400, 300};
    guitest::EnvelopeTestPart part;
    ui::Wnd target;
};

}  // namespace

TEST_F(EnvelopeDragDropTest, AWholeDragOntoAPanelCopiesTheEnvelopeWithItsScaling)
{
    ASSERT_TRUE(ole.isReady());
    ui::Wnd from;
    ASSERT_TRUE(
        from.createEx(0, "SolvaneTestHost", "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 150, 150}, host.hwnd(), 0));
    // Declared before the drop target, which keeps a pointer to it.
    EnvelopeReceiver panel(part.envelope(4), EnvelopeDropKind::EnvelopeAndScaling);
    Editor::EnvelopeDropTarget dropTarget(EnvelopeDropKind::EnvelopeAndScaling, &panel);
    ASSERT_TRUE(dropTarget.registerWith(target.hwnd()));
    guitest::pump();

    RecordingDragSource source;
    // The drag runs from the middle of the left window to the middle of the right one. The lambda
    // starts it with operator index 2, which is the index the panel must receive.
    const DWORD effect = guitest::dragWithMouse(
        screenPoint(from.hwnd(), 75, 75), screenPoint(target.hwnd(), 75, 75), source.rounds(),
        [&] { return Editor::startEnvelopeDrag(from.hwnd(), 2, source); });
    guitest::pump();
    // Ends the registration while the window and the receiver still exist.
    dropTarget.revoke();

    // The effect tells which kind of drop was made: move stands for the envelope with its scaling,
    // copy for the envelope alone. It matches the cursor expected last.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    EXPECT_EQ(panel.drops, std::vector<int>{2});
    EXPECT_FLOAT_EQ(part.envelope(4).attackTime.getNormValue(), 0.7f);
    EXPECT_FLOAT_EQ(part.envelope(4).getKeyAmpScale().left.getNormValue(), 0.9f);
    // Over the source's own window nothing would drop; over the panel the label says what comes.
    ASSERT_FALSE(source.cursors.empty());
    EXPECT_EQ(source.cursors.front(), IDC_DRAG_NONE);
    EXPECT_EQ(source.cursors.back(), IDC_DRAG_ENVELOPE_SCALING);
    EXPECT_NE(ui::loadModuleCursor(IDC_DRAG_ENVELOPE_SCALING), nullptr);
}

TEST_F(EnvelopeDragDropTest, AGraphAnswersCopyToAnyDragAndCopiesTheEnvelopeAlone)
{
    EnvelopeReceiver graph(part.envelope(0), EnvelopeDropKind::Envelope);
    Editor::EnvelopeDropTarget dropTarget(EnvelopeDropKind::Envelope, &graph);
    ASSERT_TRUE(dropTarget.registerWith(target.hwnd()));

    // Another application's data is answered with the copy effect as well.
    ui::DataSource foreign;
    foreign.cacheBytes(CF_TEXT, "Env", 4);
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    dropTarget.DragEnter(&foreign, MK_LBUTTON, screenPoint(target.hwnd(), 10, 10), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    // Ends the foreign drag, so that the next one enters a target with no drag in progress.
    dropTarget.DragLeave();

    ui::DataSource drag;
    const std::int32_t index = 2;
    // The drag's block is the bare four-byte operator index under the private format.
    drag.cacheBytes(ui::s_privateFormat, &index, sizeof index);
    EXPECT_EQ(
        dropThroughSeam(dropTarget, target.hwnd(), drag, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK),
        static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(graph.drops, std::vector<int>{2});
    EXPECT_FLOAT_EQ(part.envelope(0).attackTime.getNormValue(), 0.7f);
    // The attack time arrived but the scaling did not, which sets this kind of drop apart from the
    // panel's.
    EXPECT_NE(part.envelope(0).getKeyAmpScale().left.getNormValue(), 0.9f);
    dropTarget.revoke();
}

TEST_F(EnvelopeDragDropTest, DropsOfAnythingButTheDragsOwnBlockAreRefusedAndChangeNothing)
{
    EnvelopeReceiver graph(part.envelope(0), EnvelopeDropKind::Envelope);
    Editor::EnvelopeDropTarget dropTarget(EnvelopeDropKind::Envelope, &graph);
    ASSERT_TRUE(dropTarget.registerWith(target.hwnd()));
    const float before = part.envelope(0).attackTime.getNormValue();

    struct Case
    {
        const char* what;
        CLIPFORMAT format;
        std::vector<std::uint8_t> bytes;
        DWORD allowed;
    };
    // Builds a block of the given size that starts with the index and is zero after it. The copy
    // is cut to the smaller size, so a two-byte block gets the first two bytes of the index and
    // nothing is written past its end.
    auto indexBytes = [](std::int32_t index, std::size_t size) {
        std::vector<std::uint8_t> b(size, 0);
        std::memcpy(b.data(), &index, std::min(size, sizeof index));
        return b;
    };
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // Index 2 in four bytes is the valid block, so the size cases and the last case fail for their
    // size or allowed effects and not for the index. 6 lies just past the operators 0 to 5. The
    // last case has a valid block, but the graph answers copy and the source allows move alone.
    const Case cases[] = {
        {"foreign data", CF_TEXT, {'E', 'n', 'v', 0}, all},
        {"a short block", ui::s_privateFormat, indexBytes(2, 2), all},
        {"a longer block", ui::s_privateFormat, indexBytes(2, 16), all},
        {"an index past the part", ui::s_privateFormat, indexBytes(6, 4), all},
        {"a negative index", ui::s_privateFormat, indexBytes(-3, 4), all},
        {"a drag that allows no copy", ui::s_privateFormat, indexBytes(2, 4), DROPEFFECT_MOVE},
    };
    for (const Case& c : cases) {
        ui::DataSource data;
        data.cacheBytes(c.format, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(dropThroughSeam(dropTarget, target.hwnd(), data, c.allowed),
                  static_cast<DWORD>(DROPEFFECT_NONE))
            << c.what;
    }
    // A refusal has to come before the receiver is called, not merely leave the envelope as it
    // was.
    EXPECT_TRUE(graph.drops.empty());
    EXPECT_FLOAT_EQ(part.envelope(0).attackTime.getNormValue(), before);
    dropTarget.revoke();
}

TEST(EnvelopeDragSource, EachAnswerShowsItsCursorFromTheModule)
{
    Editor::EnvelopeDragSource source;
    const std::pair<DWORD, int> answers[] = {{DROPEFFECT_COPY, IDC_DRAG_ENVELOPE},
                                             {DROPEFFECT_MOVE, IDC_DRAG_ENVELOPE_SCALING},
                                             {DROPEFFECT_LINK, IDC_DRAG_OPERATOR},
                                             {DROPEFFECT_NONE, IDC_DRAG_NONE}};
    for (const auto& [effect, cursor] : answers) {
        // S_OK tells OLE that the source has set a cursor itself; DRAGDROP_S_USEDEFAULTCURSORS
        // would bring up the standard ones.
        EXPECT_EQ(source.giveFeedback(effect), S_OK);  // never the system's own cursors
        EXPECT_EQ(source.shownCursor(), cursor);
        const HCURSOR loaded = ui::loadModuleCursor(cursor);
        ASSERT_NE(loaded, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(loaded, &info));
        EXPECT_EQ(info.xHotspot, 7u);
        EXPECT_EQ(info.yHotspot, 7u);
        // GetIconInfo creates new bitmaps that the caller must delete. The colour bitmap is null
        // for a black and white cursor, hence the checks.
        if (info.hbmMask != nullptr)
            DeleteObject(info.hbmMask);
        if (info.hbmColor != nullptr)
            DeleteObject(info.hbmColor);
    }
}
