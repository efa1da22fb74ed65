#pragma once

// The name a window gives assistive technology, for the Windows tests that find the product's
// controls as a screen reader does (plain OLE accessibility: the programs that use it link oleacc
// and no window library of the product). The thread must have initialised COM.

#include <windows.h>

#include <oleacc.h>

#include <string>

namespace testaccess {

// The window's accessible name, its characters narrowed to bytes; empty when it has none. With
// result, the answer of the name's request (untouched when the window has no object at all).
inline std::string accessibleName(HWND hWnd, HRESULT* result = nullptr)
{
    static constexpr IID iidAccessible = {
        0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    IAccessible* pAcc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hWnd, static_cast<DWORD>(OBJID_CLIENT), iidAccessible,
                                          reinterpret_cast<void**>(&pAcc))) ||
        pAcc == nullptr)
        return {};
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    const HRESULT hr = pAcc->get_accName(self, &name);
    pAcc->Release();
    if (result != nullptr)
        *result = hr;
    std::string text;
    if (SUCCEEDED(hr) && name != nullptr)
        for (const wchar_t* c = name; *c != 0; ++c)
            text += static_cast<char>(*c);
    SysFreeString(name);
    return text;
}

}  // namespace testaccess
