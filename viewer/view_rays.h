#pragma once
// Which way the camera looks through a point of its window, and the other way
// round: where the camera must look for a window point to show a given
// direction. Pure arithmetic in double precision, so zooming about the
// pointer can be checked without GL. Angles are in degrees; a positive pitch
// looks down, as the camera's.

// A direction from the cylinder's axis: `wallAngle` about the axis (the wall
// angle of the picture, unwrapped) and `elevation` above the horizon.
struct ViewDirection {
    double wallAngle = 0.0;
    double elevation = 0.0;
};

// A point of the window in normalised device coordinates: -1 at the left and
// bottom edge, +1 at the right and top edge.
struct WindowPoint {
    double x = 0.0;
    double y = 0.0;
};

// The window point at the centre of GLUT pixel (x, y), counted in pixels from
// the window's upper left corner, for a viewport of width x height (both
// above 0).
WindowPoint windowPointAt(int x, int y, unsigned width, unsigned height);

// The direction seen through `point` by a camera at heading and pitch with
// vertical field `verticalFov` and aspect `aspect` (width / height).
ViewDirection directionThrough(double heading, double pitch, double verticalFov, double aspect, WindowPoint point);

// The heading and pitch with which `point` looks along `direction` for the
// field `verticalFov` and `aspect`. Where no pitch can bring that elevation
// to the point (a direction near the pole seen through the window's side),
// the pitch that comes closest is taken.
struct Pose {
    double heading = 0.0;
    double pitch = 0.0;
};
Pose poseShowing(ViewDirection direction, double verticalFov, double aspect, WindowPoint point);
