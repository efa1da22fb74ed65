#include "editor/manager/logic/ManagerLayout.h"

#include <cmath>

namespace Editor {

namespace {

int roundToInt(double x)
{
    return static_cast<int>(std::lround(x));
}

// The lists' places as fractions of the client area; the top of each is below the headings
// (t), and the destination's parts list 0.13 of the height below the source's.
struct ListPlace
{
    double l, t, r, b;
};

}  // namespace

ManagerFieldLayout managerFieldLayout(int w, int h)
{
    // The fields leave room at the right for their browse buttons, and the folder's row for
    // Rescan and Open.
    const int fieldRight = w - 107;
    const int browseRight = w - 87;
    const int third = w / 3;
    const int partsShift = roundToInt(0.13 * h);
    ManagerFieldLayout out;
    out.initPatchLabel = {5, 5, 72, 22};
    out.initPatchEdit = {72, 5, fieldRight, 22};
    out.initPatchBrowse = {fieldRight, 5, browseRight, 22};
    out.initPartsLabel = {5, 24, 72, 41};
    out.initPartsSlider = {72, 24, 122, 41};
    out.patchDirLabel = {5, 43, 72, 60};
    out.patchDirEdit = {72, 43, fieldRight, 60};
    out.patchDirBrowse = {fieldRight, 43, browseRight, 60};
    out.scanButton = {w - 82, 43, w - 42, 58};
    out.openButton = {w - 37, 43, w - 5, 58};
    out.pathLine = {5, 62, w - 5, 79};
    out.messageLine = {5, 81, w - 5, 98};
    out.sourceHeading = {0, 112, third, s_managerListsTop};
    out.destHeading = {(2 * w) / 3, 112, (2 * w) / 3 + third, s_managerListsTop};
    out.sourcePartsHeading = {third, 112, 2 * third, s_managerListsTop};
    out.destPartsHeading = {third, 112 + partsShift, 2 * third, s_managerListsTop + partsShift};
    return out;
}

std::array<PixelRect, 4> managerListRects(int width, int height, double scaleY)
{
    const double W = width;
    const double H = height;
    const double T = H > 0 ? s_managerListsTop * scaleY / H : 0.0;
    const std::array<ListPlace, 4> places = {{
        {0.006, T, 0.330333, 0.994},
        {0.336333, T, 0.663667, T + 0.1},
        {0.669667, T, 0.994, 0.994},
        {0.336333, T + 0.13, 0.663667, T + 0.23},
    }};
    std::array<PixelRect, 4> out{};
    for (std::size_t n = 0; n < places.size(); ++n) {
        const ListPlace& place = places[n];
        out[n] = {roundToInt(W * place.l), roundToInt(H * place.t), roundToInt(W * place.r),
                  roundToInt(H * place.b)};
    }
    return out;
}

ManagerButtonLayout managerButtonLayout(int w, int partsBottom)
{
    const int c = w / 2;
    const int u = partsBottom;
    ManagerButtonLayout out;
    out.load = {c - 70, u + 18, c - 4, u + 33};
    out.newBank = {c + 4, u + 18, c + 70, u + 33};
    out.savePatch = {c - 70, u + 43, c - 4, u + 58};
    out.saveBank = {c + 4, u + 43, c + 70, u + 58};
    out.instructions = {c - 33, u + 68, c + 33, u + 83};
    return out;
}

}  // namespace Editor
