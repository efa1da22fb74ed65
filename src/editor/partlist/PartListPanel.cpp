#include "editor/partlist/PartListPanel.h"

#include "editor/WindowRects.h"
#include "synth/PartSlots.h"
#include "synth/params/PartParams.h"

#include <vector>

namespace Editor {

PartListPanel::PartListPanel(Synth::PartListAccess& source, Patch::Library* library, EditorCommands* commands)
    : Controls::CustomWnd(0, nullptr, 0), Controls::ThemeClient(0), _source(source), _pLibrary(library),
      _pCommands(commands)
{
    for (std::unique_ptr<PartRow>& row : _rows)
        row = std::make_unique<PartRow>(*this, 0);
}

PartListPanel::~PartListPanel()
{
    // The derived layers go first: the window's last messages would not reach onDestroy.
    if (hwnd() != nullptr)
        onDestroy();
    destroyWindow();
}

RECT PartListPanel::cellOf(int index) const
{
    const RECT client = getClientRect();
    return toRect(partListCell(index, client.right, client.bottom));
}

int PartListPanel::slotOf(const PartRow& row) const
{
    for (int s = 0; s < PartRowBook::s_slotCount; ++s)
        if (_rows[static_cast<std::size_t>(s)].get() == &row)
            return s;
    return -1;
}

void PartListPanel::placeRow(PartRow& row, int index, UINT flags)
{
    const RECT cell = cellOf(index);
    if (row.hwnd() == nullptr) {
        row.create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, cell, hwnd(), 0);
        return;
    }
    row.setWindowPos(nullptr, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                     flags | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PartListPanel::requestSync()
{
    // Whatever the thread: the windows follow on the GUI thread, outside the patch side's lock
    // that the caller holds.
    _pendingSync.post(1u);
}

Synth::MeterSink* PartListPanel::onPartAdded(Synth::PartListAccess&, Synth::PartParams& params,
                                             const ParamChangeContext*)
{
    int slot = -1;
    {
        auto rows = _book.lock();
        if (!_bOpen)
            return nullptr;
        slot = rows.bindAdded(&params);
    }
    if (slot < 0)
        return nullptr;
    requestSync();
    return _rows[static_cast<std::size_t>(slot)].get();
}

bool PartListPanel::onPartRemoved(Synth::PartListAccess&, int index, const ParamChangeContext*)
{
    bool bReached = true;
    {
        auto rows = _book.lock();
        if (!_bOpen)
            return true;
        // A part the GUI thread never took from the record was never bound to a row: the engine
        // need not keep it for the rows.
        bReached = rows.wasHandedOver(index);
        rows.removePart(index);
    }
    // Even when no row showed the part: the rows after it move up, and the next update releases
    // what is kept.
    requestSync();
    return bReached;
}

Synth::PartParams* PartListPanel::addPart(PartRow& row)
{
    const int slot = slotOf(row);
    int index = -1;
    {
        auto rows = _book.lock();
        const PartRowBook::View v = rows.view();
        index = v.slotRow(slot);
        if (index < 0 || v.rows[static_cast<std::size_t>(index)].part != nullptr)
            return nullptr;
    }
    // Without the mutex: the engine adds the part in its turn with the patch side, binding the row
    // through onPartAdded; a patch applied since this look makes the index stale, and the add is
    // refused.
    return _source.addPartAt(index);
}

void PartListPanel::deletePart(PartRow& row)
{
    const int slot = slotOf(row);
    int index = -1;
    const Synth::PartParams* shown = nullptr;
    {
        // Handed over: the part is compared with the engine's below, so it must stay whole.
        auto rows = _book.lock();
        const PartRowBook::View v = rows.handOver();
        index = v.slotRow(slot);
        // A second click on a row already deleted, or on the first part, does nothing.
        if (index <= 0 || v.rows[static_cast<std::size_t>(index)].part == nullptr)
            return;
        shown = v.rows[static_cast<std::size_t>(index)].part;
    }
    // Without the mutex, as for an add: only the part the row shows goes, and only while it is still
    // part `index`. The record follows through onPartRemoved.
    // The row keeps showing the part (kept whole for it) until the next update gives it its new
    // binding and, with it, its look.
    _source.removePartAt(index, shown);
}

void PartListPanel::selectPart(int index)
{
    if (index == _source.getCurrentPartIndex())
        return;
    _source.selectFromEditor(index);
    // Both the old and the new current part's rows change their look.
    for (std::unique_ptr<PartRow>& row : _rows)
        if (row->hwnd() != nullptr)
            row->invalidate(true);
}

int PartListPanel::currentPartIndex() const
{
    return _source.getCurrentPartIndex();
}

PartRow* PartListPanel::rowAt(int index)
{
    for (std::unique_ptr<PartRow>& row : _rows)
        if (row->isShown() && row->index() == index)
            return row.get();
    return nullptr;
}

int PartListPanel::rowCount() const
{
    int n = 0;
    for (const std::unique_ptr<PartRow>& row : _rows)
        n += row->isShown() ? 1 : 0;
    return n;
}

bool PartListPanel::isOutOfStep(const PartRowBook::View& view, int slot) const
{
    const PartRow& row = *_rows[static_cast<std::size_t>(slot)];
    const int index = view.slotRow(slot);
    if (index < 0)
        return row.isShown() || row.part() != nullptr;
    return !row.looksLike(index, view.rows[static_cast<std::size_t>(index)].part);
}

void PartListPanel::bringInStep(const PartRowBook::View& view, int slot)
{
    PartRow& row = *_rows[static_cast<std::size_t>(slot)];
    // What the row covers now, to find what it leaves bare below.
    ui::Rgn bare;
    bare.createRect(RECT{0, 0, 0, 0});
    addRowArea(bare, row, RGN_OR);
    const int index = view.slotRow(slot);
    if (index < 0) {
        row.conceal();
    } else {
        const bool bShownAsPlaceholder = row.isShown() && row.isPlaceholder();
        row.setIndex(index, view.rows[static_cast<std::size_t>(index)].part);
        if (row.hwnd() == nullptr) {
            placeRow(row, index, 0);  // its creation gives it its look
        } else {
            // A row's dozen controls are shown or hidden, a window-server trip each, when it turns
            // between the placeholder and a part's row: on screen that took 6 to 20 ms a row under
            // Wine, a third of it with the row hidden. It is shown again in its new place after.
            if (row.isShown() && bShownAsPlaceholder != row.isPlaceholder())
                row.setWindowPos(nullptr, 0, 0, 0, 0,
                                 SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER |
                                     SWP_NOACTIVATE);
            row.sendMessage(WM_PART_ROW_UPDATE);
            placeRow(row, index, SWP_NOREDRAW | SWP_SHOWWINDOW);
        }
    }
    if (row.isShown() && !row.isPlaceholder())
        addRowArea(bare, row, RGN_DIFF);
    repaintParentUnder(bare);
    if (row.isShown())
        RedrawWindow(row.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool PartListPanel::syncStep()
{
    if (hwnd() == nullptr)
        return false;
    const PartRowBook::View view = _book.lock().handOver();
    int slot = 0;
    while (slot < PartRowBook::s_slotCount && !isOutOfStep(view, slot))
        ++slot;
    if (slot < PartRowBook::s_slotCount)
        bringInStep(view, slot);
    releaseUnshownParts();
    for (int s = slot + 1; s < PartRowBook::s_slotCount; ++s)
        if (isOutOfStep(view, s))
            return true;
    // In step: the current part may have moved with a deleted part, so every row redraws its look.
    for (const std::unique_ptr<PartRow>& row : _rows)
        if (row->isShown())
            RedrawWindow(row->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
    return false;
}

void PartListPanel::syncAllRows()
{
    while (syncStep()) {
    }
}

void PartListPanel::deliverSync()
{
    // A step a round: the rows left come with the tick's next round, which leaves the host's
    // thread its turn between them.
    if (syncStep())
        _pendingSync.owe(1u);
}

void PartListPanel::addRowArea(ui::Rgn& area, const PartRow& row, int mode) const
{
    const HWND parent = GetParent(hwnd());
    if (!row.isShown() || parent == nullptr)
        return;
    RECT r = row.getClientRect();
    MapWindowPoints(row.hwnd(), parent, reinterpret_cast<POINT*>(&r), 2);
    ui::Rgn cell;
    if (cell.createRect(r))
        area.combine(area.get(), cell.get(), mode);
}

void PartListPanel::repaintParentUnder(const ui::Rgn& area)
{
    // The list and a placeholder paint no background of their own: the main window's shows through
    // them, so a cell a row left, or a placeholder took from a whole row, keeps the row's pixels
    // until the main window paints there again; its children there paint over it afterwards.
    const HWND parent = GetParent(hwnd());
    RECT box{};
    if (parent == nullptr || area.get() == nullptr || GetRgnBox(area.get(), &box) == NULLREGION)
        return;
    RedrawWindow(parent, nullptr, area.get(), RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void PartListPanel::releaseUnshownParts()
{
    std::array<const Synth::PartParams*, PartRowBook::s_slotCount> held{};
    for (std::size_t s = 0; s < held.size(); ++s)
        held[s] = _rows[s]->part();
    _source.releaseRemovedParts(held);
}

bool PartListPanel::bindRows()
{
    // The count holds still from the first look to the listener in place.
    const bool bBound = _source.tryHoldingPartCount([&] {
        const int count = _source.getPartCount();
        std::vector<Synth::PartParams*> parts;
        auto rows = _book.lock();
        _bOpen = true;
        _source.setPartListener(this);
        for (int i = 0; i < count && i < PartRowBook::s_slotCount; ++i)
            if (Synth::PartParams* pPart = _source.attachMeter(i, _rows[static_cast<std::size_t>(i)].get()))
                parts.push_back(pPart);
        rows.reset(parts);
    });
    if (!bBound)
        return false;
    // Opening shows the whole list at once.
    syncAllRows();
    return true;
}

int PartListPanel::onCreate()
{
    // No row is bound yet: parts removed while the list was last closing can go.
    _source.releaseRemovedParts({});
    // Opening never waits for a patch that another thread applies meanwhile: the rows are bound
    // on a later tick, once it is done.
    if (!bindRows())
        SetTimer(hwnd(), s_bindTimer, s_bindRetryMs, nullptr);
    return 0;
}

void PartListPanel::onDestroy()
{
    KillTimer(hwnd(), s_bindTimer);
    _source.holdingPartCount([&] {
        auto rows = _book.lock();
        _bOpen = false;
        rows.clear();
        // The rows stop being meters: the next opening registers them again.
        const int count = _source.getPartCount();
        for (int i = 0; i < count; ++i)
            _source.attachMeter(i, nullptr);
    });
    // The bindings go with the window; the next opening binds every row afresh. Parts removed
    // meanwhile are still kept for the list, since it still listens.
    for (std::unique_ptr<PartRow>& row : _rows) {
        row->unbind();
        row->destroyWindow();
    }
    _source.setPartListener(nullptr);
    releaseUnshownParts();
}

void PartListPanel::onThemeChanged()
{
    for (std::unique_ptr<PartRow>& row : _rows)
        row->applyTheme(getThemeIndex());
}

void PartListPanel::refreshMeters()
{
    for (std::unique_ptr<PartRow>& row : _rows)
        row->refreshMeter();
}

void PartListPanel::layoutParts()
{
    for (std::unique_ptr<PartRow>& row : _rows)
        if (row->isShown())
            placeRow(*row, row->index(), SWP_NOREDRAW);
}

void PartListPanel::preCreateWindow(CREATESTRUCTA& cs)
{
    cs.dwExStyle |= WS_EX_CONTROLPARENT;
    cs.style |= WS_TABSTOP;
    Controls::CustomWnd::preCreateWindow(cs);
}

LRESULT PartListPanel::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        if (Controls::CustomWnd::windowProc(msg, wParam, lParam) == -1)
            return -1;
        return onCreate();
    case WM_DESTROY:
        onDestroy();
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    case WM_PAINT: {
        Controls::ClientPaintDC dc(this);
        return 0;
    }
    case WM_PART_COUNT_CHANGE:
        // The sync asked for directly: whoever sends it expects the rows in step on return.
        syncAllRows();
        return 1;
    case WM_TIMER:
        if (wParam != s_bindTimer)
            return Controls::CustomWnd::windowProc(msg, wParam, lParam);
        if (bindRows())
            KillTimer(hwnd(), s_bindTimer);
        return 0;
    default:
        return Controls::CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
