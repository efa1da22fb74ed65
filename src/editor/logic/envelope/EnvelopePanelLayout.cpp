/*
 * Places label colours on the panel's gradient and works out how much of a background pixel the
 * rounded outline covers. Coverage comes from testing sample points in the corner zones against
 * the outline, while pixels elsewhere get a plain 1 or 0. The corner squares rest on the same
 * radius as that zone test, so the two must change together.
 */
#include "editor/logic/envelope/EnvelopePanelLayout.h"

#include <algorithm>
#include <cmath>

namespace Editor {

float envLabelColourPosition(int labelBottom, int panelHeight)
{
    if (panelHeight <= 0)
        return 0.0f;
    return std::clamp(static_cast<float>(labelBottom) / static_cast<float>(panelHeight), 0.0f, 1.0f);
}

namespace {

constexpr float s_cornerRadius = 3.5f;
constexpr int s_samples = 4;  // per axis

// Whether a point lies inside the outline.
bool inside(float px, float py, float w, float h)
{
    if (px < 0.0f || py < 0.0f || px > w || py > h)
        return false;
    const float r = s_cornerRadius;
    const bool right = px > w - r;
    const bool bottom = py > h - r;
    const bool left = px < r;
    const bool top = py < r;
    auto within = [r](float dx, float dy) { return dx * dx + dy * dy <= r * r; };
    if (right && top)
        return within(px - (w - r), py - r);
    if (right && bottom)
        return within(px - (w - r), py - (h - r));
    if (left && bottom)
        return within(px - r, py - (h - r));
    return true;  // the top left corner stays square
}

}  // namespace

std::array<PixelRect, 3> envPanelRoundedCorners(int w, int h)
{
    // 3.5 rounds up to 4, because the radius ends halfway through the fourth pixel and the
    // coverage samples that pixel too.
    const int side = static_cast<int>(std::ceil(s_cornerRadius));
    return {PixelRect{w - side, 0, w, side}, PixelRect{w - side, h - side, w, h}, PixelRect{0, h - side, side, h}};
}

float envPanelCoverage(int x, int y, int w, int h)
{
    const float r = s_cornerRadius;
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    // Only the rounded corners need sampling.
    const bool nearCorner =
        (fx + 1.0f > fw - r && (fy < r || fy + 1.0f > fh - r)) || (fx < r && fy + 1.0f > fh - r);
    if (!nearCorner)
        return x >= 0 && y >= 0 && x < w && y < h ? 1.0f : 0.0f;
    int hits = 0;
    // Sixteen samples at offsets 0.125 to 0.875 give steps of 1/16: in a 312 x 131 panel, pixel
    // (310, 0) has 5 of them within the top right arc and gets 0.3125.
    for (int i = 0; i < s_samples; ++i)
        for (int j = 0; j < s_samples; ++j)
            hits += inside(fx + (static_cast<float>(i) + 0.5f) / s_samples,
                           fy + (static_cast<float>(j) + 0.5f) / s_samples, fw, fh)
                        ? 1
                        : 0;
    return static_cast<float>(hits) / (s_samples * s_samples);
}

}  // namespace Editor
