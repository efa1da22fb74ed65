#include "platform/ui/ClassRegistry.h"

#include "platform/ui/ClassNames.h"
#include "platform/ui/Module.h"
#include "platform/ui/Wnd.h"

#include <cstdio>

namespace ui {

namespace {

// The module's own classes, and the system's (which Windows finds only without a module).
bool findClass(const char* name, WNDCLASSA& info)
{
    return GetClassInfoA(moduleInstance(), name, &info) || GetClassInfoA(nullptr, name, &info);
}

// Registers name unless it exists; answers false only when registration itself failed.
bool ensureRegistered(UINT style, const char* name, HCURSOR cursor)
{
    WNDCLASSA existing{};
    if (findClass(name, existing))
        return true;
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = &Wnd::creationProc;
    wc.hInstance = moduleInstance();
    wc.hCursor = cursor;
    wc.lpszClassName = name;
    return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

std::string registerNamedClass(UINT style, const char* name, HCURSOR cursor)
{
    WNDCLASSA existing{};
    if (findClass(name, existing)) {
        if (style == s_anyClassStyle || style == existing.style)
            return name;
        const std::string derived = derivedClassName(name, style);
        if (!ensureRegistered(style, derived.c_str(), cursor))
            throw ResourceException("window class " + derived + " could not be registered");
        return derived;
    }
    // A class that must keep whatever style it has cannot be made from nothing: take style 0.
    const UINT newStyle = style == s_anyClassStyle ? 0 : style;
    if (!ensureRegistered(newStyle, name, cursor))
        throw ResourceException(std::string("window class ") + name + " could not be registered");
    return name;
}

std::string registerAnonymousClass(UINT style, HCURSOR cursor)
{
    char name[64];
    std::snprintf(name, sizeof name, "Solvane:%x:%llx", style,
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(cursor)));
    if (!ensureRegistered(style, name, cursor))
        throw ResourceException(std::string("window class ") + name + " could not be registered");
    return name;
}

}  // namespace ui
