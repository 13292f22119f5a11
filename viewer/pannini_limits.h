#pragma once
// The camera's limits on a cylinder seen from an eye behind its axis (the
// general Pannini views of view_rays.h), as pure functions of the view and
// the wall, found from what the window's edges and corners see. Angles are
// in degrees; a positive pitch looks down. The view from the axis itself
// keeps its own closed forms (view_limits.h).
#include "viewer/view_limits.h"
#include "viewer/view_rays.h"

// The widest horizontal field a Pannini view shows, seen from the axis.
constexpr double kWidestPanniniField = 150.0;

// The wall angles (relative to the heading) and elevations the window sees:
// the extremes over its edges, where they lie.
struct CylinderSeen {
    double west = 0.0;
    double east = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
};
CylinderSeen cylinderSeen(double pitch, const Lens& lens);

// The widest vertical field for a window of `aspect` on `wall` from an eye
// `eye` radii behind the axis: the view at pitch 0 within the wall's height,
// within a partial picture's width and at most kWidestPanniniField across.
double widestPanniniFov(const WallShape& wall, double aspect, double eye);

// The pitches at which the view's edges stay on the wall (and a partial
// picture's ends outside the view at a heading in its middle); lowest above
// highest when none does.
struct PitchBounds {
    double lowest = 0.0;
    double highest = 0.0;
};
PitchBounds panniniPitchRange(const WallShape& wall, const Lens& lens);

// True when a view at `pitch` through `lens` lies within the wall's height
// and (for a partial picture) is narrower than the picture.
bool panniniPitchFits(const WallShape& wall, const Lens& lens, double pitch);

// The headings that keep a partial picture's ends outside the view at
// `pitch`; both the picture's middle when the view is wider.
HeadingRange panniniHeadingRange(const WallShape& wall, const Lens& lens, double pitch);
