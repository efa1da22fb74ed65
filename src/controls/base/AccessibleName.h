#pragma once

#include <windows.h>

#include <oleacc.h>

namespace Controls {

// A window that names itself to assistive technology.
class AccessibleNameSource
{
public:
    virtual ~AccessibleNameSource() = default;
    // The name of the window itself (child CHILDID_SELF) as a new BSTR, or an error such as
    // E_NOTIMPL, which the client receives.
    virtual HRESULT getAccName(BSTR* name) = 0;
};

// The answer to WM_GETOBJECT for the client object: the system's standard accessible object of
// the window with the name of the window itself asked of the window's object while it implements
// AccessibleNameSource (children and every other property are the standard object's). Any other request, or a
// failure, gets the default processing's answer (returned as false).
bool answerAccessibleObject(HWND hWnd, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace Controls
