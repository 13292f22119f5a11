// The camera's limits on full and partial spheres, checked against a brute
// force: every pixel of a small window turned into its ray by the test's own
// arithmetic, each ray's latitude and longitude against the extent.
#include "viewer/sphere_limits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

struct Angles {
    double longitude;  // degrees, unwrapped near the heading
    double latitude;
};

// The direction through window pixel (px, py) of a w x h window (y from the
// bottom), for a camera at heading, pitch (positive down) with vertical
// field `fov`: the eye ray undone through the pitch, then the heading.
Angles pixelRay(double heading, double pitch, double fov, int w, int h, double px, double py) {
    const double aspect = static_cast<double>(w) / h;
    const double t = std::tan(fov * kDegree / 2.0);
    const double ex = (2.0 * px / w - 1.0) * t * aspect;
    const double ey = (2.0 * py / h - 1.0) * t;
    // Rotating (0, ey, -1) about x by -pitch.
    const double c = std::cos(pitch * kDegree), s = std::sin(pitch * kDegree);
    const double y = ey * c - s;        // ey cos(-p) - (-1) sin(-p)
    const double z = -ey * s - c;       // ey sin(-p) + (-1) cos(-p)
    const double forward = -z;
    return {heading + std::atan2(ex, forward) / kDegree, std::atan2(y, std::hypot(ex, forward)) / kDegree};
}

// The worst overshoot (degrees) of the window's pixels (corners and edges
// included) beyond the extent; 0 when all are inside.
double overshoot(const SphereExtent& e, double heading, double pitch, double fov, int w, int h) {
    double worst = 0.0;
    const double north = 90.0 - e.top, south = north - e.latitudeSpan;
    for (int j = 0; j <= h; ++j)
        for (int i = 0; i <= w; ++i) {
            const Angles a = pixelRay(heading, pitch, fov, w, h, i, j);
            worst = std::max({worst, a.latitude - north, south - a.latitude});
            if (e.longitudeSpan < 360.0) {
                // Longitude within half a turn of the picture's middle.
                const double middle = e.left + e.longitudeSpan / 2.0;
                const double off = std::remainder(a.longitude - middle, 360.0);
                worst = std::max(worst, std::fabs(off) - e.longitudeSpan / 2.0);
            }
        }
    return worst;
}

struct LimitCase {
    const char* label;
    SphereExtent extent;
    int width, height;  // the window
};

const LimitCase kCases[] = {
    {"full_4_to_3", {360.0, 180.0, 0.0, 0.0}, 64, 48},
    {"full_wide", {360.0, 180.0, 0.0, 0.0}, 96, 27},
    {"band_360_by_90", {360.0, 90.0, 0.0, 45.0}, 64, 48},
    {"upper_half", {360.0, 90.0, 0.0, 0.0}, 64, 48},
    {"crop_180_by_90", {180.0, 90.0, 45.0, 27.0}, 64, 48},
    {"crop_200_by_90_from_top_30", {200.0, 90.0, 80.0, 30.0}, 48, 64},
    {"crop_with_zenith", {180.0, 100.0, 90.0, 0.0}, 64, 48},
    {"narrow_60_by_40", {60.0, 40.0, 150.0, 70.0}, 96, 27},
};

TEST(SphereLimits, FullSphereLooksEverywhere) {
    const SphereExtent full{360.0, 180.0, 0.0, 0.0};
    EXPECT_TRUE(sphereWrapsAround(full));
    const PitchRange range = spherePitchRange(full, 50.0, 4.0 / 3.0);
    EXPECT_EQ(range.lowest, -90.0);
    EXPECT_EQ(range.highest, 90.0);
    EXPECT_EQ(widestSphereFov(full, 4.0 / 3.0), 120.0);
}

TEST(SphereLimits, EveryLimitShowsNothingOutsideAndReachesTheEdge) {
    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(c.label);
        const double aspect = static_cast<double>(c.width) / c.height;
        const double widest = widestSphereFov(c.extent, aspect);
        ASSERT_GT(widest, 0.0);
        ASSERT_LE(widest, 120.0);
        // The widest view fits somewhere, and a view a little wider nowhere.
        const PitchRange atFloor = spherePitchRange(c.extent, widest, aspect);
        ASSERT_LE(atFloor.lowest, atFloor.highest);
        if (widest < 120.0) {
            const PitchRange wider = spherePitchRange(c.extent, widest + 0.5, aspect);
            EXPECT_GT(wider.lowest, wider.highest);
        }
        for (const double fov : {widest, widest * 0.7, widest * 0.3, 5.0}) {
            const PitchRange pitches = spherePitchRange(c.extent, fov, aspect);
            ASSERT_LE(pitches.lowest, pitches.highest) << fov;
            for (const double pitch : {pitches.lowest, pitches.highest, (pitches.lowest + pitches.highest) / 2}) {
                double headings[2] = {c.extent.left + c.extent.longitudeSpan / 2, 0.0};
                int count = 1;
                if (!sphereWrapsAround(c.extent)) {
                    const SphereHeadingRange range = sphereHeadingRange(c.extent, pitch, fov, aspect);
                    ASSERT_LE(range.lowest, range.highest);
                    headings[0] = range.lowest;
                    headings[1] = range.highest;
                    count = 2;
                }
                for (int k = 0; k < count; ++k) {
                    SCOPED_TRACE(testing::Message() << "fov " << fov << " pitch " << pitch << " heading "
                                                    << headings[k]);
                    EXPECT_LE(overshoot(c.extent, headings[k], pitch, fov, c.width, c.height), 0.001);
                }
            }
            // At the pitch limits the window touches the picture's top or
            // bottom edge (or the pole where the picture reaches it): a
            // degree further would show what is outside.
            if (pitches.lowest > -90.0) {
                const double h = c.extent.left + c.extent.longitudeSpan / 2;
                EXPECT_GT(overshoot(c.extent, h, pitches.lowest - 1.0, fov, c.width, c.height), 0.0);
            }
            if (pitches.highest < 90.0) {
                const double h = c.extent.left + c.extent.longitudeSpan / 2;
                EXPECT_GT(overshoot(c.extent, h, pitches.highest + 1.0, fov, c.width, c.height), 0.0);
            }
        }
    }
}

TEST(SphereLimits, SeenAnglesOfASimpleView) {
    // Looking at the horizon with a 90 x 90 degree window: the top edge's
    // middle is 45 degrees up, its corners lower; the sides 45 degrees round.
    const SphereSeen level = sphereSeen(0.0, 90.0, 1.0);
    EXPECT_NEAR(level.north, 45.0, 1e-6);
    EXPECT_NEAR(level.south, -45.0, 1e-6);
    EXPECT_NEAR(level.east, 45.0, 1e-6);
    EXPECT_NEAR(level.west, -45.0, 1e-6);
    EXPECT_FALSE(level.holdsPole);
    // Looking straight up, every longitude shows.
    const SphereSeen up = sphereSeen(-90.0, 50.0, 1.5);
    EXPECT_TRUE(up.holdsPole);
    EXPECT_EQ(up.north, 90.0);
    EXPECT_NEAR(up.south, 90.0 - std::atan(std::tan(25.0 * kDegree) * std::hypot(1.0, 1.5)) / kDegree, 0.01);
    // 20 degrees up with a 50 degree field: the pole is 70 degrees above the
    // centre, outside; the top edge's middle is 45 up.
    const SphereSeen raised = sphereSeen(-20.0, 50.0, 1.0);
    EXPECT_FALSE(raised.holdsPole);
    EXPECT_NEAR(raised.north, 45.0, 0.01);
}

}  // namespace
