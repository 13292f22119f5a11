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
    // The angle one picture pixel covers seen straight on from the axis, in
    // radians (the same across and up the wall); 0 when nothing is known of
    // the picture, which leaves only the limit of precision on the zoom.
    double pixelRadians = 0.0;
};

// The one rule for a heading on a picture that goes round: `degrees` brought
// into 0..360 (360 itself becomes 0) by whole turns; a value that is not
// finite becomes 0.
float wrapHeading(float degrees);

// True when the picture goes all the way round, so the heading wraps.
bool wrapsAround(const WallShape& wall);

// The widest vertical field of view the wall allows for a window of `aspect`
// (width / height): the wall's own vertical angle and, for a picture of less
// than a full turn, the field whose window edges at pitch 0 touch the
// picture's two ends. The zoom floor is fov divided by this.
double widestVerticalFov(const WallShape& wall, float aspect);

// The narrowest vertical field of view for a window `windowHeight` pixels
// high: where one picture pixel covers 16 window pixels at the view's centre,
// or wider where a window pixel would come near the smallest step a heading
// of a few hundred degrees can take in single precision (the pose could no
// longer be steered, nor the picture under the pointer kept there). The zoom
// ceiling is fov divided by this; where it is wider than widestVerticalFov,
// the wall's limit is the one kept.
double narrowestVerticalFov(const WallShape& wall, unsigned windowHeight);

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
