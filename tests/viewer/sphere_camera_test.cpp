// The camera on a sphere, without GL: whatever is asked of it, no window
// pixel looks outside the picture's extent (checked by a ray model written
// here); a full sphere's view reaches both poles, stops zooming out at 120
// degrees and wraps its heading; zooming about a point keeps the direction
// seen there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "viewer/camera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

CameraWall sphereWall(const SphereExtent& extent, int pixelWidth) {
    CameraWall wall;
    wall.sphere = true;
    wall.extent = extent;
    wall.shape.coverage = extent.longitudeSpan;
    wall.shape.pixelRadians = extent.longitudeSpan * kDegree / pixelWidth;
    wall.radius = 1.0;
    wall.height = 2.0;
    return wall;
}

struct Angles {
    double longitude, latitude;
};

// The direction through window point (x, y) in -1..1 of a camera at
// heading, pitch (positive down), vertical field `fov`, window `aspect`.
Angles through(double heading, double pitch, double fov, double aspect, double x, double y) {
    const double t = std::tan(fov * kDegree / 2.0);
    const double ex = x * t * aspect, ey = y * t;
    const double c = std::cos(pitch * kDegree), s = std::sin(pitch * kDegree);
    const double up = ey * c - s;
    const double forward = ey * s + c;
    return {heading + std::atan2(ex, forward) / kDegree, std::atan2(up, std::hypot(ex, forward)) / kDegree};
}

// How far (degrees) the camera's window reaches beyond the extent: a grid of
// 65 x 65 points over the window, its edges and corners included (a pole in
// view lies inside, not on an edge).
double overshoot(const Camera& camera, const SphereExtent& e) {
    const CameraPose& pose = camera.pose();
    const double fov = camera.verticalFov(), aspect = camera.aspect();
    const double north = 90.0 - e.top, south = north - e.latitudeSpan;
    double worst = 0.0;
    for (int i = 0; i <= 64; ++i)
        for (int j = 0; j <= 64; ++j) {
            const Angles a = through(pose.heading, pose.pitch, fov, aspect, -1.0 + i / 32.0, -1.0 + j / 32.0);
            worst = std::max({worst, a.latitude - north, south - a.latitude});
            if (e.longitudeSpan < 360.0) {
                const double middle = e.left + e.longitudeSpan / 2.0;
                worst = std::max(worst, std::fabs(std::remainder(a.longitude - middle, 360.0)) - e.longitudeSpan / 2.0);
            }
        }
    return worst;
}

TEST(SphereCamera, AFullSphereReachesBothPolesAndWraps) {
    Camera camera;
    camera.setViewport(800, 600);
    camera.setWall(sphereWall({360.0, 180.0, 0.0, 0.0}, 8192));
    camera.setPitch(-200.0f);
    EXPECT_EQ(camera.pose().pitch, -90.0f);
    camera.setPitch(95.0f);
    EXPECT_EQ(camera.pose().pitch, 90.0f);
    camera.setHeading(370.0f);
    EXPECT_FLOAT_EQ(camera.pose().heading, 10.0f);
    camera.setHeading(-30.0f);
    EXPECT_FLOAT_EQ(camera.pose().heading, 330.0f);
    // Zooming out stops at a vertical field of 120 degrees, wherever it looks.
    camera.setZoom(0.01f);
    EXPECT_NEAR(camera.verticalFov(), 120.0, 1e-3);
    EXPECT_NEAR(camera.pose().zoom, 50.0 / 120.0, 1e-5);
    EXPECT_EQ(camera.pose().pitch, 90.0f);
    // Zooming in stops where a picture pixel covers 16 window pixels:
    // 8192 pixels round the circle, 600 window rows.
    camera.setZoom(1.0e6f);
    const double pixel = 360.0 / 8192;
    EXPECT_NEAR(camera.verticalFov(), pixel * 600.0 / 16.0, 1e-3);
}

struct PartialCase {
    const char* label;
    SphereExtent extent;
    unsigned width, height;
};

const PartialCase kPartial[] = {
    {"band_360_by_90", {360.0, 90.0, 0.0, 45.0}, 800, 600},
    {"upper_half_wide_window", {360.0, 90.0, 0.0, 0.0}, 1920, 1080},
    {"crop_180_by_90", {180.0, 90.0, 45.0, 27.0}, 800, 600},
    {"crop_200_by_90_from_top_30_tall_window", {200.0, 90.0, 80.0, 30.0}, 600, 900},
    {"crop_with_the_zenith", {180.0, 100.0, 90.0, 0.0}, 800, 600},
    {"crop_across_longitude_zero", {120.0, 60.0, 300.0, 60.0}, 1000, 500},
};

TEST(SphereCamera, NothingOutsideAPartialSphereEverShows) {
    for (const PartialCase& c : kPartial) {
        SCOPED_TRACE(c.label);
        Camera camera;
        camera.setViewport(c.width, c.height);
        camera.setWall(sphereWall(c.extent, 4000));
        EXPECT_LE(overshoot(camera, c.extent), 0.02);
        // Turn, tilt and zoom out against every edge, and back.
        const float zooms[] = {0.01f, 0.7f, 3.0f};
        const float pitches[] = {-120.0f, -40.0f, 0.0f, 30.0f, 120.0f};
        const float headings[] = {-400.0f, 0.0f, 90.0f, 300.0f, 700.0f};
        for (const float zoom : zooms)
            for (const float pitch : pitches)
                for (const float heading : headings) {
                    camera.setZoom(zoom);
                    camera.setPitch(pitch);
                    camera.setHeading(heading);
                    ASSERT_LE(overshoot(camera, c.extent), 0.02)
                        << "asked zoom " << zoom << " pitch " << pitch << " heading " << heading << ", got "
                        << camera.pose().zoom << " " << camera.pose().pitch << " " << camera.pose().heading;
                }
        // Zoomed all the way out, the view reaches an edge of the picture:
        // a view any wider would not fit.
        camera.setZoom(0.01f);
        const double floorFov = camera.verticalFov();
        EXPECT_LE(floorFov, 120.0);
        if (floorFov < 119.9) {
            bool anyFits = false;
            for (int p = -90; p <= 90 && !anyFits; ++p) {
                Camera wider;
                wider.setViewport(c.width, c.height);
                // A camera without the picture's limits, placed by hand.
                wider.setPitch(static_cast<float>(p));
                wider.setHeading(static_cast<float>(c.extent.left + c.extent.longitudeSpan / 2));
                wider.setZoom(static_cast<float>(50.0 / (floorFov + 1.0)));
                anyFits = overshoot(wider, c.extent) <= 0.0;
            }
            EXPECT_FALSE(anyFits) << "a view 1 degree wider than the floor fits somewhere";
        }
    }
}

TEST(SphereCamera, ZoomingAboutAPointKeepsItsDirection) {
    Camera camera;
    camera.setViewport(800, 600);
    camera.setWall(sphereWall({360.0, 180.0, 0.0, 0.0}, 8192));
    const struct {
        float pitch;
        WindowPoint point;
        float factor;
    } cases[] = {
        {0.0f, {0.5, 0.5}, 1.1f}, {-60.0f, {-0.8, 0.3}, 1.1f}, {45.0f, {0.9, -0.9}, 1.0f / 1.1f},
        {-80.0f, {0.2, -0.4}, 1.1f},
    };
    for (const auto& c : cases) {
        camera.setZoom(1.0f);
        camera.setHeading(100.0f);
        camera.setPitch(c.pitch);
        const CameraPose before = camera.pose();
        const Angles under =
            through(before.heading, before.pitch, camera.verticalFov(), camera.aspect(), c.point.x, c.point.y);
        camera.zoomAbout(c.factor, c.point);
        const CameraPose after = camera.pose();
        EXPECT_NE(after.zoom, before.zoom);
        const Angles now = through(after.heading, after.pitch, camera.verticalFov(), camera.aspect(), c.point.x,
                                   c.point.y);
        // The same direction: compare as unit vectors.
        const auto unit = [](const Angles& a) {
            const double lon = a.longitude * kDegree, lat = a.latitude * kDegree;
            return std::vector<double>{std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
        };
        const std::vector<double> u = unit(under), v = unit(now);
        const double angle = std::acos(std::clamp(u[0] * v[0] + u[1] * v[1] + u[2] * v[2], -1.0, 1.0)) / kDegree;
        EXPECT_LT(angle, 0.01) << "pitch " << c.pitch;
    }
}

}  // namespace
