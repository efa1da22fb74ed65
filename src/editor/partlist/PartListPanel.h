#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "editor/logic/partlist/PartRowBook.h"
#include "editor/partlist/PartRow.h"
#include "pacing/win/WindowChanges.h"
#include "platform/ui/GdiObjects.h"
#include "synth/PartSlotsListener.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace Patch {
class Library;
}
namespace Synth {
class PartListAccess;
}

namespace Editor {

class EditorCommands;

// The part list's gathered sync: the parts changed, the rows follow. Posted, it is the wake of the
// list's own tick when the list is outside an editor (WindowChanges; inside one, the editor's tick
// wakes itself); sent (wParam and lParam 0), it brings the rows in step at once. Answers 1.
constexpr UINT WM_PART_COUNT_CHANGE = WM_APP + 6;

// The parts of the current patch as up to four PartRow windows in two columns of two, with the
// placeholder that adds a part after the last one while there are fewer than four. The rows follow
// the engine's part list whichever side changes it: the rows' own add, delete and select commands
// on the GUI thread, or the patch side (loading a patch, trimming parts) on any thread through
// the PartSlotsListener calls.
//
// Threads. The record of which row shows which part (PartRowBook) changes at once on the thread
// that changed the part list, under the record's mutex; the windows follow on the GUI thread from
// a snapshot of it, gathered like every other change (WindowChanges): however many parts a run of
// program changes adds and removes, the editor's tick brings the rows in step once, a row a round,
// reusing their windows, so that the host's own timer keeps its turn. The four row objects live as
// long as the panel, so a row handed to the engine as a meter is never freed while the panel
// exists, and no row object is made or destroyed on another thread. A part removed while the
// panel listens stays whole until the GUI thread's rows have let go of it: each update ends by
// releasing the removed parts that no row shows, and closing releases them all once the rows are
// unbound. A part the GUI thread never took from the record (made and removed between two of its
// updates, as a host stepping through programs every few milliseconds does) is not kept: the
// thread that removed it destroys it, and no update of the editor pays for it.
//
// Lock order: the patch state's lock (the owner of part-count changes: held by the patch side
// when it applies a patch, and taken through the part slots for the rows' own add and delete and
// for opening and closing) comes before the record's mutex. The mutex is innermost: while it is
// held the panel calls nothing but the engine's part-list stores and reads (setPartListener,
// attachMeter, getPartCount); the part slots' add and remove, which take the patch state's lock,
// and every window operation run without it. Nothing here waits on another thread holding either:
// the listener calls post their updates.
class PartListPanel : public Controls::CustomWnd,
                      public Synth::PartSlotsListener,
                      public Controls::ThemeClient
{
public:
    PartListPanel(Synth::PartListAccess& source, Patch::Library* library, EditorCommands* commands);
    ~PartListPanel() override;

    // Synth::PartSlotsListener (any thread).
    Synth::MeterSink* onPartAdded(Synth::PartListAccess& source, Synth::PartParams& params,
                                  const ParamChangeContext* pContext) override;
    bool onPartRemoved(Synth::PartListAccess& source, int index, const ParamChangeContext* pContext) override;

    void onThemeChanged() override;
    // Every editor timer tick.
    void refreshMeters();

    // The rows' commands (GUI thread).
    Synth::PartParams* addPart(PartRow& row);
    void deletePart(PartRow& row);
    void selectPart(int index);
    int currentPartIndex() const;

    // The row shown at index (null when there is none) and the number of rows, as the windows show
    // them now.
    PartRow* rowAt(int index);
    int rowCount() const;

    Patch::Library* library() const { return _pLibrary; }
    EditorCommands* commands() const { return _pCommands; }

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    // A new size re-places every row in its cell, without redrawing it during the move.
    void layoutParts() override;

private:
    // Until the rows are first bound, a timer tries again.
    static constexpr UINT_PTR s_bindTimer = 1;
    static constexpr UINT s_bindRetryMs = 15;

    int onCreate();
    void onDestroy();
    // Binds the rows to the engine's parts and starts listening, unless the part count cannot be
    // held at once; answers whether it did.
    bool bindRows();
    // Brings the first row window out of step with the record in step, then lets the engine free
    // the removed parts that no row shows any more; true while other rows are still out of step.
    // A row's look follows its binding alone, so whatever order the changes came in, the list ends
    // as a freshly opened one would show it. A row at a time, since a row's controls are many
    // windows: a part-count change costs the editor's thread a row a tick, never the whole list
    // in one message.
    bool syncStep();
    bool isOutOfStep(const PartRowBook::View& view, int slot) const;
    void bringInStep(const PartRowBook::View& view, int slot);
    // Every step at once, for an opening or a sync asked for directly.
    void syncAllRows();
    // The gathered changes' delivery: a step, the rest owed to the tick's next round.
    void deliverSync();
    void releaseUnshownParts();
    // Combines the row's area, in the main window's client coordinates, into `area` (mode as
    // CombineRgn's); a row without a window adds nothing.
    void addRowArea(ui::Rgn& area, const PartRow& row, int mode) const;
    // Has the main window paint its background again under `area` (its client coordinates), and
    // the windows over it paint themselves over that.
    void repaintParentUnder(const ui::Rgn& area);
    RECT cellOf(int index) const;
    int slotOf(const PartRow& row) const;
    void placeRow(PartRow& row, int index, UINT flags);
    void requestSync();

    Synth::PartListAccess& _source;
    Patch::Library* const _pLibrary;
    EditorCommands* const _pCommands;
    PartRowBook _book;
    std::array<std::unique_ptr<PartRow>, PartRowBook::s_slotCount> _rows;
    // Whether the list's window exists and listens (written under the record's mutex).
    bool _bOpen = false;
    // The record changed since the windows last followed it (one bit: the sync reads it whole).
    WindowChanges _pendingSync{*this, WM_PART_COUNT_CHANGE, [this](std::uint32_t) { deliverSync(); }};
};

}  // namespace Editor
