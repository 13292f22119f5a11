// The camera's limits without GL: zoom floor, pitch limit and heading limits
// for pictures of several coverages seen through windows of several shapes.
// The expected figures were found by brute force, independently of these
// formulas: rays through the window's outline, turned by explicit rotation
// matrices, with bisection for the largest field and pitch that keep every
// ray on the wall and within the picture.
#include "viewer/view_limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The wall of a pictureWidth x pictureHeight picture covering `coverage`
// degrees: 1 high, pictureWidth / pictureHeight long on an arc of that angle.
WallShape wallOf(int pictureWidth, int pictureHeight, double coverage) {
    const double radius = static_cast<double>(pictureWidth) / pictureHeight / (coverage * kPiD / 180.0);
    return WallShape{std::atan(0.5 / radius), coverage};
}

struct LimitCase {
    int pictureWidth, pictureHeight;
    double coverage;
    int windowWidth, windowHeight;
    double zoomFloor;    // for a 50-degree field at zoom 1
    double pitchLimit;   // at 1.5 times the zoom floor
    double halfReach;    // true angle to the farthest window edge, there, at half the pitch limit
};

const LimitCase kCases[] = {
    // The built-in picture and a tall one round the full circle: the height
    // alone limits, the heading is free.
    {1801, 345, 360, 512, 384, 0.80542, 10.3466, 27.6370},
    {1801, 345, 360, 1280, 1024, 0.80542, 10.3466, 26.1457},
    {1801, 345, 360, 384, 512, 0.80542, 10.3466, 16.4113},
    {1801, 345, 360, 1000, 200, 0.80542, 10.3466, 63.0109},
    {1080, 1920, 360, 512, 384, 0.31309, 26.6163, 69.5587},
    {1080, 1920, 360, 1000, 200, 0.31309, 26.6163, 84.3239},
    // From half a turn on the width cannot limit the zoom or the pitch.
    {1801, 345, 270, 512, 384, 1.02914, 8.0974, 21.6211},
    {1801, 345, 270, 1000, 200, 1.02914, 8.0974, 56.0674},
    {1080, 1920, 270, 1280, 1024, 0.32649, 25.5243, 65.5818},
    {1801, 345, 180, 512, 384, 1.49284, 5.5822, 14.8968},
    {1801, 345, 180, 384, 512, 1.49284, 5.5822, 8.5104},
    {1080, 1920, 180, 512, 384, 0.35563, 23.4325, 61.8196},
    {1080, 1920, 180, 1000, 200, 0.35563, 23.4325, 81.8693},
    // Below half a turn a wide enough window meets both ends: the zoom floor
    // rises for it and the tilted corners hold the pitch.
    {1801, 345, 90, 512, 384, 2.92191, 2.8520, 7.6070},
    {1801, 345, 90, 1000, 200, 2.92191, 2.8520, 26.6027},
    {1080, 1920, 90, 512, 384, 0.67806, 29.8099, 35.7013},
    {1080, 1920, 90, 1280, 1024, 0.64667, 28.6167, 35.3882},
    {1080, 1920, 90, 384, 512, 0.47054, 18.9698, 31.5377},
    {1080, 1920, 90, 1000, 200, 2.21045, 41.4579, 36.6836},
    {1801, 345, 30, 512, 384, 8.70777, 0.9570, 2.5521},
    {1801, 345, 30, 1280, 1024, 8.70777, 0.9570, 2.3927},
    {1080, 1920, 30, 512, 384, 2.20014, 17.3830, 10.3760},
    {1080, 1920, 30, 384, 512, 1.27161, 11.8516, 10.1989},
    {1080, 1920, 30, 1000, 200, 8.14986, 22.9132, 10.3978},
};

TEST(ViewLimits, FloorPitchAndHeadingForEachCoverageAndWindow) {
    for (const LimitCase& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.pictureWidth << "x" << c.pictureHeight << " over " << c.coverage
                                          << " in " << c.windowWidth << "x" << c.windowHeight);
        const WallShape wall = wallOf(c.pictureWidth, c.pictureHeight, c.coverage);
        const float aspect = static_cast<float>(c.windowWidth) / static_cast<float>(c.windowHeight);
        EXPECT_EQ(wrapsAround(wall), c.coverage == 360);
        EXPECT_NEAR(50.0 / widestVerticalFov(wall, aspect), c.zoomFloor, 5e-5);

        const auto vertical = static_cast<float>(50.0 / (1.5 * c.zoomFloor));
        EXPECT_NEAR(limitPitch(wall, vertical, aspect, 89.0f), c.pitchLimit, 2e-3);
        EXPECT_NEAR(limitPitch(wall, vertical, aspect, -89.0f), -c.pitchLimit, 2e-3);
        const auto inside = static_cast<float>(c.pitchLimit * 0.5);
        EXPECT_FLOAT_EQ(limitPitch(wall, vertical, aspect, inside), inside);
        EXPECT_FLOAT_EQ(limitPitch(wall, vertical, aspect, -inside), -inside);

        EXPECT_NEAR(halfWidthSeen(vertical, aspect, inside), c.halfReach, 2e-3);
        EXPECT_NEAR(halfWidthSeen(vertical, aspect, -inside), c.halfReach, 2e-3);
        if (c.coverage < 360) {
            const HeadingRange range = headingLimits(wall, vertical, aspect, inside);
            EXPECT_NEAR(range.lowest, c.halfReach, 2e-3);
            EXPECT_NEAR(range.highest, c.coverage - c.halfReach, 2e-3);
        }
    }
}

TEST(ViewLimits, FullPanoramaKeepsItsBounds) {
    // The built-in picture in the 512 x 384 window: the field never exceeds
    // the wall's 62.08 degrees, whatever the window's shape, and at 50
    // degrees the pitch is held within half the wall less half the view.
    const WallShape wall = wallOf(1801, 345, 360);
    for (const float aspect : {0.25f, 4.0f / 3.0f, 10.0f}) EXPECT_NEAR(widestVerticalFov(wall, aspect), 62.08, 0.005);
    EXPECT_NEAR(limitPitch(wall, 50.0f, 4.0f / 3.0f, 20.0f), 6.04, 0.005);
    EXPECT_NEAR(limitPitch(wall, 50.0f, 4.0f / 3.0f, -20.0f), -6.04, 0.005);
    // A pitch that is not a number ends on the bound applied first.
    EXPECT_NEAR(limitPitch(wall, 50.0f, 4.0f / 3.0f, std::numeric_limits<float>::quiet_NaN()), 6.04, 0.005);
}

TEST(ViewLimits, TrueWindowEdgeIsNarrowerThanTheScaledField) {
    // At zoom 1 in the 512 x 384 window the scaled field reaches 33.33
    // degrees to each side, the window's edge on the wall only 31.87.
    EXPECT_NEAR(halfWidthSeen(50.0f, 512.0f / 384.0f, 0.0f), 31.87, 0.005);
}

TEST(ViewLimits, AtTheFloorOfANarrowPictureThePitchIsLevelAndTheViewCentred) {
    // A tall picture over 30 degrees: its width, not its height, sets the
    // floor in this window.
    const WallShape wall = wallOf(1080, 1920, 30);
    const float aspect = 512.0f / 384.0f;
    const auto widest = static_cast<float>(widestVerticalFov(wall, aspect));
    EXPECT_NEAR(limitPitch(wall, widest, aspect, 10.0f), 0.0, 1e-3);
    const HeadingRange range = headingLimits(wall, widest, aspect, 0.0f);
    EXPECT_NEAR(range.lowest, 15.0, 1e-3);
    EXPECT_NEAR(range.highest, 15.0, 1e-3);
    EXPECT_LE(range.lowest, range.highest);
}

// One rule for every heading on a picture that goes round: whole turns off,
// into 0 up to but not including 360.
TEST(ViewLimits, HeadingWrapsIntoOneTurn) {
    struct WrapCase {
        float asked;
        float kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const WrapCase cases[] = {{370.0f, 10.0f},     {-10.0f, 350.0f}, {360.0f, 0.0f},       {720.0f, 0.0f},
                              {-0.0f, 0.0f},       {-1.0e-6f, 0.0f}, {359.99997f, 359.99997f}, {1.0e6f, 280.0f},
                              {-1.0e30f, 240.0f},  {nan, 0.0f},      {infinity, 0.0f},     {-infinity, 0.0f}};
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.asked);
        const float kept = wrapHeading(c.asked);
        EXPECT_EQ(kept, c.kept);
        EXPECT_FALSE(std::signbit(kept)) << "a heading of -0 would be reported as such";
    }
}

}  // namespace
