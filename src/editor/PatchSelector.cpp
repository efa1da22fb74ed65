/*
 * Shows the name of the current patch, or of one of its parts, in a field with a popup list, wheel
 * stepping and in-place rename. The window text holds the shown name: takeNameNow copies it from
 * the library and paint draws only that copy. Library notifications may come on any thread, so the
 * model just posts to the window in _postTarget; applyLibraryChanges then applies the waiting
 * events and reads the name again. The model listens to the library from WM_CREATE to WM_DESTROY.
 * When the library cannot give the patch at once, a timer on the window retries until it can.
 */
#include "editor/PatchSelector.h"

#include "Parameters/GuiServices.h"
#include "controls/colour/ColourMaths.h"
#include "controls/drawing/DrawingHelpers.h"
#include "controls/drawing/Scaling.h"
#include "controls/values/InPlaceEdit.h"
#include "editor/EditorCommands.h"
#include "patch/library/Library.h"
#include "patch/model/FileNode.h"
#include "patch/model/PatchBase.h"
#include "platform/ui/Env.h"
#include "platform/ui/GdiObjects.h"

#include <cwchar>
#include <exception>
#include <utility>

namespace Editor {

using Patch::LibraryNode;

namespace {

// The command rows below the root's rows in patch mode: one row object for the module's life,
// refilled at each call.
class CommandRow final : public Controls::PlainListItem
{
public:
    // Returns the shared object itself, so a row obtained earlier shows the new text and colour
    // after the next call; use it before asking for another.
    Controls::ListItem* fill(const char* text, COLORREF colour)
    {
        _text = text;
        _colour = colour;
        return this;
    }
    std::string text(int column) override { return column == 1 ? std::string() : _text; }
    Controls::ListColour colour() override { return _colour; }

private:
    std::string _text;
    COLORREF _colour = 0;
};

CommandRow s_commandRow;
// The order is tied to onItemChosen, which opens the file dialog for the first row and the patch
// manager for the second.
const char* const s_commandTexts[] = {"Load...", "Manage..."};

}  // namespace

// -------------------------------------------------------------------------------------------------
// The model's selector side

PatchSelector::Model::Model(PatchSelector& selector, int mode, Patch::Library* pLibrary)
    : PatchSelectorModel(mode, pLibrary), _selector(selector)
{}

// Adds the command rows only in patches mode, where the base reports exactly one leading row and
// the library has a root. The count of 2 must match s_commandTexts and the bound in extraRow.
Controls::ExtraRowCounts PatchSelector::Model::extraRows(std::uint64_t key)
{
    Controls::ExtraRowCounts counts = PatchSelectorModel::extraRows(key);
    if (mode() == patchesMode && counts.leading == 1 && library().getRoot() != nullptr)
        counts.trailing = 2;
    return counts;
}

// Negative indexes are rows the base supplies; 0 and 1 are the commands, and anything higher has
// no row.
Controls::ListItem* PatchSelector::Model::extraRow(std::uint64_t key, int i)
{
    if (i < 0)
        return PatchSelectorModel::extraRow(key, i);
    if (i >= 2)
        return nullptr;
    return s_commandRow.fill(s_commandTexts[i], _selector.colour(ThemeField::popupCommandText));
}

Controls::ListColour PatchSelector::Model::colour()
{
    if (itemRow() < 0)
        return _selector.colour(ThemeField::popupBackRowText);
    const LibraryNode* pNode = nodeOfRow();
    if (pNode == nullptr)
        return Controls::noColour;
    switch (pNode->getKind()) {
    case LibraryNode::Folder:
        return _selector.colour(ThemeField::popupFolderText);
    case LibraryNode::File:
        // The cast relies on the kind just tested: a node of kind File is a FileNode.
        return static_cast<const Patch::FileNode*>(pNode)->isReadOnly()
                   ? _selector.colour(ThemeField::popupReadOnlyBankText)
                   : _selector.colour(ThemeField::popupBankText);
    default:
        return Controls::noColour;
    }
}

int PatchSelector::Model::getPartIndex() const
{
    return mode() == partsMode ? _selector.partIndex() : -1;
}

// Loads the item at the model's current path, then reads the name at once instead of waiting for
// the library's events to be applied.
void PatchSelector::Model::onItemActivated()
{
    // Shift held: the load takes the locked parameters too.
    library().activateItem(this, library().getListenerPath(this), ui::env::keyDown(VK_SHIFT));
    _selector.refreshName(true);
}

void PatchSelector::Model::onEventsWaiting()
{
    // Inside the library's notification, on whichever thread: only posts.
    PatchSelectorModel::onEventsWaiting();
    // The acquire load pairs with the release stores made when the window is created and
    // destroyed, since this may run on another thread than they do.
    _selector._pendingRefresh.post(_selector._postTarget.load(std::memory_order_acquire), 1u);
}

// With this selector's list open, only the marked row is brought up to date and the name is left
// to applyLibraryChanges. Otherwise the event just marks the name stale, and onEventsApplied reads
// it once for the whole batch.
void PatchSelector::Model::onEventApplied(const LibraryEventInbox::Event& event)
{
    if (_selector._popup.isOpen() && _selector._popup.client() == &_selector) {
        // Whatever changed, the open list marks the current item again.
        if (event.type == FolderChanged)
            _selector._popup.setCurrentIndex(syncToCurrent({1, 0, 0, 0}));
        return;
    }
    _bNameStale = true;
}

void PatchSelector::Model::onEventsApplied()
{
    // Once for all the events: reading the name and setting it took a window-server trip each,
    // some 10 ms for the dozens of events a tick of program changes brings.
    if (std::exchange(_bNameStale, false))
        _selector.refreshName(true);
}

// -------------------------------------------------------------------------------------------------
// The selector

PatchSelector::PatchSelector(int mode, Patch::Library* pLibrary, EditorCommands* pCommands,
                             Controls::BackgroundProvider* pBackground)
    : CustomWnd(CS_DBLCLKS, nullptr, 0), _model(*this, mode, pLibrary), _pCommands(pCommands),
      _pBackground(pBackground)
{
    _popup.setRowLayout(0, 1, 0, 0, false);
}

// The post target goes first, so a notification that arrives while the listener is being removed
// finds null instead of a window handle. The removal is repeated here even if WM_DESTROY has
// already done it.
PatchSelector::~PatchSelector()
{
    _postTarget.store(nullptr, std::memory_order_release);
    _model.library().removeListener(&_model, {1, 0, 0, 0});
    _model.setListener(0, false, &_popup);
    _popup.forgetClient(this);
}

void PatchSelector::preCreateWindow(CREATESTRUCTA& cs)
{
    CustomWnd::preCreateWindow(cs);
    cs.style |= WS_TABSTOP;
}

// The index is kept even without a window, and WM_CREATE reads the name for it later. If the name
// cannot be read now, the retry timer does the repaint, whatever bRepaint says.
void PatchSelector::setPartIndex(int index, bool bRepaint)
{
    _partIndex.store(index, std::memory_order_relaxed);
    if (hwnd() != nullptr && takeNameNow() && bRepaint)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

std::string PatchSelector::nameIn(Patch::PatchBase* pPatch) const
{
    if (pPatch == nullptr)
        return {};
    if (mode() == patchMode)
        return pPatch->getName();
    const int part = partIndex();
    // An index outside the patch gives an empty name: with 4 parts, 0 to 3 are valid and 4 or -1
    // yield "".
    return part >= 0 && part < pPatch->getPartCount() ? pPatch->getPart(part).getName() : std::string();
}

std::string PatchSelector::shownName()
{
    Patch::Library& library = _model.library();
    try {
        // The pin is held until nameIn has copied the name, so the returned string does not depend
        // on the patch staying alive.
        Patch::Library::Pin pin(library);
        return nameIn(library.getCurrentPatch());
    } catch (const std::exception&) {
        return {};
    }
}

// No value means "ask again later" and makes takeNameNow start its timer. An empty string is a
// final answer: no patch, no such part, or an exception from the library.
std::optional<std::string> PatchSelector::shownNameNow()
{
    Patch::Library& library = _model.library();
    try {
        Patch::Library::Pin pin(library);
        const std::optional<Patch::PatchBase*> pPatch = library.tryGetCurrentPatch();
        if (!pPatch)
            return std::nullopt;
        return nameIn(*pPatch);
    } catch (const std::exception&) {
        return std::string();
    }
}

// Answers whether the window text now holds the current name. The caller must have checked that
// the window exists, because the timer and the text belong to it.
bool PatchSelector::takeNameNow()
{
    const std::optional<std::string> name = shownNameNow();
    if (!name) {
        // Only the first miss starts the timer; it repeats by itself, so later misses leave it
        // running. The member's address serves as an identifier that cannot equal the hold
        // timer's.
        if (!_bNameDue)
            SetTimer(hwnd(), reinterpret_cast<UINT_PTR>(&_bNameDue), nameRetryMs, nullptr);
        _bNameDue = true;
        return false;
    }
    if (_bNameDue)
        KillTimer(hwnd(), reinterpret_cast<UINT_PTR>(&_bNameDue));
    _bNameDue = false;
    if (*name != getWindowText())
        setWindowText(name->c_str());
    return true;
}

// Repaints even when the name is unchanged, but not while it is unavailable: the retry timer calls
// this again.
void PatchSelector::refreshName(bool bErase)
{
    if (hwnd() != nullptr && takeNameNow())
        InvalidateRect(hwnd(), nullptr, bErase ? TRUE : FALSE);
}

void PatchSelector::onThemeChanged()
{
    _popup.setColours(colour(ThemeField::popupBackground), colour(ThemeField::popupShade),
                      colour(ThemeField::popupText), colour(ThemeField::popupHighlight),
                      colour(ThemeField::popupDetail));
    if (hwnd() != nullptr)
        InvalidateRect(hwnd(), nullptr, TRUE);
}

HRESULT PatchSelector::getAccName(BSTR* name)
{
    if (name == nullptr)
        return E_INVALIDARG;
    // Ten characters hold "Part ", up to four digits and the terminator. Part numbers are shown
    // from 1, so index 0 reads "Part 1". The string passes to the caller, who frees it with
    // SysFreeString.
    wchar_t text[10];
    if (mode() == patchMode)
        std::swprintf(text, 10, L"Patch");
    else
        std::swprintf(text, 10, L"Part %d", partIndex() + 1);
    *name = SysAllocString(text);
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Rows count the model's items first and the commands after them: with 5 items, rows 0 to 4 go to
// the model, 5 opens the file dialog and a later one the patch manager.
Controls::PopupChoice PatchSelector::onItemChosen(std::uint64_t key, int itemRow)
{
    const int items = _model.itemCount(key, false);
    if (itemRow < items) {
        const SelectorChoice choice = _model.selectRow(key, itemRow);
        return {choice.action, choice.currentRow, choice.hotRow};
    }
    if (_pCommands != nullptr) {
        if (itemRow == items)
            _pCommands->openFileDialog();
        else
            _pCommands->openPatchManager();
    }
    return {Controls::PopupChoice::close, -1, -1};
}

// Sets the border width and text height that painting and the popup's placement use, so it must
// run again when the scale changes. A horizontal scale of 1.5 gives a pixel unit of 2.
void PatchSelector::layoutParts()
{
    setPixelUnit(static_cast<std::int8_t>(Controls::roundHalfAway(Controls::getUIScale(hwnd()).x())));
    _textHeight = Controls::pointsToPixels(hwnd(), fontSize);
}

void PatchSelector::openPopup()
{
    if (hwnd() == nullptr)
        return;
    const RECT client = getClientRect();
    // The list is anchored at the top of the text line, in screen coordinates: a client height of
    // 24 and a text height of 14 put it 5 pixels below the field's top.
    POINT anchor{0, (client.bottom - _textHeight) >> 1};
    ClientToScreen(hwnd(), &anchor);
    const int index = _model.syncToCurrent({1, 0, 0, 0});
    _popup.openWithFontSize(static_cast<std::uint64_t>(mode()), this, anchor,
                            SIZE{client.right + 40, _textHeight}, RECT{2, 5, 2, 5}, index, 20, fontSize, 2,
                            true);
}

void PatchSelector::stepByWheel(int delta)
{
    // Shift held: the load takes the locked parameters too.
    _model.library().stepItem(&_model, Controls::listWheelDirection(delta), ui::env::keyDown(VK_SHIFT));
}

void PatchSelector::beginRename()
{
    if (_pCommands == nullptr || hwnd() == nullptr)
        return;
    Controls::InPlaceEdit* pEdit = _pCommands->getInPlaceEdit();
    if (pEdit == nullptr)
        return;
    RECT rect = getClientRect();
    InflateRect(&rect, -pixelUnit(), -pixelUnit());
    // The edit is created as a child of this window, which is how its end comes back here as
    // WM_PARENTNOTIFY and reaches commitRename.
    if (pEdit->hwnd() == nullptr && !pEdit->create(WS_CHILD | WS_VISIBLE, rect, hwnd(), renameEditId))
        return;
    pEdit->sendMessage(WM_SETFONT,
                       reinterpret_cast<WPARAM>(Controls::getFont(1, Controls::scaleInt(fontSize))), TRUE);
    pEdit->setWindowText(shownName().c_str());
    pEdit->setFocus();
    pEdit->sendMessage(EM_SETSEL, 0, -1);
    pEdit->sendMessage(EM_SCROLLCARET);
}

// Runs while the edit is being destroyed. A different child, a cancelled edit or an unchanged name
// leaves the library alone, so ending an edit without typing renames nothing.
void PatchSelector::commitRename(HWND edit)
{
    Controls::InPlaceEdit* pEdit = _pCommands != nullptr ? _pCommands->getInPlaceEdit() : nullptr;
    if (pEdit == nullptr || pEdit->hwnd() != edit || pEdit->isCancelled())
        return;
    const std::string text = pEdit->getWindowText();
    if (text == shownName())
        return;
    if (mode() == partMode)
        _model.library().renamePart(partIndex(), text);
    else
        _model.library().renameCurrentPatch(text);
}

// Used for both the fill and the choice of text colour, so the text is judged against the
// background it is drawn on.
COLORREF PatchSelector::faceColour()
{
    POINT at{0, 3};
    return _pBackground != nullptr ? _pBackground->getPixel(this, &at) : colour(ThemeField::dialogField);
}

void PatchSelector::eraseBackground(ui::Dc* dc)
{
    const RECT client = getClientRect();
    const COLORREF face = faceColour();
    const COLORREF frame = colour(ThemeField::selectorFace);
    drawCachedShape(dc, &client, pixelUnit(), &frame, 1, false, 1);
    // The inset leaves the frame visible around the gradient: a pixel unit of 2 turns a 100 by 24
    // client area into a 96 by 20 fill.
    RECT inner = client;
    InflateRect(&inner, -pixelUnit(), -pixelUnit());
    gradientFillDarken(dc, &inner, face);
}

void PatchSelector::paint()
{
    Controls::ClientPaintDC dc(this);
    const RECT& client = dc.clientRect;
    dc.setBkMode(TRANSPARENT);
    ui::SelectGuard font(dc.get(), Controls::getFont(1, Controls::scaleInt(fontSize)));
    // A lent background (a part row's gradient) may be dark where the field is light.
    const COLORREF face = faceColour();
    dc.setTextColor(standingOut(colour(ThemeField::patchSelectorText), {face, scaleColour(face, -0.3f)}));
    const std::string text = getWindowText();
    const int top = (client.bottom - _textHeight) / 2;
    RECT line{2, top, client.right, top + _textHeight};
    dc.drawText(text.c_str(), static_cast<int>(text.size()), line, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The focus frame depends on the focus at paint time, so the WM_SETFOCUS and WM_KILLFOCUS
    // handlers invalidate the field to make it appear and go.
    if (GetFocus() == hwnd()) {
        RECT frame = client;
        InflateRect(&frame, -1, -1);
        ui::Brush brush(CreateSolidBrush(adjustColourBrightness(colour(ThemeField::selectorFace), 0.5f)));
        dc.frameRect(frame, brush.get());
    }
}

void PatchSelector::applyLibraryChanges()
{
    _model.applyPendingEvents();
    // Needed even after the events are applied: with the list open, onEventApplied does not mark
    // the name stale, and this is what updates it.
    refreshName(true);
}

LRESULT PatchSelector::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        if (CustomWnd::windowProc(msg, wParam, lParam) == -1)
            return -1;
        onThemeChanged();
        // Set before the listener is added, so the first notification already has a window to post
        // to.
        _postTarget.store(hwnd(), std::memory_order_release);
        _model.library().addListener(&_model, {1, 0, 0, 0});
        // A timer ends with its window. A flag left true by an earlier window would stop
        // takeNameNow from starting a new one.
        _bNameDue = false;
        refreshName(true);
        return 0;
    }
    case WM_DESTROY: {
        const LRESULT result = CustomWnd::windowProc(msg, wParam, lParam);
        if (_popup.client() == this)
            _popup.destroyWindow();
        _postTarget.store(nullptr, std::memory_order_release);
        _model.library().removeListener(&_model, {1, 0, 0, 0});
        if (_holdTimer != 0)
            KillTimer(hwnd(), _holdTimer);
        _holdTimer = 0;
        return result;
    }
    case WM_LBUTTONDOWN:
        // The focus stays where it is; only a press held on opens the list.
        _holdTimer = SetTimer(hwnd(), reinterpret_cast<UINT_PTR>(&_holdTimer), holdDelayMs, nullptr);
        return 0;
    case WM_LBUTTONUP:
        if (_holdTimer != 0)
            KillTimer(hwnd(), _holdTimer);
        _holdTimer = 0;
        return 0;
    case WM_TIMER:
        // Not stopped here: takeNameNow stops the timer once it gets the name, and otherwise it
        // fires again.
        if (wParam == reinterpret_cast<UINT_PTR>(&_bNameDue)) {
            refreshName(true);
            return 0;
        }
        if (wParam == reinterpret_cast<UINT_PTR>(&_holdTimer)) {
            // Window timers repeat, so this one is stopped before anything else to open the list
            // once per press. The list opens only if the cursor is still over the field.
            KillTimer(hwnd(), wParam);
            _holdTimer = 0;
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(hwnd(), &cursor);
            const RECT client = getClientRect();
            if (PtInRect(&client, cursor))
                openPopup();
            return 0;
        }
        return CustomWnd::windowProc(msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
        beginRename();
        return 0;
    case WM_KEYDOWN: {
        const LRESULT result = defaultProc();
        if (wParam == VK_F2 || wParam == 'E')
            beginRename();
        return result;
    }
    case WM_SYSKEYDOWN: {
        const LRESULT result = defaultProc();
        openPopup();
        return result;
    }
    case WM_MOUSEWHEEL: {
        CustomWnd::windowProc(msg, wParam, lParam);
        // A rename in progress is committed before the step.
        Controls::InPlaceEdit* pEdit = _pCommands != nullptr ? _pCommands->getInPlaceEdit() : nullptr;
        // The edit is shared, so it is ended only when it sits in this field. DestroyWindow sends
        // WM_PARENTNOTIFY before it returns, so the new name goes to the patch or part shown
        // before the step.
        if (pEdit != nullptr && pEdit->hwnd() != nullptr && GetParent(pEdit->hwnd()) == hwnd())
            pEdit->destroyWindow();
        // The cast restores the sign: a high word of 65416 becomes -120, one notch towards the
        // user.
        stepByWheel(static_cast<short>(HIWORD(wParam)));
        return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const LRESULT result = defaultProc();
        InvalidateRect(hwnd(), nullptr, TRUE);
        return result;
    }
    case WM_CTLCOLOREDIT: {
        const HDC dc = reinterpret_cast<HDC>(wParam);
        SetBkMode(dc, TRANSPARENT);
        SetDCBrushColor(dc, colour(ThemeField::dialogField));
        SetTextColor(dc, colour(ThemeField::patchSelectorText));
        // The stock DC brush paints with the colour just set on this dc, and being a stock object
        // it needs no deletion.
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_PARENTNOTIFY:
        // The child window still exists when this arrives, so commitRename can read its text.
        if (LOWORD(wParam) == WM_DESTROY) {
            commitRename(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        return defaultProc();
    case WM_SELECTOR_REFRESH:
        // A refresh sent directly.
        applyLibraryChanges();
        return 1;
    case WM_GETOBJECT: {
        LRESULT result = 0;
        if (Controls::answerAccessibleObject(hwnd(), wParam, lParam, result))
            return result;
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
    default:
        return CustomWnd::windowProc(msg, wParam, lParam);
    }
}

}  // namespace Editor
