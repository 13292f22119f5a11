#include "viewer/view_limits.h"

#include <algorithm>
#include <cmath>

#include "viewer/angle_units.h"

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

double radians(double degrees) { return degrees / kDegreesPerRadian; }

// Below half a turn a window wide enough could see both ends at once; from
// half a turn on the window's edges (always less than 90 degrees from its
// centre) cannot reach both.
bool widthCanLimit(const WallShape& wall) { return wall.coverage < 180.0; }

// The largest |pitch| at which the window's tilted corners still lie within
// half the coverage of the view's centre, in degrees, for a picture whose
// width can limit the view. The corner's horizontal angle is
// atan(a t / (cos p - t sin p)); it reaches half the coverage C where
// cos p - t sin p = a t / tan(C/2), that is sqrt(1 + t²) cos(p + atan t).
double cornerPitchLimit(const WallShape& wall, float verticalFov, float aspect) {
    const double t = std::tan(radians(verticalFov) * 0.5);
    const double needed = aspect * t / std::tan(radians(wall.coverage) * 0.5);
    const double ratio = std::clamp(needed / std::sqrt(1.0 + t * t), -1.0, 1.0);
    return std::max(0.0, (std::acos(ratio) - std::atan(t)) * kDegreesPerRadian);
}

// A picture pixel is never magnified beyond this many window pixels across.
constexpr double kMostWindowPixelsPerPicturePixel = 16.0;

// Four times the spacing of single-precision numbers from 256 to 512 (2^-15
// degrees): the smallest angle a window pixel may cover, so that turning by
// a pixel or zooming about the pointer still moves the heading in steps well
// below a pixel.
constexpr double kSmallestWindowPixelDegrees = 4.0 / 32768.0;

}  // namespace

float wrapHeading(float degrees) {
    if (!std::isfinite(degrees)) return 0.0f;
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    // A tiny negative remainder rounds up to a whole turn; and -0 would be
    // reported as such.
    if (wrapped >= 360.0f || wrapped == 0.0f) wrapped = 0.0f;
    return wrapped;
}

bool wrapsAround(const WallShape& wall) { return !(wall.coverage < 360.0); }

double widestVerticalFov(const WallShape& wall, float aspect) {
    const double wallAngle = wall.halfWallRadians * 360.0 / kPi;
    if (!widthCanLimit(wall) || !(aspect > 0.0f)) return wallAngle;
    const double arcFit = 2.0 * std::atan(std::tan(radians(wall.coverage) * 0.5) / aspect) * kDegreesPerRadian;
    return std::min(wallAngle, arcFit);
}

double narrowestVerticalFov(const WallShape& wall, unsigned windowHeight) {
    // A window pixel at the view's centre covers 2 tan(v / 2) / height
    // radians; the finest of the two limits decides v.
    const double pictureLimit = wall.pixelRadians > 0.0 ? wall.pixelRadians / kMostWindowPixelsPerPicturePixel : 0.0;
    const double pixel = std::max(pictureLimit, radians(kSmallestWindowPixelDegrees));
    const double rows = windowHeight > 0 ? static_cast<double>(windowHeight) : 1.0;
    return 2.0 * std::atan(pixel * rows * 0.5) * kDegreesPerRadian;
}

float limitPitch(const WallShape& wall, float verticalFov, float aspect, float pitch) {
    // Half the wall less half the view, in the single precision the camera
    // has always worked in, so a full panorama keeps its exact bounds.
    const float wallHalf = static_cast<float>(wall.halfWallRadians);
    const float limit = wallHalf - kPi * verticalFov * (1.0f / 360.0f);
    double highest = limit * 180.0 / kPi;
    double lowest = limit * -180.0 / kPi;
    if (widthCanLimit(wall)) {
        const double corner = cornerPitchLimit(wall, verticalFov, aspect);
        highest = std::min(highest, corner);
        lowest = std::max(lowest, -corner);
    }
    if (!(pitch < highest)) pitch = static_cast<float>(highest);
    if (!(lowest < pitch)) pitch = static_cast<float>(lowest);
    return pitch;
}

double halfWidthSeen(float verticalFov, float aspect, float pitch) {
    const double t = std::tan(radians(verticalFov) * 0.5);
    const double tilt = std::fabs(radians(pitch));
    return std::atan2(aspect * t, std::cos(tilt) - t * std::sin(tilt)) * kDegreesPerRadian;
}

HeadingRange headingLimits(const WallShape& wall, float verticalFov, float aspect, float pitch) {
    const double half = halfWidthSeen(verticalFov, aspect, pitch);
    HeadingRange range{half, wall.coverage - half};
    if (!(range.lowest <= range.highest)) range.lowest = range.highest = wall.coverage * 0.5;
    return range;
}
