/*
 * Runs the patch manager's window: a source and a destination side, each with a list of banks and
 * patches (0 and 2) and a list of parts (1 and 3). WM_CREATE builds the controls; showing the
 * window makes both models follow the library and hiding it stops them. List callbacks read the
 * selection from the models, pass edits to the LibraryEditor and refresh the path line and the
 * Save buttons. Model changes from other threads and the renaming of a new bank come back as
 * posted messages. A rescan is watched through a future that a timer polls.
 */
#include "editor/manager/PatchManagerWindow.h"

#include "controls/colour/ColourThemes.h"
#include "controls/drawing/Scaling.h"
#include "editor/manager/DialogFace.h"
#include "editor/manager/logic/ManagerLayout.h"
#include "editor/manager/logic/ManagerTexts.h"
#include "patch/library/DirNode.h"
#include "patch/library/Library.h"
#include "patch/library/LibraryListener.h"
#include "patch/library/PatchLibrary.h"
#include "patch/model/FileNode.h"
#include "patch/model/Patch.h"
#include "patch/model/PatchBase.h"
#include "patch/state/LibraryEditor.h"
#include "platform/ui/DialogService.h"

#include <shellapi.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <vector>

namespace Editor {

namespace {

using Patch::LibraryNode;

// A COLORREF holds red in its lowest byte, so this is a dark red.
constexpr COLORREF s_messageColour = 0x000060;
constexpr int s_fontSize = 83;
constexpr DWORD s_editStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD s_lineStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_READONLY;
// The labels share one id: their handles are not kept and nothing looks them up.
constexpr UINT s_labelId = 0xFFFF;

// Halves round away from zero: 2.5 becomes 3.
int roundToInt(double x)
{
    return static_cast<int>(std::lround(x));
}

// The buffer has room for the terminating zero that GetWindowTextW writes. Its result does not
// count that zero, so the second resize cuts it off. A null window gives an empty string.
std::wstring textOf(HWND wnd)
{
    const int length = GetWindowTextLengthW(wnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(wnd, text.data(), length + 1)));
    return text;
}

// Constructing a path from char8_t text makes the library read it as UTF-8, whatever the process's
// code page is.
std::wstring widen(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// The folder or bank a list shows, or the node it has selected, as the path line shows it.
std::wstring pathOf(const LibraryNode* pNode)
{
    return pNode == nullptr ? std::wstring() : pNode->getPath().wstring();
}

// The last step of the model's path is the folder or bank the list shows; an empty path gives
// null. The callers here hold a Library::Pin while they use the node.
const LibraryNode* shownNode(LibraryListModel& model)
{
    const Patch::TreePathT path = model.path();
    return path.steps().empty() ? nullptr : path.steps().back().pNode;
}

}  // namespace

PatchManagerWindow::PatchManagerWindow(Patch::LibraryEditor& ops)
    : Controls::CustomWnd(static_cast<UINT>(-1), "#32770", 0), _ops(ops),
      _sourceModel(&ops.getLibrary(), false), _destModel(&ops.getLibrary(), true),
      _openButton(Controls::Button::push, 0, true), _scanButton(Controls::Button::push, 0, true),
      _saveButtons{Controls::Button(Controls::Button::push, 0, true),
                   Controls::Button(Controls::Button::push, 0, true)},
      _loadButton(Controls::Button::push, 0, true), _newBankButton(Controls::Button::push, 0, true),
      _instructionsButton(Controls::Button::push, 0, true), _pSource(makeDropSource()),
      _pTarget(makeDropTarget())
{
    // The slider is bound to its parameter before it has a window; onCreate makes the window and
    // sends the Init update.
    _initPartsSlider.attach(&ops.getInitPartsParameter());
}

PatchManagerWindow::~PatchManagerWindow()
{
    // The library must never call a window that is gone: forget the models and the listeners
    // whether or not the window was hidden first.
    track(false);
    _pTarget->revoke();
    // WM_DESTROY repeats the revoke and track(false) when a window still exists; that second track
    // returns at once, as _bTracking is already false.
    destroyWindow();
}

bool PatchManagerWindow::create(HWND owner, const RECT& rect)
{
    return createEx(WS_EX_CONTROLPARENT, nullptr, s_managerCaption,
                    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, rect, owner, 0);
}

void PatchManagerWindow::preCreateWindow(CREATESTRUCTA& cs)
{
    // WS_CHILD cannot be combined with WS_POPUP, so it is taken out after the popup styles are put
    // in.
    cs.style = (cs.style | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) & ~WS_CHILD;
    cs.dwExStyle |= WS_EX_CONTROLPARENT;
    Controls::CustomWnd::preCreateWindow(cs);
}

// Returns a reference, so there must be a button for each id: one without a case of its own gets
// the Instructions button.
Controls::Button& PatchManagerWindow::button(ControlId id)
{
    switch (id) {
    case openId:
        return _openButton;
    case scanId:
        return _scanButton;
    case saveBankId:
        return _saveButtons[0];
    case savePatchId:
        return _saveButtons[1];
    case loadId:
        return _loadButton;
    case newBankId:
        return _newBankButton;
    default:
        return _instructionsButton;
    }
}

ui::DropTarget& PatchManagerWindow::dropTarget()
{
    return *_pTarget;
}

std::wstring PatchManagerWindow::messageText() const
{
    return textOf(_messageLine);
}

std::wstring PatchManagerWindow::pathText() const
{
    return textOf(_pathLine);
}

// Builds the controls from top to bottom. The field layouts work in unscaled design units, so the
// client size is divided by the scale first and scaled() turns the results back into pixels: a
// client 1500 pixels wide at scale 1.5 is laid out as 1000.
int PatchManagerWindow::onCreate()
{
    const Controls::ScalePair scale = Controls::getUIScale(hwnd());
    const RECT client = getClientRect();
    const int w = roundToInt(client.right / scale.x());
    const int h = roundToInt(client.bottom / scale.y());
    const float userScale = Controls::getScaleFactor();
    // The font follows the user's scale: a factor of 2 asks for size 166.
    _font = Controls::getFont(1, roundToInt(s_fontSize * userScale));
    const ColourTheme& theme = dialogTheme();

    auto scaled = [&](const PixelRect& design) {
        RECT out{};
        return getScaledRect(out, scale, RECT{design.left, design.top, design.right, design.bottom});
    };
    // Makes a plain system control. For a child window the menu argument of CreateWindowExW
    // carries the control's id, which comes back in WM_COMMAND. The font has to be sent, since
    // such a control starts with the system font.
    auto makeW = [&](const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, UINT id) {
        HWND wnd = CreateWindowExW(0, cls, text, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                   hwnd(), reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
        if (wnd != nullptr && _font != nullptr)
            SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(_font), FALSE);
        return wnd;
    };
    auto label = [&](const char* text, DWORD style, RECT r) {
        makeW(L"STATIC", widen(text).c_str(), WS_CHILD | WS_VISIBLE | style, r, s_labelId);
    };
    auto pushButton = [&](Controls::Button& b, const char* text, RECT r, UINT id, DWORD extra = 0) {
        b.setup(Controls::Button::push, 0, false, true, {});
        b.setLabel(text);
        b.createEx(0, nullptr, text, WS_CHILD | WS_VISIBLE | extra, r, hwnd(), id);
    };

    const ManagerFieldLayout fields = managerFieldLayout(w, h);
    label("Init Patch", 0, scaled(fields.initPatchLabel));
    _initPatchEdit = makeW(L"EDIT", L"", s_editStyle, scaled(fields.initPatchEdit), initPatchEditId);
    makeW(L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, scaled(fields.initPatchBrowse),
          initPatchBrowseId);

    IntRangeParam& initParts = _ops.getInitPartsParameter();
    label(initParts.getName(), 0, scaled(fields.initPartsLabel));
    const int accent = theme.integer(ThemeField::algorithmAccentIndex);
    _initPartsSlider
        .setColours(GetSysColor(COLOR_WINDOWFRAME), theme.colour(ThemeField::dialogBackground),
                    theme.colour(ThemeField::dialogBackground), theme.accent(accent, 1),
                    theme.accent(accent, 2), theme.colour(ThemeField::dialogText))
        .setLayout(0, 8, 25, -1, 0, 3, 0, Controls::BackgroundSource{}, true);
    _initPartsSlider.create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, scaled(fields.initPartsSlider), hwnd(),
                            0);
    _initPartsSlider.update({UpdateContext::Type::Init, false});

    label("Patch Dir", 0, scaled(fields.patchDirLabel));
    _patchDirEdit = makeW(L"EDIT", L"", s_editStyle, scaled(fields.patchDirEdit), patchDirEditId);
    makeW(L"BUTTON", L"...", WS_CHILD | WS_VISIBLE | WS_TABSTOP, scaled(fields.patchDirBrowse),
          patchDirBrowseId);
    pushButton(_scanButton, "Rescan", scaled(fields.scanButton), scanId);
    pushButton(_openButton, "Open", scaled(fields.openButton), openId);

    // Setting an edit's text sends EN_CHANGE just as typing does. Without the flag, filling in the
    // stored paths would run the change handlers and store them again.
    _bSuppressEdits = true;
    SetWindowTextW(_initPatchEdit, _ops.getOverrideInitPatchPath().wstring().c_str());
    const std::filesystem::path folder = _ops.getPatchFolder();
    SetWindowTextW(_patchDirEdit, folder.wstring().c_str());
    _bSuppressEdits = false;
    // Without a folder there is nothing to scan, so the button starts disabled until
    // onPatchDirChanged accepts one.
    _scanButton.setWindowText(folder.empty() ? "Scan" : "Rescan");
    _scanButton.enable(!folder.empty());

    _pathLine = makeW(L"EDIT", L"", s_lineStyle, scaled(fields.pathLine), 0);
    _messageLine = makeW(L"EDIT", L"", s_lineStyle, scaled(fields.messageLine), 0);
    label("Source Banks/Patches", SS_CENTER, scaled(fields.sourceHeading));
    label("Dest Banks/Patches", SS_CENTER, scaled(fields.destHeading));
    label("<< Parts", SS_CENTER, scaled(fields.sourcePartsHeading));
    label("Parts >>", SS_CENTER, scaled(fields.destPartsHeading));

    // Unlike the field layouts, this one takes the client size in pixels, so its rectangles go to
    // the lists without passing through scaled().
    const std::array<PixelRect, s_listCount> listRects =
        managerListRects(client.right, client.bottom, scale.y());
    const COLORREF selection = theme.colour(ThemeField::dialogField);
    for (int n = 0; n < s_listCount; ++n) {
        const PixelRect& place = listRects[static_cast<std::size_t>(n)];
        Controls::ItemList& itemList = list(n);
        itemList.setColours(0xE8E8E8, 0xDCDCDC, 0x080808, selection, 0xEBD5C7);
        // The loop index becomes the list's key, which the callbacks get back and use to pick the
        // model and the side.
        itemList.attach(static_cast<std::uint64_t>(n), &modelOf(n), this,
                        RECT{place.left, place.top, place.right, place.bottom}, s_fontSize,
                        n % 2 == 1 ? 4 : -1, n == 0 || n == 2, RECT{2, 2, 2, 2});
    }

    // The parts list may shorten itself to whole rows: the buttons go below where it ends.
    RECT partsRect{};
    GetWindowRect(list(3).hwnd(), &partsRect);
    MapWindowPoints(nullptr, hwnd(), reinterpret_cast<POINT*>(&partsRect), 2);
    // The measured bottom goes back into design units for the layout: 900 pixels at scale 1.5
    // become 600.
    const ManagerButtonLayout buttons = managerButtonLayout(w, roundToInt(partsRect.bottom / scale.y()));
    pushButton(_loadButton, "Load...", scaled(buttons.load), loadId);
    pushButton(_newBankButton, "New Bank", scaled(buttons.newBank), newBankId);
    // Index 0 stands for the bank and index 1 for the patch, in _saveButtons as well as in
    // _saveSides and _saveReasons.
    pushButton(_saveButtons[1], "Save Patch", scaled(buttons.savePatch), savePatchId, WS_DISABLED);
    pushButton(_saveButtons[0], "Save Bank", scaled(buttons.saveBank), saveBankId, WS_DISABLED);
    pushButton(_instructionsButton, "Instructions", scaled(buttons.instructions), instructionsId);
    _saveButtons[0].enable(false);
    _saveButtons[1].enable(false);
    _newBankButton.enable(false);
    // Registered last, when the lists that a drop is tested against exist.
    _pTarget->registerWith(hwnd());
    return 0;
}

// Switches both models and their listeners together. onShow, WM_DESTROY and the destructor all
// call it, so a repeated call with the same value must do nothing.
void PatchManagerWindow::track(bool bTrack)
{
    if (bTrack == _bTracking)
        return;
    _bTracking = bTrack;
    if (bTrack) {
        const Patch::LibraryEventContext context{1, 0, 0, 0};
        _sourceModel.resetAndTrack(context);
        _destModel.resetAndTrack(context);
        _sourceModel.setListener(0, true, this);
        _destModel.setListener(2, true, this);
    } else {
        // Switching off runs in the reverse order: the listeners go first, so the models no longer
        // have this window to call while they are untracked.
        _sourceModel.setListener(0, false, this);
        _destModel.setListener(2, false, this);
        _sourceModel.untrack();
        _destModel.untrack();
    }
}

// Each showing starts afresh, with no selection, no path and no side for the Save buttons.
// Tracking is switched on first, so the rest works on models that have just been reset.
void PatchManagerWindow::onShow(bool bShown)
{
    track(bShown);
    if (!bShown)
        return;
    for (Controls::ItemList& itemList : _lists)
        itemList.select(-1);
    // The lines and buttons are set after the selections are cleared, because onSelectionChanged
    // writes to the same ones.
    showMessage(scannedText(_ops.getLibrary().programCount()));
    setPath({});
    disableSaveButtons();
    updateNewBankButton();
}

void PatchManagerWindow::showMessage(const std::string& text)
{
    SetWindowTextW(_messageLine, widen(text).c_str());
}

void PatchManagerWindow::setPath(const std::wstring& text)
{
    SetWindowTextW(_pathLine, text.c_str());
}

// Tells whether the destination list shows a folder, the place where a new bank can be made.
// Pending events are applied before the path is read, so the answer takes in library changes the
// model has not yet worked through.
bool PatchManagerWindow::destShowsFolder()
{
    _destModel.applyPendingEvents();
    Patch::Library::Pin pin(_ops.getLibrary());
    const LibraryNode* pShown = shownNode(_destModel);
    return pShown != nullptr && pShown->getKind() == LibraryNode::Folder;
}

void PatchManagerWindow::updateNewBankButton()
{
    _newBankButton.enable(destShowsFolder());
}

void PatchManagerWindow::onListModelChanged(Controls::ListModel*, int, bool bFromOtherThread)
{
    // The worker calls under the library's listener mutex: never wait for the GUI thread here.
    if (bFromOtherThread) {
        // The posted message runs the same update later on the window's own thread; without a
        // window there is nothing to post to.
        if (HWND wnd = hwnd())
            PostMessageW(wnd, WM_MANAGER_MODEL_CHANGED, 0, 0);
        return;
    }
    updateNewBankButton();
}

void PatchManagerWindow::disableSaveButtons()
{
    for (Controls::Button& b : _saveButtons)
        b.enable(false);
    // A side of -1 ties a button to no list: refreshSaveButtons passes over it and saveBank and
    // savePatch save nothing.
    _saveSides = {-1, -1};
}

// Judges again the buttons that are tied to a side, without moving them to another one.
void PatchManagerWindow::refreshSaveButtons()
{
    for (int index = 0; index < 2; ++index)
        if (const int side = _saveSides[static_cast<std::size_t>(index)]; side >= 0)
            refreshSaveButton(side, index);
}

// Ties one Save button to a side and decides whether it is enabled. When it is not, the reason is
// stored for WM_SETCURSOR to show while the pointer rests on the button.
void PatchManagerWindow::refreshSaveButton(int key, int index)
{
    // The button acts on the list it is enabled for (a parts list's key stands for its side's).
    _saveSides[static_cast<std::size_t>(index)] = key >= 2 ? 2 : 0;
    Patch::Library::Pin pin(_ops.getLibrary());
    LibraryListModel& model = modelOf(key);
    std::string reason;
    bool bEnable = false;
    // A patch is judged by needsSave, and canSave is asked just for the reason. A bank is judged
    // by canSave alone: an empty reason means it can be saved.
    if (index == 1) {
        if (Patch::PatchBase* pPatch = model.selectedPatch()) {
            bEnable = pPatch->needsSave();
            if (!bEnable)
                reason = pPatch->canSave();
        }
    } else {
        // A selected bank goes before the bank whose patches are shown; saveBank chooses in the
        // same order, so the button's state fits what a press would save. The cast relies on
        // selectedBank handing out file nodes.
        LibraryNode* pBank = model.selectedBank();
        Patch::FileNode* pFile = pBank != nullptr ? static_cast<Patch::FileNode*>(pBank) : model.shownBank();
        if (pFile != nullptr) {
            reason = pFile->canSave();
            bEnable = reason.empty();
        }
    }
    if (bEnable)
        reason.clear();
    _saveReasons[static_cast<std::size_t>(index)] = reason;
    _saveButtons[static_cast<std::size_t>(index)].enable(bEnable);
}

// Writes the path of the selected bank or patch. With bShownFolderFirst a shown folder goes before
// the selection, and with nothing selected the line is cleared; without it, an empty selection
// leaves the line as it is.
void PatchManagerWindow::showNodePath(LibraryListModel& model, bool bShownFolderFirst)
{
    Patch::Library::Pin pin(_ops.getLibrary());
    if (bShownFolderFirst) {
        const LibraryNode* pShown = shownNode(model);
        if (pShown != nullptr && pShown->getKind() == LibraryNode::Folder) {
            setPath(pathOf(pShown));
            return;
        }
    }
    if (const LibraryNode* pBank = model.selectedBank())
        setPath(pathOf(pBank));
    else if (const LibraryNode* pPatch = model.selectedPatch())
        setPath(pathOf(pPatch));
    else if (bShownFolderFirst)
        setPath({});
}

void PatchManagerWindow::onFocusChanged(std::uint64_t key, bool bFocused)
{
    // A hidden window's models are not tracked, so its focus changes are ignored.
    if (!IsWindowVisible(hwnd()))
        return;
    const int k = static_cast<int>(key);
    if (k == 0 || k == 2) {
        if (bFocused) {
            refreshSaveButton(k, 0);
            refreshSaveButton(k, 1);
            showNodePath(modelOf(k), true);
        } else {
            // A press on a Save button takes the focus from the list: the buttons keep acting on
            // this side until another list takes the focus.
            setPath({});
        }
        return;
    }
    // The parts lists have nothing of their own to save, so moving the focus into one takes both
    // Save buttons out of use.
    if (bFocused)
        disableSaveButtons();
    setPath({});
}

// Follows a new selection in a bank and patch list; the parts lists just clear the message. Result
// 1 shows the selected node's path and result 2 the shown folder's, where a list that shows no
// folder keeps the old text. Other results clear the path.
void PatchManagerWindow::onSelectionChanged(std::uint64_t key, int, int result)
{
    showMessage({});
    const int k = static_cast<int>(key);
    if (k == 1 || k == 3)
        return;
    Patch::Library::Pin pin(_ops.getLibrary());
    LibraryListModel& model = modelOf(k);
    if (result == 1) {
        showNodePath(model, false);
    } else if (result == 2) {
        const LibraryNode* pShown = shownNode(model);
        if (pShown != nullptr && pShown->getKind() == LibraryNode::Folder)
            setPath(pathOf(pShown));
    } else {
        setPath({});
    }
    refreshSaveButton(k, 0);
    refreshSaveButton(k, 1);
    if (k == 2)
        updateNewBankButton();
}

// Makes the selected patch the library's active one. That happens for list 0 in each mode and for
// list 2 unless the mode is 1, which is answered with 1 and leaves the library alone. Without a
// selected patch the answer is 2; the parts lists activate nothing.
int PatchManagerWindow::onActivate(std::uint64_t key, int, int mode)
{
    switch (key) {
    case 1:
        return 0;
    case 3:
        return mode == 1 ? 1 : 0;
    default:
        break;
    }
    if (key == 2 && mode == 1)
        return 1;
    Patch::Library::Pin pin(_ops.getLibrary());
    LibraryListModel& model = modelOf(static_cast<int>(key));
    if (model.selectedPatch() == nullptr)
        return 2;
    _ops.getLibrary().activateForEditor(model.pathToSelection());
    return 0;
}

// Deletes on the destination side, from lists 2 and 3; the source lists get false. The result
// tells the list whether something was deleted.
bool PatchManagerWindow::onDelete(std::uint64_t key, const std::set<int>& marked)
{
    Patch::Library::Pin pin(_ops.getLibrary());
    if (key == 3) {
        Patch::PatchBase* pPatch = _destModel.selectedPatch();
        if (pPatch == nullptr)
            return false;
        const int result = _ops.deleteParts(*pPatch, marked);
        // A result that is neither Done nor NothingDone shows the message and still counts as a
        // deletion.
        if (result != Patch::LibraryEditor::Done)
            showMessage(s_lastPartText);
        return result != Patch::LibraryEditor::NothingDone;
    }
    if (key != 2)
        return false;
    bool bDeleted = false;
    if (Patch::PatchBase* pPatch = _destModel.selectedPatch()) {
        if (Patch::FileNode* pBank = _destModel.shownBank()) {
            if (pBank->isLocked())
                return false;
            // The marked rows are checked before the first one is deleted, so a single current
            // patch refuses the whole deletion and no half of it is carried out.
            for (int row : marked)
                if (Patch::PatchBase* pMarked = _destModel.patchAt(row);
                    pMarked != nullptr && pMarked->isCurrent()) {
                    showMessage(s_deleteActiveText);
                    return false;
                }
            bDeleted = _ops.deletePatches(*pBank, marked) != Patch::LibraryEditor::NothingDone;
        } else if (pPatch->isCurrent()) {
            showMessage(s_deleteActiveText);
            return false;
        } else if (pPatch->getPath().empty()) {
            // This is a patch outside a bank and without a path. It is removed by its tree path,
            // so the path's last step must be this very patch; otherwise nothing is removed.
            const Patch::TreePathT path = _destModel.pathToSelection();
            if (path.steps().empty() || path.steps().back().pNode != pPatch)
                return false;
            _ops.removeNode(path);
            bDeleted = true;
        }
    } else if (LibraryNode* pBank = _destModel.selectedBank()) {
        // A bank goes only when it holds no patches. One that has a path and unsaved changes stays
        // even then: emptying a saved bank does not make it removable until the change is saved.
        const bool bSavedWithChanges = !pBank->getPath().empty() && pBank->hasUnsavedChanges();
        if (pBank->getPatchCount() == 0 && !bSavedWithChanges) {
            _ops.removeNode(_destModel.pathToSelection());
            bDeleted = true;
        }
    }
    refreshSaveButton(2, 0);
    refreshSaveButton(2, 1);
    return bDeleted;
}

// Renames on the destination side; names from the source lists are dropped. A selected patch goes
// before a selected bank, and itemIndex matters for parts alone. The Save buttons are judged again
// afterwards, since a new name can leave something to save.
void PatchManagerWindow::onRename(std::uint64_t key, int itemIndex, const std::string& text)
{
    Patch::Library::Pin pin(_ops.getLibrary());
    if (key == 2) {
        if (Patch::PatchBase* pPatch = _destModel.selectedPatch())
            _ops.renamePatch(*pPatch, text, Patch::LibraryEventContext{1, 0, 0, 0});
        else if (LibraryNode* pBank = _destModel.selectedBank())
            _ops.renameBank(*static_cast<Patch::FileNode*>(pBank), text);
    } else if (key == 3) {
        if (Patch::PatchBase* pPatch = _destModel.selectedPatch())
            _ops.renamePart(*pPatch, itemIndex, text);
    } else {
        return;
    }
    refreshSaveButton(static_cast<int>(key), 0);
    refreshSaveButton(static_cast<int>(key), 1);
}

void PatchManagerWindow::onCommand(UINT id, UINT code)
{
    switch (id) {
    case instructionsId:
        ui::DialogService::get().messageBox(hwnd(), s_managerInstructions, "Solvane FM", MB_OK);
        break;
    case initPatchEditId:
        // An edit control also reports focus and scrolling through WM_COMMAND, so the notification
        // code is checked before the text is read.
        if (code == EN_CHANGE)
            onInitPatchChanged();
        break;
    case initPatchBrowseId:
        browseInitPatch();
        break;
    case patchDirEditId:
        if (code == EN_CHANGE)
            onPatchDirChanged();
        break;
    case patchDirBrowseId:
        browsePatchDir();
        break;
    case openId:
        openPatchDir();
        break;
    case scanId:
        rescan();
        break;
    case saveBankId:
        saveBank();
        break;
    case savePatchId:
        savePatch();
        break;
    case loadId:
        _ops.openFileDialog();
        break;
    case newBankId:
        newBank();
        break;
    default:
        break;
    }
}

void PatchManagerWindow::onInitPatchChanged()
{
    if (_bSuppressEdits)
        return;
    const std::filesystem::path path(textOf(_initPatchEdit));
    // This runs on each change of the text, so half-typed paths are normal here: they get a
    // message and the stored path stays.
    if (!isValidInitPatchPath(path, Patch::Patch::s_extension)) {
        showMessage(s_badInitPatchText);
        return;
    }
    showMessage({});
    _ops.setInitPatchPath(path);
}

void PatchManagerWindow::onPatchDirChanged()
{
    if (_bSuppressEdits)
        return;
    const std::filesystem::path path(textOf(_patchDirEdit));
    const PatchFolderCheck check = checkPatchFolder(path);
    // A refused folder is not handed on, so getPatchFolder, which openPatchDir relies on, keeps
    // its earlier value.
    if (check != PatchFolderCheck::Accepted) {
        showMessage(patchFolderText(check));
        return;
    }
    showMessage({});
    _ops.setPatchFolder(path);
    _scanButton.setWindowText(path.empty() ? "Scan" : "Rescan");
    _scanButton.invalidate();
    _scanButton.enable(true);
}

// Puts the chosen path into the edit and leaves the rest to the EN_CHANGE this sends, so it passes
// the same check as a typed one. An empty result, as after a cancel, changes nothing.
// browsePatchDir works the same way.
void PatchManagerWindow::browseInitPatch()
{
    const std::filesystem::path current(textOf(_initPatchEdit));
    const std::filesystem::path chosen = ui::DialogService::get().openFile(
        hwnd(), {{L"Solvane FM patches", L"*.svp"}}, current.parent_path(), current.filename().wstring());
    if (!chosen.empty())
        SetWindowTextW(_initPatchEdit, chosen.wstring().c_str());
}

void PatchManagerWindow::browsePatchDir()
{
    const std::filesystem::path chosen =
        ui::DialogService::get().pickFolder(hwnd(), std::filesystem::path(textOf(_patchDirEdit)));
    if (!chosen.empty())
        SetWindowTextW(_patchDirEdit, chosen.wstring().c_str());
}

void PatchManagerWindow::openPatchDir()
{
    // Only a folder is ever opened: the shell would run a file.
    const std::filesystem::path folder = _ops.getPatchFolder();
    // The folder is checked again because it may have been removed or replaced since it was
    // accepted.
    if (folder.empty() || checkPatchFolder(folder) != PatchFolderCheck::Accepted)
        return;
    ShellExecuteW(nullptr, L"open", folder.wstring().c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
}

// Starts a scan and returns; pollScan reports how it ended. The change code is read once, so the
// question and the scan go by the same value. With code 2 and unsaved changes under the root the
// user is asked first, and an answer other than Yes leaves everything as it is.
void PatchManagerWindow::rescan()
{
    const int code = _ops.getPatchFolderChange();
    Patch::RootDirNode* pRoot = _ops.getLibrary().getRoot();
    if (code == 2 && pRoot != nullptr && pRoot->hasUnsavedChanges() &&
        ui::DialogService::get().messageBox(hwnd(), s_replaceFolderQuestion, nullptr,
                                            MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    showMessage(s_scanningText);
    _scanTimer = SetTimer(hwnd(), s_scanTimerId, s_scanPollMs, nullptr);
    _scanFuture = _ops.rescanPatchFolder(code);
}

// Called by the timer until the scan has ended. A future without a scan behind it just stops the
// timer.
void PatchManagerWindow::pollScan()
{
    if (!_scanFuture.valid()) {
        KillTimer(hwnd(), s_scanTimerId);
        _scanTimer = 0;
        return;
    }
    // A wait of zero seconds asks for the state without blocking the GUI thread.
    if (_scanFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    std::string text;
    try {
        // get() throws again here what the scan threw, so a failure ends as text in the message
        // line and the timer is still stopped below.
        _scanFuture.get();
        text = scanDoneText(_ops.getLibrary().programCount());
    } catch (const std::exception& e) {
        text = scanFailedText(e.what());
    } catch (...) {
        text = scanFailedText("unknown error");
    }
    _scanFuture = {};
    KillTimer(hwnd(), s_scanTimerId);
    _scanTimer = 0;
    showMessage(text);
}

// Saves the bank of the side the button is tied to, not of the focused list: the press itself has
// already taken the focus away.
void PatchManagerWindow::saveBank()
{
    const int side = _saveSides[0];
    if (side != 0 && side != 2)
        return;
    Patch::Library::Pin pin(_ops.getLibrary());
    LibraryListModel& model = modelOf(side);
    Patch::TreePathT path;
    Patch::FileNode* pBank = nullptr;
    // The path must lead to the very bank that was chosen: a selected bank lies at the selection,
    // a shown one at the model's own path.
    if (LibraryNode* pSelected = model.selectedBank()) {
        pBank = static_cast<Patch::FileNode*>(pSelected);
        path = model.pathToSelection();
    } else if ((pBank = model.shownBank()) != nullptr) {
        path = model.path();
    }
    // The state is checked again, as the bank may have been saved or locked since the button was
    // enabled.
    if (pBank == nullptr || pBank->isLocked() || !pBank->hasUnsavedChanges())
        return;
    const std::filesystem::path saved = _ops.saveBank(path);
    // An empty path means that nothing was saved, so no message claims it.
    if (!saved.empty())
        showMessage(savedText(saved));
    refreshSaveButton(side, 0);
    refreshSaveButton(side, 1);
}

void PatchManagerWindow::savePatch()
{
    const int side = _saveSides[1];
    if (side == 0 || side == 2) {
        Patch::Library::Pin pin(_ops.getLibrary());
        LibraryListModel& model = modelOf(side);
        Patch::PatchBase* pPatch = model.selectedPatch();
        if (pPatch != nullptr && pPatch->needsSave()) {
            const std::filesystem::path saved = _ops.savePatch(model.pathToSelection());
            if (!saved.empty())
                showMessage(savedText(saved));
            refreshSaveButton(side, 1);
            return;
        }
    }
    // Reached when there is no side, no patch or nothing to save: the button is switched off to
    // match.
    _saveButtons[1].enable(false);
}

// Adds a bank to the folder the destination list shows and asks for its name.
void PatchManagerWindow::newBank()
{
    if (!destShowsFolder())
        return;
    Patch::TreePathT path = _destModel.path();
    _ops.newBank(path);
    // newBank works on path itself. If its last step is now a file, the step before it holds the
    // new bank's child index: with three steps it is taken from steps[1].
    const auto& steps = path.steps();
    if (steps.size() < 2 || steps.back().pNode == nullptr ||
        steps.back().pNode->getKind() != LibraryNode::File)
        return;
    // The lists refresh by the messages the library's event posted; the rename starts after them,
    // or their refresh would end it at once.
    PostMessageW(hwnd(), WM_MANAGER_RENAME_BANK, static_cast<WPARAM>(steps[steps.size() - 2].index), 0);
}

// Finishes newBank once the posted message arrives. The pending events are applied first, since
// the new bank has no row before that; a child without a row ends it quietly. The row is selected
// before renaming, because the rename works on the selection.
void PatchManagerWindow::renameNewBank(int child)
{
    _destModel.applyPendingEvents();
    const int row = _destModel.rowOfChild(child);
    if (row < 0)
        return;
    Controls::ItemList& destList = list(2);
    destList.select(row);
    SetFocus(destList.hwnd());
    destList.beginRenameSelected();
    updateNewBankButton();
}

LRESULT PatchManagerWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE: {
        // The base class handles the creation first; a result of -1 makes Windows give up the
        // window, so no controls are built then.
        const LRESULT result = Controls::CustomWnd::windowProc(msg, wParam, lParam);
        return result == -1 ? -1 : onCreate();
    }
    case WM_SHOWWINDOW:
        // lParam is zero when the message comes from a ShowWindow call. Other values tell of the
        // owner being minimised or restored, which must not reset the lists.
        if (lParam == 0)
            onShow(wParam != 0);
        break;
    case WM_DESTROY:
        // The drop target is revoked here while the window handle is still valid.
        _pTarget->revoke();
        track(false);
        if (_scanTimer != 0) {
            KillTimer(hwnd(), s_scanTimerId);
            _scanTimer = 0;
        }
        break;
    case WM_CLOSE:
        // Closing just hides the window; a running scan is still polled, and tracking stops
        // through WM_SHOWWINDOW.
        showWindow(SW_HIDE);
        return 0;
    case WM_TIMER:
        if (wParam == s_scanTimerId) {
            pollScan();
            return 0;
        }
        break;
    case WM_MANAGER_MODEL_CHANGED:
        updateNewBankButton();
        // A patch's first edit (or any change of the library) shows on the Save buttons too.
        refreshSaveButtons();
        return 0;
    case WM_MANAGER_RENAME_BANK:
        renameNewBank(static_cast<int>(wParam));
        return 0;
    case WM_SETCURSOR:
        // A disabled button gets no mouse messages, but this one still names it in wParam, which
        // allows its stored reason to be shown under the pointer.
        if (LOWORD(lParam) == HTCLIENT)
            for (std::size_t i = 0; i < _saveButtons.size(); ++i)
                if (reinterpret_cast<HWND>(wParam) == _saveButtons[i].hwnd() &&
                    IsWindowEnabled(_saveButtons[i].hwnd()) == FALSE)
                    showMessage(_saveReasons[i]);
        break;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const HWND control = reinterpret_cast<HWND>(lParam);
        // Read-only edits ask for their colours through this message and not WM_CTLCOLOREDIT, so
        // the message line gets its own colour here. The false below keeps dialogStaticColours
        // from overwriting it.
        SetTextColor(dc, control == _messageLine ? s_messageColour
                                                 : dialogTheme().colour(ThemeField::dialogText));
        if (_font != nullptr)
            SelectObject(dc, _font);
        return dialogStaticColours(dc, false);
    }
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The text is drawn on the field colour, while the returned brush fills the rest of the
        // edit with the dialog's background.
        SetBkMode(dc, OPAQUE);
        SetTextColor(dc, dialogTheme().colour(ThemeField::dialogText));
        SetBkColor(dc, dialogTheme().colour(ThemeField::dialogField));
        SetDCBrushColor(dc, dialogTheme().colour(ThemeField::dialogBackground));
        return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
    }
    case WM_ERASEBKGND:
        return eraseDialogFace(hwnd(), reinterpret_cast<HDC>(wParam));
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    default:
        break;
    }
    return Controls::CustomWnd::windowProc(msg, wParam, lParam);
}

}  // namespace Editor
