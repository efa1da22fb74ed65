#include "editor/ControlSpec.h"

#include "controls/drawing/ScaleMaths.h"
#include "platform/ui/Wnd.h"

namespace Editor {

namespace {

bool createOne(const ControlSpec& spec, DWORD exStyle, HWND parent, const float scale[2])
{
    if (spec.target == nullptr)
        return false;
    const RECT r = scaledRect(spec.rect, scale);
    return spec.target->createEx(exStyle, spec.windowClass, spec.text, spec.style, r, parent,
                                 static_cast<UINT>(spec.id));
}

}  // namespace

RECT scaledRect(const RECT& rect, const float scale[2])
{
    RECT out;
    return Controls::scaleRect(out, scale, rect);
}

int createControls(std::span<const ControlSpec> specs, HWND parent, const float scale[2])
{
    int created = 0;
    for (const ControlSpec& spec : specs)
        created += createOne(spec, WS_EX_NOPARENTNOTIFY, parent, scale) ? 1 : 0;
    return created;
}

int createControls(std::span<const RowControlSpec> specs, HWND parent, const float scale[2])
{
    int created = 0;
    for (const RowControlSpec& row : specs)
        created += createOne(row.spec, row.exStyle, parent, scale) ? 1 : 0;
    return created;
}

void moveControls(std::span<const ControlSpec> specs, const float scale[2])
{
    for (const ControlSpec& spec : specs) {
        if (spec.target == nullptr || spec.target->hwnd() == nullptr)
            continue;
        const RECT r = scaledRect(spec.rect, scale);
        spec.target->setWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

}  // namespace Editor
