#pragma once

#include "controls/base/AccessibleName.h"
#include "controls/base/CustomWnd.h"
#include "controls/colour/ThemeClient.h"
#include "controls/lists/PopupList.h"
#include "editor/logic/library/PatchSelectorModel.h"
#include "pacing/win/WindowChanges.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace Patch {
class Library;
class PatchBase;
}  // namespace Patch

namespace Editor {

class EditorCommands;

// The library's changes, gathered: posted, the wake of the selector's own tick when it is outside an
// editor (WindowChanges; inside one they reach the selector through the editor's tick); sent
// (wParam and lParam 0), the selector applies them and re-reads its name at once. Answers 1.
constexpr UINT WM_SELECTOR_REFRESH = WM_APP + 7;

// The editor's name field of the current patch (patch mode) or, in a row of the part list, of one
// part of it (part mode). The wheel steps to the next or previous patch (or part); F2, E or a
// double click renames in place; a press held for 200 ms opens a drop-down list of the library
// (PatchSelectorModel) at the current patch, which ends at the root in patch mode with "Load..."
// and "Manage...". The selector follows the library through its model's listener.
//
// Threads: the GUI thread, but for the library's listener side of the model, which the library
// calls on the thread that changed the tree: it records the change and gathers a refresh like every
// other change (WindowChanges), and posts the open list's own message; the GUI thread applies the
// recorded changes when the editor's tick delivers. A host changing the program every few
// milliseconds would otherwise repaint every name field at each change, and starve its own timer.
class PatchSelector : public Controls::CustomWnd,
                      public Controls::ThemeClient,
                      public Controls::PopupClient,
                      public Controls::AccessibleNameSource
{
public:
    enum Mode : int
    {
        patchMode = 0,
        partMode = 1,
    };
    static constexpr UINT holdDelayMs = 200;
    // How soon a name the patch state could not give at once is asked for again.
    static constexpr UINT nameRetryMs = 50;
    // The text's size in tenths of a point at scale factor 1.
    static constexpr int fontSize = 83;
    static constexpr UINT renameEditId = 10;

    PatchSelector(int mode, Patch::Library* pLibrary, EditorCommands* pCommands,
                  Controls::BackgroundProvider* pBackground);
    ~PatchSelector() override;

    int mode() const { return _model.mode(); }
    // The part shown in part mode; -1 none (an empty name).
    void setPartIndex(int index, bool bRepaint);
    int partIndex() const { return _partIndex.load(std::memory_order_relaxed); }
    // The name shown: the current patch's, or its part's in part mode.
    std::string shownName();
    // The same without waiting: none while a host's patch change holds the patch state.
    std::optional<std::string> shownNameNow();
    Controls::PopupList& popup() { return _popup; }
    PatchSelectorModel& model() { return _model; }
    bool isHoldPending() const { return _holdTimer != 0; }

    // ThemeClient.
    void onThemeChanged() override;
    // AccessibleNameSource: "Patch", or "Part N".
    HRESULT getAccName(BSTR* name) override;

    // PopupClient.
    ui::Wnd* ownerWindow() override { return this; }
    Controls::ListModel* getModel(std::uint64_t) override { return &_model; }
    Controls::PopupChoice onItemChosen(std::uint64_t key, int itemRow) override;
    void onPopupClosed() override {}

    void openPopup();
    void beginRename();

protected:
    void preCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void eraseBackground(ui::Dc* dc) override;
    void layoutParts() override;

private:
    // The model with the selector's part of it: the rows' colours, the loading of a chosen item,
    // the trailing command rows, and the library listener.
    class Model : public PatchSelectorModel
    {
    public:
        Model(PatchSelector& selector, int mode, Patch::Library* pLibrary);

        Controls::ExtraRowCounts extraRows(std::uint64_t key) override;
        Controls::ListItem* extraRow(std::uint64_t key, int i) override;
        Controls::ListColour colour() override;
        int getPathKind() const override { return mode(); }
        int getPartIndex() const override;
        void onItemActivated() override;

    protected:
        void onEventsWaiting() override;
        void onEventApplied(const LibraryEventInbox::Event& event) override;
        void onEventsApplied() override;

    private:
        PatchSelector& _selector;
        bool _bNameStale = false;  // an event applied since the name was last read
    };

    // Takes the name into the window text; while the patch state is held elsewhere, on a later
    // tick (the GUI thread does not wait for a host's patch change, and opening the editor never
    // does), and answers false.
    bool takeNameNow();
    // The name taken and the window repainted.
    void refreshName(bool bErase);
    std::string nameIn(Patch::PatchBase* pPatch) const;
    void paint();
    // What the name is drawn on: the pixel its background provider lends, or the field colour.
    COLORREF faceColour();
    void stepByWheel(int delta);
    void applyLibraryChanges();
    void commitRename(HWND edit);
    COLORREF colour(const ThemeColourField& field) const { return theme().colour(field); }

    Model _model;
    EditorCommands* _pCommands;
    Controls::BackgroundProvider* _pBackground;
    Controls::PopupList _popup;
    // Read by the library's threads (the tracked part slot).
    std::atomic<int> _partIndex{-1};
    UINT_PTR _holdTimer = 0;
    bool _bNameDue = false;
    int _textHeight = 0;
    // The window to post to from other threads; null while there is none.
    std::atomic<HWND> _postTarget{nullptr};
    WindowChanges _pendingRefresh{*this, WM_SELECTOR_REFRESH,
                                  [this](std::uint32_t) { applyLibraryChanges(); }};
};

}  // namespace Editor
