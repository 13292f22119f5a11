#pragma once
// The camera's limits as pure functions of the view and the wall, so that
// they can be checked without a GL context. Angles are in degrees unless a
// name says otherwise; a positive pitch looks down.

// The shape of the wall as the camera on its axis sees it.
struct WallShape {
    // Half the vertical angle the wall covers, seen from the axis, in radians.
    double halfWallRadians = 0.0;
    // Degrees of the circle that the picture's width covers, in (0, 360]. At
    // 360 the picture's ends meet and the view turns freely; below it the
    // view is held between the picture's left and right edge.
    double coverage = 360.0;
};

// True when the picture goes all the way round, so the heading wraps.
bool wrapsAround(const WallShape& wall);

// The widest vertical field of view the wall allows for a window of `aspect`
// (width / height): the wall's own vertical angle and, for a picture of less
// than a full turn, the field whose window edges at pitch 0 touch the
// picture's two ends. The zoom floor is fov divided by this.
double widestVerticalFov(const WallShape& wall, float aspect);

// The pitch, limited for the vertical field `verticalFov`: the upper bound is
// applied first, then the lower one, and a pitch that is not a number ends on
// a bound. The view's top and bottom edge stay on the wall; for a partial
// picture the pitch is also held where the window's tilted corners still fit
// between its ends.
float limitPitch(const WallShape& wall, float verticalFov, float aspect, float pitch);

// The true angle between the view's centre and its farthest window edge on
// the wall: the angle of the window's left or right edge where it is farthest
// from the centre, which for a pitched view is the corner nearer the pole.
// Needs |pitch| + verticalFov / 2 below 90, as the pitch limit keeps it.
double halfWidthSeen(float verticalFov, float aspect, float pitch);

// The headings that keep a partial picture's ends outside the view: from
// halfWidthSeen to coverage - halfWidthSeen. When the view is wider than the
// picture (only by rounding, as the zoom floor prevents it) both are the
// middle of the picture. Meaningless for a picture that wraps around.
struct HeadingRange {
    double lowest = 0.0;
    double highest = 0.0;
};
HeadingRange headingLimits(const WallShape& wall, float verticalFov, float aspect, float pitch);
