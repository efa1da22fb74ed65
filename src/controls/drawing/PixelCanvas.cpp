/*
 * Rasterises lines, curves, filled areas and a blur into a 32-bit pixel buffer on the CPU. Strokes
 * and fills are broken into small convex polygons that end in fillPolygon, which measures each
 * against the pixel squares of its bounding box and hands the covered share, as alpha, to
 * plotPixel, where the blend mode applies. Curves are sampled at pixel column edges, filled to a
 * baseline piece by piece, then stroked as a chain of thick segments. That chain depends on call
 * order: a segment leaves its end corners in one shared record, which the next joined segment
 * reads. The blur works on the buffer directly.
 */
#include "controls/drawing/PixelCanvas.h"

#include "controls/drawing/ScaleMaths.h"

#include <algorithm>
#include <cmath>

namespace {

// What the thick-line routine remembers of the segment it drew last, for the join of the next.
struct LastSegment
{
    bool majorIsY = false;
    // The two corners of the band at its seg[1] end, the end from which a polyline goes on.
    FloatPoint endCorners[2]{};
    bool valid = false;
};

// Once valid it stays valid, so nothing here marks the end of a polyline: the first piece of a new
// one must pass 0 in joined[0], or it may be joined to an unrelated line.
LastSegment s_lastSegment;

// Area of a convex polygon inside the unit pixel square at (px, py): the polygon is clipped
// against the four sides of the square, then measured.
float coveredArea(const FloatPoint* points, int count, float px, float py)
{
    // At most 8 points go in and clipping a convex polygon against one side adds at most one
    // point, so four sides give at most 12 and the 16 places suffice.
    FloatPoint bufA[16], bufB[16];
    int n = std::min(count, 8);
    std::copy(points, points + n, bufA);
    FloatPoint* in = bufA;
    FloatPoint* out = bufB;
    // Each side: keep the points with sign * (coordinate - limit) >= 0.
    struct Side
    {
        bool isX;
        float limit;
        float sign;
    };
    const Side sides[4] = {
        {true, px, 1.0f}, {true, px + 1.0f, -1.0f}, {false, py, 1.0f}, {false, py + 1.0f, -1.0f}};
    for (const Side& side : sides) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const FloatPoint a = in[i];
            const FloatPoint b = in[(i + 1) % n];
            const float da = side.sign * ((side.isX ? a.x : a.y) - side.limit);
            const float db = side.sign * ((side.isX ? b.x : b.y) - side.limit);
            // A point exactly on the side counts as inside, so a polygon that shares an edge with
            // the pixel keeps its corners.
            if (da >= 0.0f)
                out[m++] = a;
            if ((da >= 0.0f) != (db >= 0.0f)) {
                // The edge crosses the side where the signed distance reaches zero: with da = 1
                // and db = -3, t is 0.25. The two signs differ here, so da - db cannot be zero.
                const float t = da / (da - db);
                out[m++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            }
        }
        std::swap(in, out);
        n = m;
        // Fewer than three points enclose nothing; leaving here also keeps the modulo by n from
        // dividing by zero on the next side.
        if (n < 3)
            return 0.0f;
    }
    // Shoelace sum; its sign depends on the winding direction, so taking the absolute value lets
    // callers pass points in either direction.
    float twiceArea = 0.0f;
    for (int i = 0; i < n; ++i) {
        const FloatPoint a = in[i];
        const FloatPoint b = in[(i + 1) % n];
        twiceArea += a.x * b.y - b.x * a.y;
    }
    return std::fabs(twiceArea) * 0.5f;
}

// Orders the points of a convex polygon around their centre.
void orderConvex(FloatPoint* points, int count)
{
    // The mean of the corners lies inside a convex polygon, so sorting by angle around it yields
    // the outline without crossing edges.
    float cx = 0.0f, cy = 0.0f;
    for (int i = 0; i < count; ++i) {
        cx += points[i].x;
        cy += points[i].y;
    }
    cx /= static_cast<float>(count);
    cy /= static_cast<float>(count);
    std::sort(points, points + count, [cx, cy](const FloatPoint& a, const FloatPoint& b) {
        return std::atan2(a.y - cy, a.x - cx) < std::atan2(b.y - cy, b.x - cx);
    });
}

// With major, minor and fromAxes the thick-line code is written once for flat and steep lines;
// fromAxes turns a pair of axis values back into x and y.
float major(const FloatPoint& p, bool majorIsY)
{
    return majorIsY ? p.y : p.x;
}

float minor(const FloatPoint& p, bool majorIsY)
{
    return majorIsY ? p.x : p.y;
}

FloatPoint fromAxes(float majorValue, float minorValue, bool majorIsY)
{
    return majorIsY ? FloatPoint{minorValue, majorValue} : FloatPoint{majorValue, minorValue};
}

Float4 withAlpha(Float4 c, float a)
{
    c.v[3] *= a;
    return c;
}

}  // namespace

Float4 blendPixel(Float4 dst, Float4 src, int mode)
{
    switch (mode) {
    // Source over destination with colours not premultiplied by alpha: the sum is weighted by
    // alpha and then divided by the resulting alpha. Half-opaque white over opaque black gives
    // outA = 1 and a mid grey.
    case 1: {
        const float sa = src.v[3], da = dst.v[3];
        const float outA = sa + da * (1.0f - sa);
        if (outA <= 0.0f)
            return zeroFloat4();
        // A true division: over a transparent pixel the colour comes back exactly, which a
        // reciprocal would miss by one step after truncation.
        Float4 out;
        for (int i = 0; i < 3; ++i)
            out.v[i] = (src.v[i] * sa + dst.v[i] * da * (1.0f - sa)) / outA;
        out.v[3] = outA;
        return clampFloat4(out);
    }
    // Each colour counts by its share of the summed alpha, and the alphas add up. With alpha 0.25
    // below and 0.75 above, t is 0.75 and the alpha becomes 1.
    case 2: {
        const float s = src.v[3] + dst.v[3];
        if (s <= 0.0f)
            return zeroFloat4();
        const float t = src.v[3] / s;
        Float4 out;
        for (int i = 0; i < 3; ++i)
            out.v[i] = dst.v[i] + t * (src.v[i] - dst.v[i]);
        out.v[3] = dst.v[3] + src.v[3];
        return clampFloat4(out);
    }
    // The pixel with the larger alpha wins whole, without mixing; on a tie the source is taken.
    case 3:
        return dst.v[3] > src.v[3] ? dst : src;
    default:
        return src;
    }
}

BlurKernel blurKernel(float radius)
{
    const float a = 2.0f * radius + 1.0f;
    // The size must be odd so that the kernel has a centre pixel. Radius 1.5 gives a = 4, which
    // becomes 5, while sigma still follows from the unrounded a: 3 / 5 = 0.6.
    int n = Controls::roundHalfAway(a);
    if (n % 2 == 0)
        ++n;
    return {n, (a - 1.0f) / 5.0f};
}

PixelCanvas::PixelCanvas(int w, int h, std::uint32_t fill)
    : height(h), width(w), storage(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill)
{
    pixels = storage.empty() ? nullptr : storage.data();
}

void PixelCanvas::plotPixel(int row, int col, Float4 colour, int mode)
{
    if (row < 0 || col < 0 || row >= height || col >= width)
        return;
    std::uint32_t& p = at(col, row);
    // Replacing ignores what the pixel held, so a partly covered edge pixel ends up with the
    // scaled alpha of the new colour alone.
    if (mode == 0)
        p = float4ToColour(clampFloat4(colour));
    else
        p = float4ToColour(blendPixel(colourToFloat4(p), colour, mode));
}

// The points must form a convex outline in order, at least one and no more than 8 of them, since
// coveredArea looks at no more than that.
void PixelCanvas::fillPolygon(const FloatPoint* points, int count, Float4 colour, int mode)
{
    float minX = points[0].x, maxX = minX, minY = points[0].y, maxY = minY;
    for (int i = 1; i < count; ++i) {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(minX)));
    // The last column is the one whose square the right edge still enters: a polygon from 1.2 to
    // 3.0 touches columns 1 and 2, not 3.
    const int x1 = std::min(width - 1, static_cast<int>(std::ceil(maxX)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
    const int y1 = std::min(height - 1, static_cast<int>(std::ceil(maxY)) - 1);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const float coverage =
                std::min(1.0f, coveredArea(points, count, static_cast<float>(x), static_cast<float>(y)));
            // Skips pixels the outline merely grazes; in mode 0 they would otherwise be
            // overwritten with an almost transparent colour.
            if (coverage > 1e-6f)
                plotPixel(y, x, withAlpha(colour, coverage), mode);
        }
}

void PixelCanvas::drawLine(const FloatPoint seg[2], std::uint32_t colour, int mode, float w)
{
    // Both ends are free, so no join is drawn, yet the call still replaces the remembered segment.
    // It must not come between the pieces of a joined polyline.
    const int free[2] = {0, 0};
    drawThickSegment(seg, colourToFloat4(colour), mode, w, free);
}

void PixelCanvas::drawThickSegment(const FloatPoint seg[2], Float4 colour, int mode, float w,
                                   const int joined[2])
{
    const float dx = seg[1].x - seg[0].x, dy = seg[1].y - seg[0].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The major axis is the one along which the line runs further, so cosMajor below is at least
    // about 0.7 and dividing by it is harmless.
    const bool majorIsY = std::fabs(dy) > std::fabs(dx);
    // Ends ordered along the major axis; their join flags travel with them.
    int first = major(seg[0], majorIsY) <= major(seg[1], majorIsY) ? 0 : 1;
    // After this the ends may be swapped against seg; first tells which end of seg became ends[0],
    // and the join code below needs it to get back to the drawing order.
    const FloatPoint ends[2] = {seg[first], seg[1 - first]};
    const int endJoined[2] = {joined[first], joined[1 - first]};
    // A segment without length has no direction, so a square of at least one pixel stands in for
    // it. The remembered segment stays as it was.
    if (length < 1e-6f) {
        const float h = std::max(w, 1.0f) * 0.5f;
        FloatPoint square[4] = {{ends[0].x - h, ends[0].y - h},
                                {ends[0].x + h, ends[0].y - h},
                                {ends[0].x + h, ends[0].y + h},
                                {ends[0].x - h, ends[0].y + h}};
        fillPolygon(square, 4, colour, mode);
        return;
    }
    const float majorSpan = major(ends[1], majorIsY) - major(ends[0], majorIsY);
    const float minorSpan = minor(ends[1], majorIsY) - minor(ends[0], majorIsY);
    const float slope = majorSpan != 0.0f ? minorSpan / majorSpan : 0.0f;
    const float cosMajor = std::fabs(majorSpan) / length;
    // Half the band's thickness measured along the minor axis instead of across the line: for w =
    // 2 at 45 degrees it is about 1.41, not 1.
    const float v = std::fabs(w / cosMajor) * 0.5f;
    // How far a perpendicular end would reach along the major axis. Below a tenth of a pixel the
    // slant is ignored and the end is cut straight along the minor axis.
    const float b = std::fabs(minorSpan / length) * w * 0.5f;
    const float nx = -dy / length * w * 0.5f, ny = dx / length * w * 0.5f;
    auto centreAt = [&](float m) {
        return minor(ends[0], majorIsY) + (m - major(ends[0], majorIsY)) * slope;
    };

    FloatPoint corners[4];
    for (int e = 0; e < 2; ++e) {
        const FloatPoint p = ends[e];
        if (endJoined[e] != 0) {
            // Both pieces that meet here round the same end to the same whole pixel, so one stops
            // where the other starts. The centre is moved along the line to that position to keep
            // the slope.
            const float m = std::round(major(p, majorIsY));
            corners[2 * e] = fromAxes(m, centreAt(m) - v, majorIsY);
            corners[2 * e + 1] = fromAxes(m, centreAt(m) + v, majorIsY);
        } else if (b >= 0.1f) {
            corners[2 * e] = {p.x + nx, p.y + ny};
            corners[2 * e + 1] = {p.x - nx, p.y - ny};
        } else {
            const float m = major(p, majorIsY);
            corners[2 * e] = fromAxes(m, minor(p, majorIsY) - v, majorIsY);
            corners[2 * e + 1] = fromAxes(m, minor(p, majorIsY) + v, majorIsY);
        }
    }
    // The corner between two pieces of a polyline whose major axes differ.
    if (joined[0] != 0 && s_lastSegment.valid && s_lastSegment.majorIsY != majorIsY) {
        // The corners at seg[0], wherever the ordering along the major axis has put them.
        const FloatPoint* mine = &corners[first == 0 ? 0 : 2];
        float best = -1.0f;
        FloatPoint wedge[3] = {seg[0], {}, {}};
        // Of the four pairings of an old corner with a new one, the pair furthest apart spans the
        // outer side of the bend; with the shared point it forms the filling triangle.
        for (const FloatPoint& a : s_lastSegment.endCorners)
            for (int i = 0; i < 2; ++i) {
                const float d = (a.x - mine[i].x) * (a.x - mine[i].x) + (a.y - mine[i].y) * (a.y - mine[i].y);
                if (d > best) {
                    best = d;
                    wedge[1] = a;
                    wedge[2] = mine[i];
                }
            }
        fillPolygon(wedge, 3, colour, mode);
    }
    FloatPoint band[4] = {corners[0], corners[1], corners[2], corners[3]};
    // The corners were stored as two pairs, one per end, which read in sequence would make a bow
    // tie whose area partly cancels out.
    orderConvex(band, 4);
    fillPolygon(band, 4, colour, mode);

    s_lastSegment.majorIsY = majorIsY;
    const int last = first == 0 ? 2 : 0;
    s_lastSegment.endCorners[0] = corners[last];
    s_lastSegment.endCorners[1] = corners[last + 1];
    s_lastSegment.valid = true;
}

void PixelCanvas::drawDashedLine(const FloatPoint seg[2], std::uint32_t colour, int mode, float w)
{
    const float dash = 1.5f * w, gap = 1.2f * w;
    const float dx = seg[1].x - seg[0].x, dy = seg[1].y - seg[0].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The number of dash and gap pairs that fit after the first dash. For w = 2 and length 32 it
    // is (32 - 3) / 5.4, about 5.37.
    const float m = (length - dash) / (dash + gap);
    if (m < 1.0f || dx == 0.0f) {
        drawLine(seg, colour, mode, w);
        return;
    }
    const int n = static_cast<int>(m);
    // The gaps keep their size and the dashes take up the remainder, so the line ends on a dash.
    // In the example n is 5 and the six dashes become (32 - 12) / 6, about 3.33 long.
    const float stretched = (length - static_cast<float>(n) * gap) / static_cast<float>(n + 1);
    const float ux = dx / length, uy = dy / length;
    float t = 0.0f;
    for (int i = 0; i <= n; ++i) {
        const FloatPoint piece[2] = {{seg[0].x + ux * t, seg[0].y + uy * t},
                                     {seg[0].x + ux * (t + stretched), seg[0].y + uy * (t + stretched)}};
        drawLine(piece, colour, mode, w);
        t += stretched + gap;
    }
}

void PixelCanvas::fillBaselineQuad(float x0, float y0, float x1, float y1, float baseline, Float4 colour,
                                   int mode)
{
    const float d0 = y0 - baseline, d1 = y1 - baseline;
    // A segment that crosses the baseline would make a self-crossing quad, whose areas cancel in
    // coveredArea, so it is split into two triangles at the crossing. With d0 = -1 and d1 = 3 the
    // crossing lies a quarter of the way along.
    if ((d0 < 0.0f && d1 > 0.0f) || (d0 > 0.0f && d1 < 0.0f)) {
        const float xc = x0 + (x1 - x0) * d0 / (d0 - d1);
        const FloatPoint a[3] = {{x0, y0}, {xc, baseline}, {x0, baseline}};
        const FloatPoint b[3] = {{xc, baseline}, {x1, y1}, {x1, baseline}};
        fillPolygon(a, 3, colour, mode);
        fillPolygon(b, 3, colour, mode);
        return;
    }
    if (d0 == 0.0f && d1 == 0.0f)
        return;
    FloatPoint quad[4] = {{x0, y0}, {x1, y1}, {x1, baseline}, {x0, baseline}};
    fillPolygon(quad, 4, colour, mode);
}

void PixelCanvas::fillToBaseline(const FloatPoint seg[2], float baseline, bool keepCentreLine, Float4 colour,
                                 int mode)
{
    float x0 = seg[0].x, y0 = seg[0].y, x1 = seg[1].x, y1 = seg[1].y;
    if (!keepCentreLine) {
        fillBaselineQuad(x0, y0, x1, y1, baseline, colour, mode);
        return;
    }
    const float d0 = y0 - baseline, d1 = y1 - baseline;
    // A flat stretch on the baseline has no area, so with keepCentreLine set it is drawn as a line
    // one pixel thick, centred on the baseline.
    if (d0 == 0.0f && d1 == 0.0f) {
        FloatPoint band[4] = {
            {x0, baseline - 0.5f}, {x1, baseline - 0.5f}, {x1, baseline + 0.5f}, {x0, baseline + 0.5f}};
        fillPolygon(band, 4, colour, mode);
        return;
    }
    auto pushed = [baseline](float y) {
        if (y < baseline)
            return std::min(y, baseline - 0.5f);
        return std::max(y, baseline + 0.5f);
    };
    if ((d0 < 0.0f && d1 > 0.0f) || (d0 > 0.0f && d1 < 0.0f)) {
        fillBaselineQuad(x0, baseline, x1, pushed(y0), baseline, colour, mode);
        fillBaselineQuad(x0, baseline, x1, pushed(y1), baseline, colour, mode);
        return;
    }
    // Above the baseline (smaller y) the moved baseline lies half a pixel below it, and the other
    // way round; ends closer than a pixel to it are put a pixel away.
    const bool above = (d0 + d1) < 0.0f;
    const float moved = above ? baseline + 0.5f : baseline - 0.5f;
    // With the baseline at 10 and an end at 9.8, moved is 10.5 and the end goes to 9.5, so the
    // fill is never thinner than one pixel.
    auto placed = [moved, above](float y) {
        if (above)
            return std::min(y, moved - 1.0f);
        return std::max(y, moved + 1.0f);
    };
    fillBaselineQuad(x0, placed(y0), x1, placed(y1), moved, colour, mode);
}

void PixelCanvas::drawGradientLine(const FloatPoint seg[2], const ShapeFunction& shape,
                                   const ColourPair& colours, float w, bool fillFirstPartialColumn,
                                   float baseline, const int joined[2])
{
    // The curve must run from left to right; an empty or reversed one draws nothing, and spanX is
    // above zero from here on.
    if (seg[1].x <= seg[0].x)
        return;
    const Float4 stroke = colourToFloat4(colours.stroke);
    const Float4 fill = colourToFloat4(colours.fill);
    const bool hasFill = colours.count >= 2;
    const float spanX = seg[1].x - seg[0].x;
    // Less than a pixel of width leaves no room for a curve, so it is drawn as a straight line
    // too.
    const bool straight = shape(0, Float4{{0, 0, 0, 0}}).v[0] == 1.0f || spanX < 1.0f;
    const int firstColumn = static_cast<int>(seg[0].x);
    const int lastColumn = static_cast<int>(seg[1].x);

    // Fills one column between x positions a and b of the curve at heights ya and yb.
    auto fillColumn = [&](int column, float a, float ya, float b, float yb) {
        const float covered = b - a;
        if (covered < 1.0f) {
            const bool isFirst = column == firstColumn;
            const bool isLast = column == lastColumn;
            // Two segments meeting inside a column would each blend a partial fill and leave a
            // visible seam, so the one with the larger share takes the whole column and the other
            // skips it. For a seam at 10.3 the left segment skips column 10 and the right one
            // widens its 0.7 to the full pixel. At exactly half, the segment ending there takes
            // it.
            const bool widen = covered > 0.5f || (isLast && covered == 0.5f);
            if (isFirst && fillFirstPartialColumn) {
                // drawn as it is
            } else if (widen) {
                a = static_cast<float>(column);
                b = static_cast<float>(column + 1);
            } else {
                return;
            }
        }
        const FloatPoint piece[2] = {{a, ya}, {b, yb}};
        fillToBaseline(piece, baseline, false, fill, 1);
    };

    if (straight) {
        if (hasFill) {
            const float slope = (seg[1].y - seg[0].y) / spanX;
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const float a = std::max(seg[0].x, static_cast<float>(column));
                const float b = std::min(seg[1].x, static_cast<float>(column + 1));
                // When seg[1].x is a whole number, the last column has no width and is left out.
                if (b > a)
                    fillColumn(column, a, seg[0].y + (a - seg[0].x) * slope, b,
                               seg[0].y + (b - seg[0].x) * slope);
            }
        }
        // The stroke comes after the fill so that it lies on top.
        drawThickSegment(seg, stroke, 1, w, joined);
        return;
    }

    // The curve's point at the right edge of each column, four columns per call of the shape.
    std::vector<FloatPoint> points;
    points.push_back(seg[0]);
    for (int column = firstColumn; column <= lastColumn; column += 4) {
        Float4 x;
        for (int k = 0; k < 4; ++k)
            x.v[k] = (static_cast<float>(column + 1 + k) - seg[0].x) / spanX;
        const Float4 s = shape(1, x);
        for (int k = 0; k < 4 && column + k <= lastColumn; ++k) {
            // The last point is the segment's own end rather than a sample, so adjoining curves
            // meet exactly. Positions past it in the same group of four lie beyond 1 and are
            // dropped.
            if (column + k == lastColumn) {
                points.push_back(seg[1]);
                break;
            }
            const float h = std::min(s.v[k], 1.0f);
            points.push_back({static_cast<float>(column + k + 1), seg[0].y + h * (seg[1].y - seg[0].y)});
        }
    }
    if (points.back().x != seg[1].x || points.back().y != seg[1].y)
        points.push_back(seg[1]);
    if (hasFill)
        for (std::size_t i = 1; i < points.size(); ++i)
            fillColumn(static_cast<int>(points[i - 1].x), points[i - 1].x, points[i - 1].y, points[i].x,
                       points[i].y);

    // The stroke: one piece per run of columns whose slopes stay within 0.05 of the run's first.
    auto slopeOf = [&](std::size_t i) {
        const float run = points[i].x - points[i - 1].x;
        // A step without width counts as flat, which avoids a division by zero.
        return run > 0.0f ? (points[i].y - points[i - 1].y) / run : 0.0f;
    };
    std::size_t start = 0;
    float startSlope = slopeOf(1);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const bool last = i + 1 == points.size();
        // Comparing with the run's first slope, not the previous one, keeps small changes from
        // adding up: after 0.10 and 0.13, a slope of 0.16 starts a new run.
        if (last || std::fabs(slopeOf(i + 1) - startSlope) > 0.05f) {
            const FloatPoint piece[2] = {points[start], points[i]};
            // Inner ends are marked as joined; the outer two keep the caller's flags, so the curve
            // can itself be part of a longer polyline.
            const int pieceJoined[2] = {start == 0 ? joined[0] : 1, last ? joined[1] : 1};
            drawThickSegment(piece, stroke, 1, w, pieceJoined);
            start = i;
            if (!last)
                startSlope = slopeOf(i + 1);
        }
    }
}

void PixelCanvas::renderShaded(const FloatRect& area, const ShapeFunction& shape, std::uint32_t colour)
{
    const bool centred = shape(0, Float4{{0, 0, 0, 0}}).v[0] == 1.0f;
    const float baseline = centred ? (area.y1 + area.y2) * 0.5f : area.y1;
    const Float4 c = colourToFloat4(colour);
    const float leftInt = std::floor(area.left);
    // The first whole x strictly right of the left edge, so the first piece has width even when
    // that edge is whole: 4.0 gives 5, and 4.3 gives 5 as well.
    const int firstColumn = static_cast<int>(leftInt == area.left ? area.left + 1.0f : std::ceil(area.left));
    // Rounds the right edge up unless it exceeds a whole number by less than about a hundredth:
    // 20.5 gives 21, 20.005 gives 20.
    const int endColumn = static_cast<int>(area.right + 0.99f);
    const float span = static_cast<float>(endColumn) - area.left;
    if (span <= 0.0f)
        return;
    auto heightAt = [&](float s) {
        // Heights next to zero are put exactly on the baseline, where fillToBaseline draws nothing
        // or, for a centred shape, the thin centre line.
        if (std::fabs(s) < 0.01f)
            s = 0.0f;
        return baseline + s * (area.y2 - baseline);
    };
    FloatPoint previous{area.left, heightAt(shape(1, Float4{{0, 0, 0, 0}}).v[0])};
    for (int column = firstColumn; column <= endColumn; column += 4) {
        Float4 x;
        for (int k = 0; k < 4; ++k)
            x.v[k] = (static_cast<float>(column) - area.left) / span + static_cast<float>(k) / span;
        const Float4 s = shape(1, x);
        for (int k = 0; k < 4 && column + k <= endColumn; ++k) {
            const FloatPoint point{static_cast<float>(column + k), heightAt(s.v[k])};
            const FloatPoint piece[2] = {previous, point};
            // Each piece stays within one pixel column, so replacing pixels in mode 0 does not
            // wipe out the coverage written by its neighbours.
            fillToBaseline(piece, baseline, centred, c, 0);
            previous = point;
        }
    }
}

void PixelCanvas::blur(float radius)
{
    const BlurKernel kernel = blurKernel(radius);
    // A kernel of one pixel changes nothing; leaving here also keeps a radius of 0, whose sigma is
    // 0, away from the division below.
    if (kernel.size <= 1 || pixels == nullptr)
        return;
    const int half = (kernel.size - 1) / 2;
    std::vector<float> weights(static_cast<std::size_t>(half) + 1);
    weights[0] = 1.0f;
    float sum = 0.0f;
    for (int i = 1; i <= half; ++i) {
        weights[static_cast<std::size_t>(i)] =
            std::exp(-static_cast<float>(i * i) / (2.0f * kernel.sigma * kernel.sigma));
        sum += weights[static_cast<std::size_t>(i)];
    }
    // Only one half of the symmetric kernel is stored, so every weight but the centre counts
    // twice. Radius 1 gives weights of about 0.919 and twice 0.040, which sum to 1.
    const float norm = 1.0f + 2.0f * sum;
    for (float& weight : weights)
        weight /= norm;

    std::vector<Float4> line;
    auto pass = [&](int lineCount, int lineLength, auto index) {
        line.resize(static_cast<std::size_t>(lineLength));
        for (int l = 0; l < lineCount; ++l) {
            // The line is copied before any of it is overwritten, because each result needs the
            // unblurred neighbours on both sides.
            for (int p = 0; p < lineLength; ++p)
                line[static_cast<std::size_t>(p)] = colourToFloat4(pixels[index(l, p)]);
            for (int p = 0; p < lineLength; ++p) {
                Float4 acc = zeroFloat4();
                for (int i = -half; i <= half; ++i) {
                    // Beyond the ends the border pixel is repeated, so the edges do not fade
                    // towards transparent.
                    const Float4& src = line[static_cast<std::size_t>(std::clamp(p + i, 0, lineLength - 1))];
                    const float weight = weights[static_cast<std::size_t>(std::abs(i))];
                    for (int ch = 0; ch < 4; ++ch)
                        acc.v[ch] = std::clamp(acc.v[ch] + src.v[ch] * weight, 0.0f, 1.0f);
                }
                pixels[index(l, p)] = float4ToColour(acc);
            }
        }
    };
    // Rows first, then columns over the result of the rows; together they equal a two-dimensional
    // Gaussian, apart from the rounding to whole colour steps in between.
    pass(height, width, [this](int row, int x) { return x + row * width; });
    pass(width, height, [this](int column, int y) { return column + y * width; });
}
