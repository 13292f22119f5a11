#pragma once
// Which way the camera looks through a point of its window, and the other way
// round: where the camera must look for a window point to show a given
// direction. Pure arithmetic in double precision, so zooming about the
// pointer can be checked without GL. Angles are in degrees; a positive pitch
// looks down, as the camera's.
#include "viewer/panorama_shape.h"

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


// A camera whose eye may stand behind the centre. From an eye `eye` radii
// behind the centre a perspective shows the cylinder in the general Pannini
// projection of parameter `eye` (1 the classic Pannini), and the sphere in the
// general perspective projection of that parameter (1 the stereographic).
// The eye of a cylinder's view stays on the horizon plane, behind the axis
// along the heading, so its verticals stay vertical; a sphere's eye lies
// behind the centre along the view's axis. `verticalFov` is the field seen
// from the centre along the view's middle column (at pitch 0 on the
// cylinder), so at eye 0 it is the perspective's own field.
// The rays end on the cylinder's wall (radius 1 about the vertical axis
// through the centre) or on the unit sphere around it.
struct Lens {
    double verticalFov = 50.0;  // degrees
    double aspect = 1.0;        // width / height
    double eye = 0.0;           // radii behind the centre, 0 to 1
    Surface surface = Surface::Cylinder;
    bool operator==(const Lens& o) const {
        return verticalFov == o.verticalFov && aspect == o.aspect && eye == o.eye && surface == o.surface;
    }
};

// The tangent of half the vertical field of the perspective the eye looks
// through for `lens`.
double eyeHalfTan(const Lens& lens);

// The angle in degrees from the view's axis, seen from the centre, of a
// direction that the eye sees `eyeDegrees` from its axis on the sphere: the
// inverse of tan(eye angle) = sin(theta) / (eye + cos(theta)).
double sphereAngleSeen(double eyeDegrees, double eye);

// The direction (from the centre) seen through `point` by a camera at
// heading and pitch with `lens`: where the ray from the eye meets the surface.
// At eye 0 exactly the direction of the five-argument directionThrough.
ViewDirection directionThrough(double heading, double pitch, const Lens& lens, WindowPoint point);

// The heading and pitch with which `point` looks along `direction` through
// `lens`, searched from `near` (a pose close to the answer, such as the pose
// before a zoom step); where no pitch brings that direction to the point,
// the one that comes closest. At eye 0 as the four-argument poseShowing.
Pose poseShowing(ViewDirection direction, const Lens& lens, WindowPoint point, Pose near);
