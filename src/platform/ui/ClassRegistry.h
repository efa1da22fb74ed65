#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

// Registration of the window classes of the module's own windows. Every class is registered with
// Wnd::creationProc as its procedure, which answers as DefWindowProcA does: a window object takes
// its messages by subclassing the window when it is created (see Wnd), so one class serves
// windows of any object type.
namespace ui {

// A window class could not be registered.
class ResourceException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

constexpr UINT s_anyClassStyle = static_cast<UINT>(-1);

// A named class: taken as it is when it exists (any style when style is s_anyClassStyle, or the
// same style), registered when it does not; when it exists with another style a derived name is
// registered instead (see derivedClassName). Answers the name actually used; throws
// ResourceException when registration fails.
std::string registerNamedClass(UINT style, const char* name, HCURSOR cursor);

// A class without a name of its own: one generated name per (style, cursor), registered once.
std::string registerAnonymousClass(UINT style, HCURSOR cursor);

}  // namespace ui
