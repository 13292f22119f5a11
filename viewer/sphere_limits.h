#pragma once
// The camera's limits on a sphere, as pure functions of the view and the
// picture's extent, so that they can be checked without a GL context. Angles
// are in degrees; a positive pitch looks down; longitudes count as the
// camera's heading does (panorama_shape.h).
#include "viewer/panorama_shape.h"

// The widest vertical field of view on a sphere seen from its centre: beyond
// it a perspective view stretches its edges more than it shows.
constexpr double kWidestSphereFov = 120.0;

// The widest vertical field (seen from the centre) of a view from an eye
// `eye` radii behind the centre in a window of `aspect`: the window's corners
// at most 75 degrees from the eye's axis and at most 150 degrees from the
// view's axis seen from the centre (300 degrees of the sphere seen across
// the diagonal at eye 1: the little planet). At eye 0 exactly
// kWidestSphereFov.
double widestSphereFieldFor(double aspect, double eye);

// The directions a window sees: its latitudes and, relative to the heading,
// its longitudes (west below 0, east above). A view that holds a pole sees
// every longitude: west and east are then -180 and 180.
struct SphereSeen {
    double west = 0.0;
    double east = 0.0;
    double south = 0.0;
    double north = 0.0;
    bool holdsPole = false;
};

// What a camera at `pitch` with vertical field `verticalFov` in a window of
// `aspect` (width / height) sees from an eye `eye` radii behind the centre
// (view_rays.h), from the window's edges and corners (the extremes of
// latitude and longitude lie on them unless a pole is in view).
SphereSeen sphereSeen(double pitch, double verticalFov, double aspect, double eye = 0.0);

// True when the extent covers every longitude, so the heading wraps.
bool sphereWrapsAround(const SphereExtent& extent);

// The pitches at which a view of `verticalFov` fits the extent's latitudes
// (and, for a picture of less than a full turn, its longitudes at a heading
// in its middle); lowest above highest when none does.
struct PitchRange {
    double lowest = 0.0;
    double highest = 0.0;
};
PitchRange spherePitchRange(const SphereExtent& extent, double verticalFov, double aspect, double eye = 0.0);

// The widest vertical field of view that fits the extent at some pose, at
// most widestSphereFieldFor(aspect, eye): the zoom floor is fov divided by
// this.
double widestSphereFov(const SphereExtent& extent, double aspect, double eye = 0.0);

// The headings that keep a partial picture's left and right edges outside a
// view at `pitch`: its longitudes less what the window sees to each side.
// When the view is wider than the picture (only by rounding, as the limits
// prevent it) both are its middle. Meaningless for an extent that wraps.
struct SphereHeadingRange {
    double lowest = 0.0;
    double highest = 0.0;
};
SphereHeadingRange sphereHeadingRange(const SphereExtent& extent, double pitch, double verticalFov, double aspect,
                                      double eye = 0.0);
