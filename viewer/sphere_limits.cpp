#include "viewer/sphere_limits.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Points along each window edge: between two of them an edge's latitude
// departs from theirs by under 0.002 degree.
constexpr int kEdgeSamples = 128;
// What the limits keep from the picture's edges, for the sampling and the
// single-precision pose: far below a pixel of any view.
constexpr double kMargin = 0.01;

// Latitude and longitude (relative to the heading) of the ray through window
// point (x, y), each from -1 to 1, for a camera at `pitch`.
void rayAngles(double x, double y, double pitch, double halfTan, double aspect, double& longitude, double& latitude) {
    const double ex = x * halfTan * aspect;
    const double ey = y * halfTan;
    const double ez = -1.0;
    // A positive pitch looks down: the ray is turned up by the pitch's
    // opposite about the window's x axis.
    const double p = -pitch * kDegree;
    const double up = ey * std::cos(p) - ez * std::sin(p);
    const double forward = -(ey * std::sin(p) + ez * std::cos(p));
    latitude = std::atan2(up, std::hypot(ex, forward)) / kDegree;
    longitude = std::atan2(ex, forward) / kDegree;
}

// True when the window's pyramid holds the direction straight up (sign 1) or
// down (sign -1).
bool holdsPole(double pitch, double halfTan, int sign) {
    // The pole in eye coordinates: the world's up axis turned by the pitch,
    // (0, cos p, sin p), in front of the camera where z is below 0; it lies
    // in the window's middle column, so only its height counts.
    const double p = pitch * kDegree;
    const double y = sign * std::cos(p);
    const double z = sign * std::sin(p);
    if (z >= 0.0) return false;
    return std::fabs(y / -z) <= halfTan;
}

double north(const SphereExtent& e) { return 90.0 - e.top; }
double south(const SphereExtent& e) { return 90.0 - e.top - e.latitudeSpan; }
bool reachesZenith(const SphereExtent& e) { return e.top <= 0.0; }
bool reachesNadir(const SphereExtent& e) { return e.top + e.latitudeSpan >= 180.0; }

bool fits(const SphereExtent& extent, double pitch, double verticalFov, double aspect) {
    const SphereSeen seen = sphereSeen(pitch, verticalFov, aspect);
    if (!reachesZenith(extent) && seen.north > north(extent) - kMargin) return false;
    if (!reachesNadir(extent) && seen.south < south(extent) + kMargin) return false;
    if (!sphereWrapsAround(extent) && (seen.holdsPole || seen.east - seen.west > extent.longitudeSpan - 2 * kMargin))
        return false;
    return true;
}

// The edge of the pitches that fit, between a pitch that fits (`inside`) and
// one that does not.
double boundary(const SphereExtent& extent, double inside, double outside, double verticalFov, double aspect) {
    for (int i = 0; i < 40; ++i) {
        const double middle = (inside + outside) * 0.5;
        (fits(extent, middle, verticalFov, aspect) ? inside : outside) = middle;
    }
    return inside;
}

}  // namespace

SphereSeen sphereSeen(double pitch, double verticalFov, double aspect) {
    const double halfTan = std::tan(verticalFov * kDegree / 2.0);
    SphereSeen seen{180.0, -180.0, 90.0, -90.0, false};
    for (int edge = 0; edge < 4; ++edge)
        for (int i = 0; i <= kEdgeSamples; ++i) {
            const double t = -1.0 + 2.0 * i / kEdgeSamples;
            const double x = edge == 0 ? -1.0 : edge == 1 ? 1.0 : t;
            const double y = edge == 2 ? -1.0 : edge == 3 ? 1.0 : t;
            double longitude = 0.0, latitude = 0.0;
            rayAngles(x, y, pitch, halfTan, aspect, longitude, latitude);
            seen.west = std::min(seen.west, longitude);
            seen.east = std::max(seen.east, longitude);
            seen.south = std::min(seen.south, latitude);
            seen.north = std::max(seen.north, latitude);
        }
    if (holdsPole(pitch, halfTan, 1)) {
        seen.north = 90.0;
        seen.holdsPole = true;
    }
    if (holdsPole(pitch, halfTan, -1)) {
        seen.south = -90.0;
        seen.holdsPole = true;
    }
    if (seen.holdsPole) {
        seen.west = -180.0;
        seen.east = 180.0;
    }
    return seen;
}

bool sphereWrapsAround(const SphereExtent& extent) { return extent.longitudeSpan >= 360.0; }

PitchRange spherePitchRange(const SphereExtent& extent, double verticalFov, double aspect) {
    if (reachesZenith(extent) && reachesNadir(extent) && sphereWrapsAround(extent)) return {-90.0, 90.0};
    // The pitches that fit are one run: scan for it, then find its ends.
    constexpr int kSteps = 180;
    double firstInside = 0.0, lastInside = 0.0;
    bool found = false;
    for (int i = 0; i <= kSteps; ++i) {
        const double pitch = -90.0 + 180.0 * i / kSteps;
        if (!fits(extent, pitch, verticalFov, aspect)) continue;
        if (!found) firstInside = pitch;
        lastInside = pitch;
        found = true;
    }
    if (!found) return {1.0, -1.0};
    const double step = 180.0 / kSteps;
    const double lowest = firstInside <= -90.0 ? -90.0
                                               : boundary(extent, firstInside, firstInside - step, verticalFov, aspect);
    const double highest =
        lastInside >= 90.0 ? 90.0 : boundary(extent, lastInside, lastInside + step, verticalFov, aspect);
    return {lowest, highest};
}

double widestSphereFov(const SphereExtent& extent, double aspect) {
    const auto anyPitchFits = [&](double fov) {
        const PitchRange range = spherePitchRange(extent, fov, aspect);
        return range.lowest <= range.highest;
    };
    if (anyPitchFits(kWidestSphereFov)) return kWidestSphereFov;
    double inside = 0.01, outside = kWidestSphereFov;
    for (int i = 0; i < 24; ++i) {
        const double middle = (inside + outside) * 0.5;
        (anyPitchFits(middle) ? inside : outside) = middle;
    }
    return inside;
}

SphereHeadingRange sphereHeadingRange(const SphereExtent& extent, double pitch, double verticalFov, double aspect) {
    const SphereSeen seen = sphereSeen(pitch, verticalFov, aspect);
    const double lowest = extent.left - seen.west + kMargin;
    const double highest = extent.left + extent.longitudeSpan - seen.east - kMargin;
    if (lowest > highest) {
        const double middle = extent.left + extent.longitudeSpan * 0.5;
        return {middle, middle};
    }
    return {lowest, highest};
}
