#include "viewer/pannini_limits.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;
// Points along each window edge: the extremes between two of them differ
// from theirs by far less than the margin.
constexpr int kEdgeSamples = 32;
// What the limits keep from the picture's edges, for the sampling and the
// single-precision pose: far below a pixel of any view.
constexpr double kMargin = 0.01;

double wallTop(const WallShape& wall) { return wall.halfWallRadians * kDegreesPerRadian; }

bool partial(const WallShape& wall) { return wall.coverage < 360.0; }

// The pitch between `from` (where `holds`) and `to` (where not) at which it
// stops holding.
template <typename Holds>
double edgeOf(Holds holds, double from, double to) {
    for (int i = 0; i < 40; ++i) {
        const double middle = (from + to) * 0.5;
        (holds(middle) ? from : to) = middle;
    }
    return from;
}

}  // namespace

CylinderSeen cylinderSeen(double pitch, const Lens& lens) {
    CylinderSeen seen{180.0, -180.0, 90.0, -90.0};
    for (int edge = 0; edge < 4; ++edge)
        for (int i = 0; i <= kEdgeSamples; ++i) {
            const double t = -1.0 + 2.0 * i / kEdgeSamples;
            const WindowPoint point{edge == 0 ? -1.0 : edge == 1 ? 1.0 : t, edge == 2 ? -1.0 : edge == 3 ? 1.0 : t};
            const ViewDirection d = directionThrough(0.0, pitch, lens, point);
            seen.west = std::min(seen.west, d.wallAngle);
            seen.east = std::max(seen.east, d.wallAngle);
            seen.lowest = std::min(seen.lowest, d.elevation);
            seen.highest = std::max(seen.highest, d.elevation);
        }
    return seen;
}

double widestPanniniFov(const WallShape& wall, double aspect, double eye) {
    const auto fits = [&](double fov) {
        const CylinderSeen seen = cylinderSeen(0.0, Lens{fov, aspect, eye, Surface::Cylinder});
        const double across = seen.east - seen.west;
        return seen.highest <= wallTop(wall) - kMargin && across <= kWidestPanniniField &&
               (!partial(wall) || across <= wall.coverage - 2.0 * kMargin);
    };
    // Beyond 170 degrees from the axis the wall's height alone could not
    // hold any picture drawn.
    double inside = 0.01, outside = 170.0;
    if (fits(outside)) return outside;
    for (int i = 0; i < 40; ++i) {
        const double middle = (inside + outside) * 0.5;
        (fits(middle) ? inside : outside) = middle;
    }
    return inside;
}

bool panniniPitchFits(const WallShape& wall, const Lens& lens, double pitch) {
    const CylinderSeen seen = cylinderSeen(pitch, lens);
    return seen.highest <= wallTop(wall) - kMargin && seen.lowest >= -wallTop(wall) + kMargin &&
           (!partial(wall) || seen.east - seen.west <= wall.coverage - 2.0 * kMargin);
}

PitchBounds panniniPitchRange(const WallShape& wall, const Lens& lens) {
    const double top = wallTop(wall);
    // Each constraint holds on one side of a pitch: the top edge below the
    // wall's top from some pitch down, the bottom edge above its bottom up
    // to some pitch, the width within a partial picture's around pitch 0.
    const auto belowTop = [&](double pitch) { return cylinderSeen(pitch, lens).highest <= top - kMargin; };
    const auto aboveBottom = [&](double pitch) { return cylinderSeen(pitch, lens).lowest >= -top + kMargin; };
    const auto narrowEnough = [&](double pitch) {
        if (!partial(wall)) return true;
        const CylinderSeen seen = cylinderSeen(pitch, lens);
        return seen.east - seen.west <= wall.coverage - 2.0 * kMargin;
    };
    if (!panniniPitchFits(wall, lens, 0.0)) return {1.0, -1.0};
    // Looking straight up or down is never on the wall; 89 degrees is
    // beyond any wall's reach for the fields a view has.
    const double lowest = std::max(edgeOf(belowTop, 0.0, -89.0), edgeOf(narrowEnough, 0.0, -89.0));
    const double highest = std::min(edgeOf(aboveBottom, 0.0, 89.0), edgeOf(narrowEnough, 0.0, 89.0));
    return {lowest, highest};
}

HeadingRange panniniHeadingRange(const WallShape& wall, const Lens& lens, double pitch) {
    const CylinderSeen seen = cylinderSeen(pitch, lens);
    HeadingRange range{-seen.west + kMargin, wall.coverage - seen.east - kMargin};
    if (!(range.lowest <= range.highest)) range.lowest = range.highest = wall.coverage * 0.5;
    return range;
}
