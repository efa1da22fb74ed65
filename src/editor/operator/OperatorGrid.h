#pragma once

#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "editor/EditorCommands.h"
#include "editor/GroupListenerWnd.h"
#include "editor/logic/operator/OperatorGridLayout.h"
#include "editor/operator/OperatorWindow.h"
#include "platform/ui/BitmapDc.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Gdip.h"
#include "records/AlgID.h"

#include <array>
#include <memory>

namespace Synth {
class PartParams;
}

namespace Editor {

// The panel of the main window that holds the six operator windows of the current part, placed in
// the grid the part's algorithm asks for (editor/logic/operator/OperatorGridLayout) and joined by thick
// lines in the gaps, one from each operator to every operator that modulates it directly. It
// follows the part's "Algorithm": a new algorithm moves only the windows whose cells changed and
// repaints only what changed (the whole panel for a new grid shape, otherwise only the gaps), the
// windows moved without redrawing and shown by WM_SETREDRAW, so nothing flickers. A change of the
// algorithm's variant alone re-lays nothing.
//
// The panel's background (a vertical gradient) is rendered once into a memory context, which the
// operator windows paint their corners from through the panel's BackgroundProvider.
//
// GUI thread only. Changes of "Algorithm" made on another thread arrive gathered, at most once a
// tick however fast a host automates them (GroupListenerWnd); the windows follow a new layout one
// that changes a round of the tick, each with its dozens of children, so that no single message
// runs long. The listener on "Algorithm" moves with setPart: the main window binds the next part
// (or null) before the shown one goes.
class OperatorGrid : public GroupListenerWnd, public Controls::ThemeClient
{
public:
    explicit OperatorGrid(EditorCommands* editor);
    ~OperatorGrid() override;

    // The panel's size at scale 1.
    static SIZE getDesignSize();

    // Shows a part (null: none); the same part again changes nothing. bGathered: the operator
    // windows' controls show the part's values with the editor's tick (OperatorWindow::setOperator).
    void setPart(Synth::PartParams* part, bool bGathered = false);
    Synth::PartParams* getPart() const { return _pPart; }

    // ThemeClient: the line colour, the operator windows' theme and the panel's background.
    void onThemeChanged() override;
    // GroupListenerWnd: "Algorithm" changed on this thread (or the change was sent directly): the
    // windows follow the new layout at once.
    void onGroupParamChange(ParameterBase* param, std::uint8_t reason) override;
    // Whatever the reasons, one change of the part's algorithm and one step of the windows.
    void onGatheredChanges(std::uint32_t reasons) override;

    OperatorWindow& window(int op) { return *_windows[static_cast<std::size_t>(op)]; }
    Synth::AlgID shownAlgorithm() const { return _algId; }
    const OperatorGridState& layoutState() const { return _state; }
    const OperatorGridGeometry& geometry() const { return _geometry; }

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void layoutParts() override;

private:
    // Lays the grid out for the part's algorithm unless it already is (and not creating).
    void relayout(bool create);
    // Lays the grid out for the part's algorithm: the windows at once, or a window a step with the
    // rest owed to the tick's next rounds.
    void followAlgorithm(bool bStepped);
    // Carries a layout change out: creating, the windows at once; otherwise what each window owes
    // is noted for placeStep.
    void applyLayout(const GridLayoutChange& change, bool create);
    // Brings the first window the layout has not reached yet to its cell, shape and role, and
    // repaints what changed; true while other windows are still to follow.
    // bPaintsBetween: the next step comes in a later message, so the window may paint meanwhile.
    bool placeStep(bool bPaintsBetween);
    void invalidateGaps();
    // After a re-layout: the diagram highlights the operator whose window the pointer lies over.
    void highlightUnderPointer();
    void makePen();
    bool ensureBackground(HDC compatible);
    void dropBackground();
    void paint();

    // Built on first use, also when an operator window asks before the panel has painted.
    Controls::OnDemandBackgroundProvider _background{[this] { return _memDc.get() == nullptr; },
                                                     [this](HDC dc) { ensureBackground(dc); }};
    EditorCommands* _pEditor;
    Synth::PartParams* _pPart = nullptr;
    Synth::AlgID _algId{-1, -1};
    bool _bWindowsCreated = false;
    std::array<std::unique_ptr<OperatorWindow>, s_gridOperatorCount> _windows;
    OperatorGridGeometry _geometry;
    OperatorGridState _state;
    // What the windows still owe the layout in _state: a window a step (placeStep).
    GridLayoutChange _owed;
    std::array<bool, s_gridOperatorCount> _unplaced{};
    std::array<bool, s_gridOperatorCount> _reshaped{};
    // Steps did work whose repaint of the panel waits for the last of them.
    bool _bPanelOwed = false;
    std::array<ui::Rgn, s_gridLayoutCount> _backgroundRegion;
    std::unique_ptr<ui::gdip::Pen> _pPen;
    ui::BitmapDc _memDc;
};

}  // namespace Editor
