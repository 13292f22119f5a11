#include "viewer/sphere_limits.h"

#include <algorithm>
#include <cmath>

#include "viewer/view_rays.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Points along each window edge: between two of them (under 2 degrees
// apart) an edge's latitude departs from theirs by under 0.01 degree.
constexpr int kEdgeSamples = 64;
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
bool holdsPole(double pitch, double halfTan, int sign, double eye) {
    if (eye > 0.0) {
        // The pole in the pitched window's (y, ahead) plane, seen from the
        // eye `eye` behind the centre.
        const double p = pitch * kDegree;
        const double y = sign * std::cos(p);
        const double ahead = -sign * std::sin(p) + eye;
        return ahead > 0.0 && std::fabs(y / ahead) <= halfTan;
    }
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

}  // namespace

SphereSeen sphereSeen(double pitch, double verticalFov, double aspect, double eye) {
    const Lens lens{verticalFov, aspect, eye, Surface::Sphere};
    const double halfTan = eye > 0.0 ? eyeHalfTan(lens) : std::tan(verticalFov * kDegree / 2.0);
    SphereSeen seen{180.0, -180.0, 90.0, -90.0, false};
    for (int edge = 0; edge < 4; ++edge)
        for (int i = 0; i <= kEdgeSamples; ++i) {
            const double t = -1.0 + 2.0 * i / kEdgeSamples;
            const double x = edge == 0 ? -1.0 : edge == 1 ? 1.0 : t;
            const double y = edge == 2 ? -1.0 : edge == 3 ? 1.0 : t;
            double longitude = 0.0, latitude = 0.0;
            if (eye > 0.0) {
                const ViewDirection seenThere = directionThrough(0.0, pitch, lens, WindowPoint{x, y});
                longitude = seenThere.wallAngle;
                latitude = seenThere.elevation;
            } else {
                rayAngles(x, y, pitch, halfTan, aspect, longitude, latitude);
            }
            seen.west = std::min(seen.west, longitude);
            seen.east = std::max(seen.east, longitude);
            seen.south = std::min(seen.south, latitude);
            seen.north = std::max(seen.north, latitude);
        }
    if (holdsPole(pitch, halfTan, 1, eye)) {
        seen.north = 90.0;
        seen.holdsPole = true;
    }
    if (holdsPole(pitch, halfTan, -1, eye)) {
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

PitchRange spherePitchRange(const SphereExtent& extent, double verticalFov, double aspect, double eye) {
    const bool wraps = sphereWrapsAround(extent);
    if (reachesZenith(extent) && reachesNadir(extent) && wraps) return {-90.0, 90.0};
    // Each constraint holds on one side of a pitch: the top edge stays below
    // the picture's top from some pitch down, the bottom edge above its
    // bottom up to some pitch, and the view's width within a partial
    // picture's between two pitches around the horizon, where it is least.
    const auto edge = [&](auto holds, double from, double to) {
        // The pitch between `from` (holds) and `to` (does not) where it stops
        // holding.
        for (int i = 0; i < 40; ++i) {
            const double middle = (from + to) * 0.5;
            (holds(middle) ? from : to) = middle;
        }
        return from;
    };
    const auto belowTop = [&](double pitch) {
        return reachesZenith(extent) || sphereSeen(pitch, verticalFov, aspect, eye).north <= north(extent) - kMargin;
    };
    const auto aboveBottom = [&](double pitch) {
        return reachesNadir(extent) || sphereSeen(pitch, verticalFov, aspect, eye).south >= south(extent) + kMargin;
    };
    const auto narrowEnough = [&](double pitch) {
        if (wraps) return true;
        const SphereSeen seen = sphereSeen(pitch, verticalFov, aspect, eye);
        return !seen.holdsPole && seen.east - seen.west <= extent.longitudeSpan - 2 * kMargin;
    };
    double lowest = -90.0, highest = 90.0;
    if (!belowTop(90.0) || !aboveBottom(-90.0) || !narrowEnough(0.0)) return {1.0, -1.0};
    if (!belowTop(-90.0)) lowest = edge(belowTop, 90.0, -90.0);
    if (!aboveBottom(90.0)) highest = edge(aboveBottom, -90.0, 90.0);
    if (!narrowEnough(-90.0)) lowest = std::max(lowest, edge(narrowEnough, 0.0, -90.0));
    if (!narrowEnough(90.0)) highest = std::min(highest, edge(narrowEnough, 0.0, 90.0));
    if (lowest > highest) return {1.0, -1.0};
    return {lowest, highest};
}

double widestSphereFieldFor(double aspect, double eye) {
    if (!(eye > 0.0)) return kWidestSphereFov;
    // The eye's corner at most 75 degrees from its axis (a perspective no
    // more stretched there than the centre's widest view at a wide window's
    // corner), and the corner's angle from the centre, α + asin(d sin α),
    // at most 150 degrees.
    double inside = 0.0, outside = 75.0;
    if (sphereAngleSeen(outside, eye) <= 150.0) inside = outside;
    for (int i = 0; i < 50 && inside < outside; ++i) {
        const double middle = (inside + outside) * 0.5;
        (sphereAngleSeen(middle, eye) <= 150.0 ? inside : outside) = middle;
    }
    const double vertical = std::atan(std::tan(inside * kDegree) / std::sqrt(1.0 + aspect * aspect)) / kDegree;
    return 2.0 * sphereAngleSeen(vertical, eye);
}

double widestSphereFov(const SphereExtent& extent, double aspect, double eye) {
    const auto anyPitchFits = [&](double fov) {
        const PitchRange range = spherePitchRange(extent, fov, aspect, eye);
        return range.lowest <= range.highest;
    };
    const double widest = widestSphereFieldFor(aspect, eye);
    if (anyPitchFits(widest)) return widest;
    double inside = 0.01, outside = widest;
    for (int i = 0; i < 24; ++i) {
        const double middle = (inside + outside) * 0.5;
        (anyPitchFits(middle) ? inside : outside) = middle;
    }
    // The camera keeps its zoom in single precision: a field a hair narrower
    // than the widest that fits still fits after the round trip.
    return std::max(inside - kMargin, 0.01);
}

SphereHeadingRange sphereHeadingRange(const SphereExtent& extent, double pitch, double verticalFov, double aspect,
                                      double eye) {
    const SphereSeen seen = sphereSeen(pitch, verticalFov, aspect, eye);
    const double lowest = extent.left - seen.west + kMargin;
    const double highest = extent.left + extent.longitudeSpan - seen.east - kMargin;
    if (lowest > highest) {
        const double middle = extent.left + extent.longitudeSpan * 0.5;
        return {middle, middle};
    }
    return {lowest, highest};
}
