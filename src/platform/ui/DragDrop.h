#pragma once

#include <ole2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <vector>

// OLE drag and drop for our class layer: a data source that holds blocks of global memory in
// private clipboard formats, a drop source with the usual defaults, and drop targets whose
// handlers get client coordinates and filtered effects. The COM objects are owned by their C++
// owners (members of windows): their reference counts only count, and the owner outlives every
// drag it starts or accepts. GUI thread only; OLE must be initialised on it (OleSession).
namespace ui {

// A private clipboard format of the editor and the patch manager.
constexpr CLIPFORMAT s_privateFormat = 0x0200;

// OLE for the drag and drop of this thread (the GUI thread; never the audio thread). A host's GUI
// thread normally has it already; OleInitialize is then only counted once more, and every
// successful one is matched by OleUninitialize when the object goes. A thread in the
// multithreaded apartment cannot have OLE: isReady is then false and dragging stays off.
class OleSession
{
public:
    OleSession();
    ~OleSession();
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    bool isReady() const { return _bReady; }

private:
    bool _bReady = false;
    bool _bHadIt = false;
};

// The effect a source sees for a target's answer: an answer that shares a bit with what the source
// allows passes unchanged (COPY | LINK stays so); a lone COPY falls back to MOVE, then LINK; a lone
// MOVE to COPY, then LINK; anything else is NONE. The scroll bit is kept.
DWORD filterDropEffect(DWORD answer, DWORD allowed);

class DropSource;

// The dragged data: blocks of global memory by clipboard format. The source owns what it caches
// and frees it when it goes; GetData hands out a copy that the reader frees.
class DataSource final : public IDataObject
{
public:
    DataSource() = default;
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    // Takes hGlobal (GMEM_MOVEABLE or GMEM_FIXED); replaces an earlier block of the format.
    void cacheGlobal(CLIPFORMAT format, HGLOBAL hGlobal);
    // Copies bytes into a new block.
    bool cacheBytes(CLIPFORMAT format, const void* pBytes, std::size_t size);
    void empty();

    // The drag: source.onBeginDrag waits for the gesture to become a drag (false: it was a click,
    // and the answer is DROPEFFECT_NONE without a drag); then OLE's loop. Answers the effect of a
    // drop, DROPEFFECT_NONE for a cancelled drag.
    DWORD doDragDrop(HWND hWnd, DWORD allowedEffects, DropSource& source);

    // IUnknown, IDataObject.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pFormat, STGMEDIUM* pMedium) override;
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pFormat) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pOut) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** ppEnum) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    struct Entry
    {
        CLIPFORMAT format;
        HGLOBAL hGlobal;
    };
    const Entry* find(const FORMATETC* pFormat) const;

    std::vector<Entry> _entries;
    std::atomic<ULONG> _refs{1};
};

// The drop source: Escape or the other button cancels, releasing the dragging button drops once
// the drag has started, the system's cursors unless giveFeedback chooses others.
class DropSource : public IDropSource
{
public:
    DropSource() = default;
    virtual ~DropSource() = default;

    // Waits, with the mouse captured, until the pointer leaves the start rectangle (the press point
    // widened by the system's drag distance) or the drag delay passes: true, a drag. A button change
    // or Escape first, or the window gone meanwhile: false. Records which button drags.
    virtual bool onBeginDrag(HWND hWnd);
    // The window the drag starts from: once it is gone the drag is cancelled. DataSource::doDragDrop
    // sets it; a source driven by hand has none.
    void setSourceWindow(HWND hWnd) { _hSourceWindow = hWnd; }
    // The drag's start, for sources that know it started (tests, a gesture of their own).
    void setStarted(bool bLeftButton)
    {
        _bDragStarted = true;
        _dropButton = bLeftButton ? MK_LBUTTON : MK_RBUTTON;
    }

    virtual HRESULT queryContinueDrag(BOOL bEscapePressed, DWORD keyState);
    virtual HRESULT giveFeedback(DWORD effect) { return DRAGDROP_S_USEDEFAULTCURSORS; }

    // IUnknown, IDropSource.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --_refs; }
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL bEscapePressed, DWORD keyState) override
    {
        return queryContinueDrag(bEscapePressed, keyState);
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD effect) override { return giveFeedback(effect); }

protected:
    DWORD _dropButton = MK_LBUTTON;
    bool _bDragStarted = false;

private:
    HWND _hSourceWindow = nullptr;
    std::atomic<ULONG> _refs{1};
};

// The dragged data as a target reads it.
class DataObjectView
{
public:
    explicit DataObjectView(IDataObject* pData) : _pData(pData) {}
    // A copy of the block of that format, which the caller frees with GlobalFree; null when absent.
    HGLOBAL getGlobalData(CLIPFORMAT format) const;
    // The block's bytes; empty when absent.
    std::vector<std::uint8_t> getBytes(CLIPFORMAT format) const;
    IDataObject* get() const { return _pData; }

private:
    IDataObject* _pData;
};

// A window's drop target. The handlers get points in the window's client coordinates and the MK_
// key state. Over a window, onDragScroll is asked first; only when its answer lacks
// DROPEFFECT_SCROLL is onDragEnter or onDragOver asked. A drop asks onDragOver once more, then
// onDropEx (-1: not handled), then onDrop when that last answer was not NONE, else onDragLeave.
// The effect the source sees is filtered by what it allows (filterDropEffect).
//
// The target holds the drag's data object from DragEnter until DragLeave, Drop or its revoke,
// whichever comes first. Revoked mid-drag (its window destroyed), it releases the object while the
// drag still lends it, hears onDragLeave, and answers the rest of that drag with NONE without
// asking its handlers (until the next DragEnter). A DragEnter that finds an object still held (a drag ended without telling
// it) forgets that one unreleased: the drag that lent it is over, and so may the object be.
class DropTarget : public IDropTarget
{
public:
    DropTarget() = default;
    virtual ~DropTarget();

    bool registerWith(HWND hWnd);
    void revoke();
    HWND window() const { return _hWnd; }

    // The side the point is near: -1 within inset pixels of the top, +1 of the bottom, 0 neither.
    static int scrollZone(const RECT& client, POINT point, int inset);

    virtual DWORD onDragEnter(DataObjectView& data, DWORD keyState, POINT point) { return DROPEFFECT_NONE; }
    virtual DWORD onDragOver(DataObjectView& data, DWORD keyState, POINT point) { return DROPEFFECT_NONE; }
    virtual DWORD onDragScroll(DWORD keyState, POINT point) { return DROPEFFECT_NONE; }
    virtual void onDragLeave() {}
    virtual DWORD onDropEx(DataObjectView& data, DWORD effect, POINT point) { return static_cast<DWORD>(-1); }
    virtual bool onDrop(DataObjectView& data, DWORD effect, POINT point) { return false; }

    // IUnknown, IDropTarget.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --_refs; }
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pData, DWORD keyState, POINTL point,
                                        DWORD* pEffect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* pEffect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* pData, DWORD keyState, POINTL point, DWORD* pEffect) override;

private:
    POINT toClient(POINTL point) const;
    DWORD answerOver(bool bEnter, DWORD keyState, POINT point);
    void releaseCurrent();

    HWND _hWnd = nullptr;
    IDataObject* _pCurrent = nullptr;
    bool _bCutOff = false;  // revoked during the drag in progress; DragEnter clears it
    std::atomic<ULONG> _refs{1};
};

}  // namespace ui
