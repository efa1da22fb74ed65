/*
 * Answers a window's request for its client accessible object with a wrapper around the system's
 * standard one. answerAccessibleObject creates the standard object, hands its reference to a
 * NamedAccessible and lets LresultFromObject turn the wrapper into the message result. Client
 * calls then arrive at the wrapper, which forwards them, except that it counts its own references,
 * answers for its own basic interfaces and looks up the window's object for the window's own name.
 */
#include "controls/base/AccessibleName.h"

#include "platform/ui/Wnd.h"

#include <atomic>

namespace Controls {

namespace {

// Our own copy: MinGW's import library defines an IID_IAccessible stub that is not the GUID.
constexpr IID kIidAccessible = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr IID kIidDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The standard object with the name asked of the window's object. It holds the window handle,
// not the object, so that a client keeping it after the window is gone reaches nothing freed.
class NamedAccessible final : public IAccessible
{
public:
    // Takes over the caller's reference to inner without an AddRef; the destructor gives it back.
    NamedAccessible(HWND hWnd, IAccessible* inner) : _hWnd(hWnd), _inner(inner) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        // A client asking for IAccessible must get the wrapper, since the inner object's
        // get_accName would not ask the window's object for its name.
        if (IsEqualIID(riid, kIidUnknown) || IsEqualIID(riid, kIidDispatch) ||
            IsEqualIID(riid, kIidAccessible)) {
            *ppv = static_cast<IAccessible*>(this);
            // The pointer handed out carries its own reference, which the client releases.
            AddRef();
            return S_OK;
        }
        return _inner->QueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because _refs no longer exists after the delete. The
        // decrement is atomic, so with several threads releasing, just one sees 0 and deletes.
        const ULONG left = --_refs;
        if (left == 0)
            delete this;
        return left;
    }

    // Plain forwarding: the inner object's results and error codes reach the client unchanged.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return _inner->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override
    {
        return _inner->GetTypeInfo(i, l, t);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID r, LPOLESTR* n, UINT c, LCID l, DISPID* d) override
    {
        return _inner->GetIDsOfNames(r, n, c, l, d);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID d, REFIID r, LCID l, WORD f, DISPPARAMS* p, VARIANT* v,
                                     EXCEPINFO* e, UINT* a) override
    {
        return _inner->Invoke(d, r, l, f, p, v, e, a);
    }

    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** p) override { return _inner->get_accParent(p); }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* n) override { return _inner->get_accChildCount(n); }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT c, IDispatch** p) override
    {
        return _inner->get_accChild(c, p);
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        if (name == nullptr)
            return E_POINTER;
        // CHILDID_SELF means the window itself; a request for child 1, say, goes to the standard
        // object. The window's object is looked up again on each call, and when the lookup or the
        // cast gives null the standard name is the answer.
        if (child.vt == VT_I4 && child.lVal == CHILDID_SELF)
            if (auto* source = dynamic_cast<AccessibleNameSource*>(ui::Wnd::fromHandle(_hWnd)))
                return source->getAccName(name);
        return _inner->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT c, BSTR* v) override { return _inner->get_accValue(c, v); }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT c, BSTR* d) override
    {
        return _inner->get_accDescription(c, d);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT c, VARIANT* r) override
    {
        return _inner->get_accRole(c, r);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT c, VARIANT* s) override
    {
        return _inner->get_accState(c, s);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT c, BSTR* h) override { return _inner->get_accHelp(c, h); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* f, VARIANT c, long* t) override
    {
        return _inner->get_accHelpTopic(f, c, t);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT c, BSTR* k) override
    {
        return _inner->get_accKeyboardShortcut(c, k);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* c) override { return _inner->get_accFocus(c); }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* c) override { return _inner->get_accSelection(c); }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT c, BSTR* a) override
    {
        return _inner->get_accDefaultAction(c, a);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long f, VARIANT c) override { return _inner->accSelect(f, c); }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT c) override
    {
        return _inner->accLocation(x, y, w, h, c);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long d, VARIANT s, VARIANT* e) override
    {
        return _inner->accNavigate(d, s, e);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* c) override
    {
        return _inner->accHitTest(x, y, c);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT c) override { return _inner->accDoDefaultAction(c); }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT c, BSTR n) override { return _inner->put_accName(c, n); }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT c, BSTR v) override { return _inner->put_accValue(c, v); }

private:
    // Private, so the object can end only through Release; a local instance or a delete from
    // outside does not compile.
    ~NamedAccessible() { _inner->Release(); }

    HWND _hWnd;
    IAccessible* _inner;
    // Starts at 1 for the creator, which must therefore call Release once.
    std::atomic<ULONG> _refs{1};
};

}  // namespace

bool answerAccessibleObject(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // The object id is a 32-bit value and OBJID_CLIENT is negative, so the cast compares the low
    // 32 bits however the id was widened to a 64-bit lParam.
    if (static_cast<LONG>(lParam) != OBJID_CLIENT)
        return false;
    IAccessible* standard = nullptr;
    // On failure result is untouched and no wrapper exists, so there is nothing to release.
    if (FAILED(CreateStdAccessibleObject(hWnd, OBJID_CLIENT, kIidAccessible,
                                         reinterpret_cast<void**>(&standard))) ||
        standard == nullptr)
        return false;
    auto* named = new NamedAccessible(hWnd, standard);
    result = LresultFromObject(kIidAccessible, wParam, named);
    // If LresultFromObject took no reference, this drops the count from 1 to 0, which deletes the
    // wrapper and releases the standard object with it.
    named->Release();  // the result holds its own reference
    // LresultFromObject reports success as a positive value and failure as an error code, so
    // result may be overwritten even when this returns false.
    return result > 0;
}

}  // namespace Controls
