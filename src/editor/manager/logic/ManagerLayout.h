#pragma once

#include "editor/logic/PixelRect.h"

#include <array>

// The patch manager window's layout, free of Windows: its fields, buttons and headings in design
// units (the window scales each rectangle as every dialog does), and its four lists as fractions
// of the client area. The window only creates its children at these places.
namespace Editor {

// The rows above the lists, for a client area of w x h design units.
struct ManagerFieldLayout
{
    PixelRect initPatchLabel;
    PixelRect initPatchEdit;
    PixelRect initPatchBrowse;
    PixelRect initPartsLabel;
    PixelRect initPartsSlider;
    PixelRect patchDirLabel;
    PixelRect patchDirEdit;
    PixelRect patchDirBrowse;
    PixelRect scanButton;
    PixelRect openButton;
    PixelRect pathLine;
    PixelRect messageLine;
    PixelRect sourceHeading;
    PixelRect destHeading;
    // "<< Parts" above the source's parts list, "Parts >>" above the destination's.
    PixelRect sourcePartsHeading;
    PixelRect destPartsHeading;
};
ManagerFieldLayout managerFieldLayout(int w, int h);

// The design height the lists start at, below the headings.
inline constexpr int s_managerListsTop = 124;

// The lists in client pixels, by list key: 0 the source's banks/patches, 1 its parts, 2 the
// destination's banks/patches, 3 its parts. The client is width x height pixels; scaleY turns
// design units into pixels vertically.
std::array<PixelRect, 4> managerListRects(int width, int height, double scaleY);

// The buttons below the parts lists, for a client w design units wide whose destination parts
// list ends at partsBottom (design units: the list may shorten itself to whole rows).
struct ManagerButtonLayout
{
    PixelRect load;
    PixelRect newBank;
    PixelRect savePatch;
    PixelRect saveBank;
    PixelRect instructions;
};
ManagerButtonLayout managerButtonLayout(int w, int partsBottom);

}  // namespace Editor
