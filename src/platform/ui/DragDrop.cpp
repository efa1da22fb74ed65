/*
 * Runs OLE drags from both ends. DataSource serves copies of its memory blocks and starts the
 * drag, DropSource decides when a press becomes a drag and when that drag ends, and DropTarget
 * turns OLE's calls into handler calls in client coordinates. A drag passes through onBeginDrag,
 * then OLE's modal loop, which keeps asking queryContinueDrag and calls the target under the
 * pointer. Between DragEnter and the end of the drag, the target's state is _pCurrent and
 * _bCutOff. The thread needs OLE before it registers a target or starts a drag.
 */
#include "platform/ui/DragDrop.h"

#include <shlobj.h>

#include <cstring>

namespace ui {

namespace {

// The caller owns the new block. Null means that the allocation or one of the two locks failed,
// and then nothing is left allocated.
HGLOBAL copyGlobal(HGLOBAL hSource)
{
    const SIZE_T size = GlobalSize(hSource);
    HGLOBAL hCopy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (hCopy == nullptr)
        return nullptr;
    const void* pFrom = GlobalLock(hSource);
    void* pTo = GlobalLock(hCopy);
    if (pFrom != nullptr && pTo != nullptr)
        std::memcpy(pTo, pFrom, size);
    if (pTo != nullptr)
        GlobalUnlock(hCopy);
    if (pFrom != nullptr)
        GlobalUnlock(hSource);
    if (pFrom == nullptr || pTo == nullptr) {
        GlobalFree(hCopy);
        return nullptr;
    }
    return hCopy;
}

// QueryInterface of an object with one interface besides IUnknown.
template <typename Interface> HRESULT queryOne(Interface* pSelf, REFIID asked, REFIID offered, void** ppv)
{
    if (ppv == nullptr)
        return E_POINTER;
    if (IsEqualIID(asked, IID_IUnknown) || IsEqualIID(asked, offered)) {
        *ppv = pSelf;
        pSelf->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

bool isGlobalRequest(const FORMATETC* pFormat)
{
    return pFormat != nullptr && (pFormat->tymed & TYMED_HGLOBAL) != 0 &&
           pFormat->dwAspect == DVASPECT_CONTENT;
}

}  // namespace

OleSession::OleSession()
{
    const HRESULT hr = OleInitialize(nullptr);
    // S_FALSE (the thread had OLE already) counts as success and is balanced in the destructor;
    // RPC_E_CHANGED_MODE is a failure, so nothing is undone for it.
    _bReady = SUCCEEDED(hr);
    _bHadIt = hr == S_FALSE || hr == RPC_E_CHANGED_MODE;
}

OleSession::~OleSession()
{
    if (_bReady)
        OleUninitialize();
}

DWORD filterDropEffect(DWORD answer, DWORD allowed)
{
    // The scroll bit is set aside first, so that it can neither count as a shared effect nor spoil
    // the comparisons below.
    const DWORD scroll = answer & DROPEFFECT_SCROLL;
    const DWORD effect = answer & ~DROPEFFECT_SCROLL;
    // COPY | LINK (5) with LINK (4) allowed shares a bit and passes whole as 5; COPY (1) with MOVE
    // | LINK (6) allowed shares none and becomes MOVE (2).
    if ((effect & allowed) != 0)
        return answer;
    DWORD fallback = DROPEFFECT_NONE;
    // Equality, not a bit test: COPY | MOVE with only LINK allowed gets no fallback and ends as
    // NONE.
    if (effect == DROPEFFECT_COPY)
        fallback = (allowed & DROPEFFECT_MOVE)   ? DROPEFFECT_MOVE
                   : (allowed & DROPEFFECT_LINK) ? DROPEFFECT_LINK
                                                 : 0;
    else if (effect == DROPEFFECT_MOVE)
        fallback = (allowed & DROPEFFECT_COPY)   ? DROPEFFECT_COPY
                   : (allowed & DROPEFFECT_LINK) ? DROPEFFECT_LINK
                                                 : 0;
    return fallback | scroll;
}

// DataSource

DataSource::~DataSource()
{
    empty();
}

void DataSource::cacheGlobal(CLIPFORMAT format, HGLOBAL hGlobal)
{
    for (Entry& e : _entries)
        if (e.format == format) {
            // The earlier block is freed before the new one is stored, so the caller must not pass
            // the handle already cached for this format.
            GlobalFree(e.hGlobal);
            e.hGlobal = hGlobal;
            return;
        }
    _entries.push_back({format, hGlobal});
}

bool DataSource::cacheBytes(CLIPFORMAT format, const void* pBytes, std::size_t size)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    if (h == nullptr)
        return false;
    if (void* p = GlobalLock(h)) {
        std::memcpy(p, pBytes, size);
        GlobalUnlock(h);
    }
    // The entry owns the block from here on, so it is not freed in this method.
    cacheGlobal(format, h);
    return true;
}

void DataSource::empty()
{
    for (Entry& e : _entries)
        GlobalFree(e.hGlobal);
    _entries.clear();
}

DWORD DataSource::doDragDrop(HWND hWnd, DWORD allowedEffects, DropSource& source)
{
    source.setSourceWindow(hWnd);
    if (!source.onBeginDrag(hWnd))
        return DROPEFFECT_NONE;
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = ::DoDragDrop(this, &source, allowedEffects, &effect);
    // Only a completed drop reports its effect. After a cancelled drag the variable may still hold
    // a target's last answer, which a caller could mistake for a finished move.
    return hr == DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

const DataSource::Entry* DataSource::find(const FORMATETC* pFormat) const
{
    // Format, medium bit and aspect decide the match; lindex and ptd are not looked at.
    if (!isGlobalRequest(pFormat))
        return nullptr;
    for (const Entry& e : _entries)
        if (e.format == pFormat->cfFormat)
            return &e;
    return nullptr;
}

HRESULT DataSource::QueryInterface(REFIID riid, void** ppv)
{
    return queryOne<IDataObject>(this, riid, IID_IDataObject, ppv);
}

ULONG DataSource::AddRef()
{
    return ++_refs;
}

ULONG DataSource::Release()
{
    return --_refs;
}

HRESULT DataSource::GetData(FORMATETC* pFormat, STGMEDIUM* pMedium)
{
    if (pMedium == nullptr)
        return E_POINTER;
    const Entry* pEntry = find(pFormat);
    if (pEntry == nullptr)
        return DV_E_FORMATETC;
    HGLOBAL hCopy = copyGlobal(pEntry->hGlobal);
    if (hCopy == nullptr)
        return E_OUTOFMEMORY;
    pMedium->tymed = TYMED_HGLOBAL;
    pMedium->hGlobal = hCopy;
    // With no pUnkForRelease the receiver frees the block itself, which is why it gets a copy and
    // the cached block stays for further requests.
    pMedium->pUnkForRelease = nullptr;
    return S_OK;
}

HRESULT DataSource::QueryGetData(FORMATETC* pFormat)
{
    return find(pFormat) != nullptr ? S_OK : DV_E_FORMATETC;
}

HRESULT DataSource::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pOut)
{
    if (pOut != nullptr)
        pOut->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT DataSource::EnumFormatEtc(DWORD direction, IEnumFORMATETC** ppEnum)
{
    if (direction != DATADIR_GET)
        return E_NOTIMPL;
    std::vector<FORMATETC> formats;
    for (const Entry& e : _entries)
        formats.push_back({e.format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
    // The shell's enumerator keeps its own copy of the array, so the local vector may go.
    return SHCreateStdEnumFmtEtc(static_cast<UINT>(formats.size()), formats.data(), ppEnum);
}

// DropSource

bool DropSource::onBeginDrag(HWND hWnd)
{
    _bDragStarted = false;
    // GetKeyState is negative while a key is down. With both buttons down, the left one counts as
    // the dragging button.
    const bool bLeft = GetKeyState(VK_LBUTTON) < 0;
    const bool bRight = GetKeyState(VK_RBUTTON) < 0;
    if (!bLeft && !bRight)
        return false;
    _dropButton = bLeft ? MK_LBUTTON : MK_RBUTTON;
    POINT start{};
    GetCursorPos(&start);
    // With a press at (100, 50) and a drag distance of 4 the rectangle spans 96 to 104 and 46 to
    // 54. PtInRect leaves out the right and bottom edges, so x = 95 or x = 104 starts the drag.
    RECT startRect{start.x, start.y, start.x, start.y};
    InflateRect(&startRect, GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
    const DWORD delay = 200;
    const DWORD startTime = GetTickCount();
    SetCapture(hWnd);
    bool bDrag = false;
    for (;;) {
        MSG msg;
        // The unsigned difference stays right when the tick count wraps. Tested on every pass, the
        // delay also ends the wait when messages keep coming.
        if (GetTickCount() - startTime >= delay) {
            bDrag = true;
            break;
        }
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Sleeps until input arrives, at most 10 ms, so that a resting pointer still meets the
            // delay without a busy loop.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            POINT now{};
            GetCursorPos(&now);
            if (!PtInRect(&startRect, now)) {
                bDrag = true;
                break;
            }
            continue;
        }
        // The range covers down, up and double-click of the left, right and middle buttons. The
        // message that ends the wait has left the queue and is not dispatched to the window.
        const bool bButton = (msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK);
        const bool bEscape = msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE;
        if (bButton || bEscape || msg.message == WM_CANCELMODE || msg.message == WM_QUIT) {
            // PeekMessage has removed the WM_QUIT; it is posted again so that the outer message
            // loop still ends.
            if (msg.message == WM_QUIT)
                PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Messages dispatched above can have moved the capture or destroyed the window, so both are
    // checked before the answer stands.
    if (GetCapture() == hWnd)
        ReleaseCapture();
    if (IsWindow(hWnd) == FALSE)
        bDrag = false;
    _bDragStarted = bDrag;
    return bDrag;
}

HRESULT DropSource::queryContinueDrag(BOOL bEscapePressed, DWORD keyState)
{
    // The window destroyed under the drag (a host closing the editor): nothing left to drag from.
    if (_hSourceWindow != nullptr && IsWindow(_hSourceWindow) == FALSE)
        return DRAGDROP_S_CANCEL;
    const DWORD otherButton = _dropButton == MK_LBUTTON ? MK_RBUTTON : MK_LBUTTON;
    if (bEscapePressed || (keyState & otherButton) != 0)
        return DRAGDROP_S_CANCEL;
    // For a left drag, a key state of MK_LBUTTON goes on, 0 drops and MK_RBUTTON has already
    // cancelled above, even if the left button is up too.
    if ((keyState & _dropButton) == 0)
        return _bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    return S_OK;
}

HRESULT DropSource::QueryInterface(REFIID riid, void** ppv)
{
    return queryOne<IDropSource>(this, riid, IID_IDropSource, ppv);
}

// DataObjectView

HGLOBAL DataObjectView::getGlobalData(CLIPFORMAT format) const
{
    if (_pData == nullptr)
        return nullptr;
    FORMATETC request{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(_pData->GetData(&request, &medium)))
        return nullptr;
    if (medium.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    // A block the source still owns is copied; one handed over is the caller's already.
    if (medium.pUnkForRelease == nullptr)
        return medium.hGlobal;
    HGLOBAL hCopy = copyGlobal(medium.hGlobal);
    // Releasing the medium may free the source's block, so the copy has to come first.
    ReleaseStgMedium(&medium);
    return hCopy;
}

std::vector<std::uint8_t> DataObjectView::getBytes(CLIPFORMAT format) const
{
    std::vector<std::uint8_t> bytes;
    HGLOBAL h = getGlobalData(format);
    if (h == nullptr)
        return bytes;
    if (const auto* p = static_cast<const std::uint8_t*>(GlobalLock(h))) {
        // GlobalSize can be larger than the size asked for at allocation, so readers must find the
        // data's end from its content.
        bytes.assign(p, p + GlobalSize(h));
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return bytes;
}

// DropTarget

DropTarget::~DropTarget()
{
    // A virtual call from a destructor stays in this class: onDragLeave here is the empty one. A
    // derived target that needs to hear it must be revoked earlier.
    revoke();
}

bool DropTarget::registerWith(HWND hWnd)
{
    revoke();
    if (FAILED(RegisterDragDrop(hWnd, this)))
        return false;
    _hWnd = hWnd;
    return true;
}

void DropTarget::revoke()
{
    if (_hWnd != nullptr)
        RevokeDragDrop(_hWnd);
    _hWnd = nullptr;
    if (_pCurrent != nullptr) {
        // Set before the handler runs, so that a later DragLeave of this drag does not call
        // onDragLeave a second time.
        _bCutOff = true;
        releaseCurrent();
        onDragLeave();
    }
}

void DropTarget::releaseCurrent()
{
    IDataObject* pData = _pCurrent;
    // Cleared before Release, so that a call coming back in from there finds nothing to release
    // twice.
    _pCurrent = nullptr;
    if (pData != nullptr)
        pData->Release();
}

int DropTarget::scrollZone(const RECT& client, POINT point, int inset)
{
    if (point.x < client.left || point.x >= client.right)
        return 0;
    // For a client area 100 high and an inset of 10, y = 9 gives -1, 10 to 89 give 0 and 90 to 99
    // give 1. Where the zones overlap in a low window, the top wins.
    if (point.y >= client.top && point.y < client.top + inset)
        return -1;
    if (point.y < client.bottom && point.y >= client.bottom - inset)
        return 1;
    return 0;
}

POINT DropTarget::toClient(POINTL point) const
{
    POINT p{point.x, point.y};
    if (_hWnd != nullptr)
        ScreenToClient(_hWnd, &p);
    return p;
}

DWORD DropTarget::answerOver(bool bEnter, DWORD keyState, POINT point)
{
    const DWORD scroll = onDragScroll(keyState, point);
    // A scroll answer stands in for onDragEnter too, so a drag that enters in a scroll zone may
    // reach onDragOver without onDragEnter before it.
    if ((scroll & DROPEFFECT_SCROLL) != 0)
        return scroll;
    DataObjectView data(_pCurrent);
    return bEnter ? onDragEnter(data, keyState, point) : onDragOver(data, keyState, point);
}

HRESULT DropTarget::QueryInterface(REFIID riid, void** ppv)
{
    return queryOne<IDropTarget>(this, riid, IID_IDropTarget, ppv);
}

HRESULT DropTarget::DragEnter(IDataObject* pData, DWORD keyState, POINTL point, DWORD* pEffect)
{
    // On entry *pEffect holds the effects the source allows, on return the filtered answer.
    if (pEffect == nullptr)
        return E_INVALIDARG;
    _bCutOff = false;
    _pCurrent = pData;
    if (_pCurrent != nullptr)
        _pCurrent->AddRef();
    *pEffect = filterDropEffect(answerOver(true, keyState, toClient(point)), *pEffect);
    return S_OK;
}

HRESULT DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* pEffect)
{
    if (pEffect == nullptr)
        return E_INVALIDARG;
    if (_bCutOff) {
        *pEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    *pEffect = filterDropEffect(answerOver(false, keyState, toClient(point)), *pEffect);
    return S_OK;
}

HRESULT DropTarget::DragLeave()
{
    if (!_bCutOff)
        onDragLeave();
    releaseCurrent();
    return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* pData, DWORD keyState, POINTL point, DWORD* pEffect)
{
    if (pEffect == nullptr)
        return E_INVALIDARG;
    if (_bCutOff) {
        *pEffect = DROPEFFECT_NONE;
        return S_OK;
    }
    const DWORD allowed = *pEffect;
    const POINT client = toClient(point);
    DataObjectView data(pData);
    // The last answer, asked again where the drop happens.
    const DWORD effect = filterDropEffect(onDragOver(data, keyState, client), allowed) & ~DROPEFFECT_SCROLL;
    DWORD result = onDropEx(data, effect, client);
    // Any other result of onDropEx goes to the source unfiltered, so an override should keep to
    // the effect it was given.
    if (result == static_cast<DWORD>(-1)) {
        if (effect != DROPEFFECT_NONE) {
            result = onDrop(data, effect, client) ? effect : DROPEFFECT_NONE;
        } else {
            onDragLeave();
            result = DROPEFFECT_NONE;
        }
    }
    *pEffect = result;
    releaseCurrent();
    return S_OK;
}

}  // namespace ui
