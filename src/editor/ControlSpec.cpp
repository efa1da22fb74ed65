/*
 * Makes and moves child windows from tables that describe them at scale 1. Both table forms go
 * through placesAt, which scales the rectangles and then adjusts them as a set, so creating,
 * moving and asking for places agree for the same table and scale. The tables are only read;
 * whether a child has a window is asked of its target.
 */
#include "editor/ControlSpec.h"

#include "controls/drawing/ScaleMaths.h"
#include "platform/ui/Wnd.h"

namespace Editor {

namespace {

bool createOne(const ControlSpec& spec, DWORD exStyle, HWND parent, const RECT& r)
{
    if (spec.target == nullptr)
        return false;
    return spec.target->createEx(exStyle, spec.windowClass, spec.text, spec.style, r, parent,
                                 static_cast<UINT>(spec.id));
}

// Every child's rectangle at scale, those apart in the design kept apart; a child without a window
// to make takes no room.
template <typename Spec, typename SpecOf>
std::vector<RECT> placesAt(std::span<const Spec> specs, const float scale[2], SpecOf specOf)
{
    std::vector<RECT> design, scaled;
    design.reserve(specs.size());
    scaled.reserve(specs.size());
    for (const Spec& s : specs) {
        const ControlSpec& spec = specOf(s);
        // An entry without a target still gets an empty rectangle, so index i means the same child
        // in specs, design and scaled.
        design.push_back(spec.target != nullptr ? spec.rect : RECT{});
        scaled.push_back(spec.target != nullptr ? scaledRect(spec.rect, scale) : RECT{});
    }
    Controls::keepApartAsInDesign(design.data(), scaled.data(), scaled.size());
    Controls::keepOverlapsAsInDesign(design.data(), scaled.data(), scaled.size(), scale);
    return scaled;
}

}  // namespace

std::vector<RECT> scaledPlaces(std::span<const ControlSpec> specs, const float scale[2])
{
    return placesAt(specs, scale, [](const ControlSpec& s) -> const ControlSpec& { return s; });
}

// Rounding origin and size apart can make neighbours collide: at 1.5, left 3 and width 5 give 5
// and 8, so the right edge is 13, while a neighbour starting at 8 goes to 12. placesAt therefore
// adjusts the set afterwards.
RECT scaledRect(const RECT& rect, const float scale[2])
{
    RECT out;
    return Controls::scaleRect(out, scale, rect);
}

int createControls(std::span<const ControlSpec> specs, HWND parent, const float scale[2])
{
    const std::vector<RECT> places = scaledPlaces(specs, scale);
    int created = 0;
    for (std::size_t i = 0; i < specs.size(); ++i)
        created += createOne(specs[i], WS_EX_NOPARENTNOTIFY, parent, places[i]) ? 1 : 0;
    return created;
}

std::vector<RECT> scaledPlaces(std::span<const RowControlSpec> specs, const float scale[2])
{
    return placesAt(specs, scale, [](const RowControlSpec& s) -> const ControlSpec& { return s.spec; });
}

int createControls(std::span<const RowControlSpec> specs, HWND parent, const float scale[2])
{
    const std::vector<RECT> places = scaledPlaces(specs, scale);
    int created = 0;
    for (std::size_t i = 0; i < specs.size(); ++i)
        created += createOne(specs[i].spec, specs[i].exStyle, parent, places[i]) ? 1 : 0;
    return created;
}

void moveControls(std::span<const ControlSpec> specs, const float scale[2])
{
    // Computed from the whole table, targets without a window included, so a child that could not
    // be made does not shift its neighbours from where createControls put them.
    const std::vector<RECT> places = scaledPlaces(specs, scale);
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const ControlSpec& spec = specs[i];
        if (spec.target == nullptr || spec.target->hwnd() == nullptr)
            continue;
        const RECT& r = places[i];
        // SWP_NOREDRAW leaves the old pixels on screen, so the caller has to repaint after the
        // move.
        spec.target->setWindowPos(nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                  SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
}

}  // namespace Editor
