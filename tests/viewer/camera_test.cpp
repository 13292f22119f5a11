// The camera as numbers, without GL: whatever is asked of it, its pose stays
// within the wall; its matrices show the wall point each window pixel looks
// at; the wall angles it asks to draw reach every corner of the window; the
// zoom stops where one picture pixel covers 16 window pixels. Every
// expectation comes from the ray model written here, not from the camera.
#include "viewer/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The pose can only be read from outside; changing it takes the operations
// that keep it within the limits.
static_assert(std::is_same_v<decltype(std::declval<Camera&>().pose()), const CameraPose&>);
static_assert(!std::is_assignable_v<decltype(std::declval<Camera&>().pose()), CameraPose>);

double radians(double degrees) { return degrees * kPiD / 180.0; }
double degrees(double radians) { return radians * 180.0 / kPiD; }

// A picture of width x height pixels on a wall of height 1 that covers
// `coverage` degrees.
struct Picture {
    int width;
    int height;
    double coverage;

    double arc() const { return radians(coverage); }
    double radius() const { return static_cast<double>(width) / height / arc(); }
    double halfWallDegrees() const { return degrees(std::atan(0.5 / radius())); }
    // One picture pixel, seen straight on from the axis.
    double pixelDegrees() const { return coverage / width; }
    bool goesRound() const { return coverage >= 360.0; }

    CameraWall wall() const {
        CameraWall wall;
        wall.shape.halfWallRadians = radians(halfWallDegrees());
        wall.shape.coverage = coverage;
        wall.shape.pixelRadians = arc() / width;
        wall.radius = radius();
        wall.height = 1.0;
        return wall;
    }
};

struct Window {
    unsigned width;
    unsigned height;
    double aspect() const { return static_cast<double>(width) / height; }
};

struct Vec3 {
    double x, y, z;
};

// The model-space direction through window point (xn, yn) (-1..1, up and to
// the right) of a camera at heading h and pitch p (degrees) with vertical
// field v: the eye's ray (xn a t, yn t, -1) turned back by the pitch about x,
// then by h + 90 about y.
Vec3 rayThrough(double h, double p, double v, double aspect, double xn, double yn) {
    const double t = std::tan(radians(v) / 2.0);
    const Vec3 eye{xn * aspect * t, yn * t, -1.0};
    const double cp = std::cos(radians(p)), sp = std::sin(radians(p));
    const Vec3 unpitched{eye.x, cp * eye.y + sp * eye.z, -sp * eye.y + cp * eye.z};
    const double ct = std::cos(radians(h + 90.0)), st = std::sin(radians(h + 90.0));
    return Vec3{ct * unpitched.x - st * unpitched.z, unpitched.y, st * unpitched.x + ct * unpitched.z};
}

// Where a direction meets the wall: its angle about the axis in degrees
// (0..360) and its height.
struct WallHit {
    double angle;
    double y;
    double distance;  // from the eye
};

WallHit hitWall(const Vec3& d, double radius) {
    const double across = std::hypot(d.x, d.z);
    double angle = degrees(std::atan2(d.z, d.x));
    if (angle < 0.0) angle += 360.0;
    const double scale = radius / across;
    return WallHit{angle, d.y * scale, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * scale};
}

// Points along the window's four edges, corners included.
std::vector<std::pair<double, double>> edgePoints() {
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= 16; ++i) {
        const double s = -1.0 + i / 8.0;
        points.push_back({s, -1.0});
        points.push_back({s, 1.0});
        points.push_back({-1.0, s});
        points.push_back({1.0, s});
    }
    return points;
}

// The signed angle from `from` to `to` in degrees, in -180..180.
double angleFrom(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

const Picture kPictures[] = {
    {1801, 345, 360.0},  // the built-in panorama
    {1500, 1500, 360.0}, // tall: the wall reaches far up and down
    {8000, 1600, 360.0},
    {512, 128, 90.0},    // partial
    {3000, 1000, 200.0}, // partial, wider than half a turn
    {600, 900, 120.0},   // partial and tall
};
const Window kWindows[] = {{512, 384}, {1920, 1080}, {300, 1000}, {1024, 100}};

// Every window edge point of the camera's pose meets the wall within its
// height, and on a partial wall between its ends.
::testing::AssertionResult viewStaysOnTheWall(const Camera& camera, const Picture& picture, const Window& window) {
    const CameraPose& pose = camera.pose();
    const double v = camera.verticalFov();
    if (!(pose.zoom > 0.0f) || !std::isfinite(pose.zoom) || !(v > 0.0) || !std::isfinite(pose.heading) ||
        !std::isfinite(pose.pitch))
        return ::testing::AssertionFailure() << "pose " << pose.heading << " " << pose.pitch << " " << pose.zoom;
    if (picture.goesRound() && !(pose.heading >= 0.0f && pose.heading < 360.0f))
        return ::testing::AssertionFailure() << "heading " << pose.heading << " not within one turn";
    for (const auto& [xn, yn] : edgePoints()) {
        const WallHit hit = hitWall(rayThrough(pose.heading, pose.pitch, v, window.aspect(), xn, yn), picture.radius());
        if (std::fabs(hit.y) > 0.5 + 1e-4)
            return ::testing::AssertionFailure() << "window point " << xn << "," << yn << " sees height " << hit.y
                                                 << " at pose " << pose.heading << " " << pose.pitch << " " << v;
        if (!picture.goesRound()) {
            // Angles past the picture's right end count from the gap's middle.
            double angle = hit.angle;
            if (angle > picture.coverage + (360.0 - picture.coverage) / 2.0) angle -= 360.0;
            if (angle < -1e-3 || angle > picture.coverage + 1e-3)
                return ::testing::AssertionFailure() << "window point " << xn << "," << yn << " sees angle " << angle
                                                     << " at pose " << pose.heading << " " << pose.pitch << " " << v;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(CameraTest, WhateverIsAskedThePoseStaysOnTheWall) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const float wild[] = {0.0f, 1.0f, -1.0f, 7.5f, -33.0f, 95.0f, -400.0f, 1.0e30f, -1.0e30f, nan, infinity, -infinity,
                          1.0e-30f, 0.5f, 2.0f, 1000.0f};
    for (const Picture& picture : kPictures) {
        for (const Window& window : kWindows) {
            SCOPED_TRACE(::testing::Message() << picture.width << "x" << picture.height << " over "
                                              << picture.coverage << " in " << window.width << "x" << window.height);
            Camera camera;
            camera.setViewport(window.width, window.height);
            camera.setWall(picture.wall());
            ASSERT_TRUE(viewStaysOnTheWall(camera, picture, window));
            int step = 0;
            for (const float a : wild) {
                for (const float b : wild) {
                    switch (step++ % 8) {
                        case 0: camera.setHeading(a); break;
                        case 1: camera.turn(a); break;
                        case 2: camera.setPitch(a); break;
                        case 3: camera.tilt(a); break;
                        case 4: camera.setZoom(a); break;
                        case 5: camera.zoomBy(a); break;
                        case 6: camera.zoomAbout(b, WindowPoint{std::fmod(a, 1.0f), std::fmod(b, 1.0f)}); break;
                        default: camera.zoomAbout(std::fabs(a) + 1.0f, WindowPoint{-1.0, 1.0}); break;
                    }
                    ASSERT_TRUE(viewStaysOnTheWall(camera, picture, window)) << "step " << step << ": " << a << ", "
                                                                             << b;
                }
            }
        }
    }
}

// The matrices take each wall point the window looks at to that window
// point, between the near and the far plane.
TEST(CameraTest, MatricesShowTheWallPointEachWindowPointLooksAt) {
    struct PoseCase {
        float heading;
        float pitch;
        float zoom;
    };
    const PoseCase poses[] = {{0.0f, 0.0f, 1.0f}, {123.5f, 4.0f, 1.0f}, {300.0f, -10.0f, 2.5f}, {45.0f, 30.0f, 0.6f},
                              {359.0f, -40.0f, 8.0f}};
    for (const Picture& picture : kPictures) {
        for (const Window& window : kWindows) {
            for (const PoseCase& asked : poses) {
                Camera camera;
                camera.setViewport(window.width, window.height);
                camera.setWall(picture.wall());
                camera.setZoom(asked.zoom);
                camera.setPitch(asked.pitch);
                camera.setHeading(asked.heading);
                const CameraPose& pose = camera.pose();
                SCOPED_TRACE(::testing::Message() << picture.width << "x" << picture.height << " in " << window.width
                                                  << "x" << window.height << " at " << pose.heading << " "
                                                  << pose.pitch << " " << camera.verticalFov());
                const CameraMatrices m = camera.matrices();
                for (const auto& [xn, yn] : edgePoints()) {
                    for (const double inside : {1.0, 0.5, 0.0}) {
                        const Vec3 d = rayThrough(pose.heading, pose.pitch, camera.verticalFov(), window.aspect(),
                                                  xn * inside, yn * inside);
                        const WallHit hit = hitWall(d, picture.radius());
                        const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                        const double point[4] = {d.x / length * hit.distance, d.y / length * hit.distance,
                                                 d.z / length * hit.distance, 1.0};
                        double eye[4] = {}, clip[4] = {};
                        for (int row = 0; row < 4; ++row)
                            for (int k = 0; k < 4; ++k) eye[row] += m.modelView[k * 4 + row] * point[k];
                        for (int row = 0; row < 4; ++row)
                            for (int k = 0; k < 4; ++k) clip[row] += m.projection[k * 4 + row] * eye[k];
                        ASSERT_GT(clip[3], 0.0);
                        EXPECT_NEAR(clip[0] / clip[3], xn * inside, 1e-4);
                        EXPECT_NEAR(clip[1] / clip[3], yn * inside, 1e-4);
                        EXPECT_GT(clip[2] / clip[3], -1.0) << "in front of the near plane";
                        EXPECT_LT(clip[2] / clip[3], 1.0) << "beyond the far plane";
                    }
                }
            }
        }
    }
}

TEST(CameraTest, WithoutAWallTheFallbackProjection) {
    Camera camera;
    camera.setViewport(400, 200);
    camera.setZoom(3.0f);
    camera.setHeading(-90.0f);
    EXPECT_FLOAT_EQ(camera.pose().heading, 270.0f);
    const CameraMatrices m = camera.matrices();
    const double f = 1.0 / std::tan(radians(25.0));
    const double expected[16] = {f / 2.0, 0, 0, 0, 0, f, 0, 0, 0, 0, -1.1 / 0.9, -1, 0, 0, -0.2 / 0.9, 0};
    for (int i = 0; i < 16; ++i) {
        // The near plane is the single-precision 0.1.
        EXPECT_NEAR(m.projection[i], expected[i], 1e-6) << i;
        EXPECT_DOUBLE_EQ(m.modelView[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    }
    // A zoom that is not positive has no meaning without a wall either.
    for (const float zoom : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
        camera.setZoom(zoom);
        EXPECT_FLOAT_EQ(camera.pose().zoom, 3.0f);
    }
}

// The columns a frame draws are those of camera.anglesSeen(): every window
// edge point of a pitched view must lie within them, on both sides of the
// heading, also where the range begins at the picture's seam.
TEST(CameraTest, AnglesSeenReachEveryCornerOfAPitchedView) {
    for (const Picture& picture : kPictures) {
        for (const Window& window : kWindows) {
            for (const float pitch : {0.0f, 15.0f, -30.0f, 90.0f, -90.0f}) {
                Camera camera;
                camera.setViewport(window.width, window.height);
                camera.setWall(picture.wall());
                // The start view's heading, then tilted as far as asked.
                camera.setHeading(camera.horizontalFov() * 0.5f);
                camera.setPitch(pitch);
                const CameraPose& pose = camera.pose();
                SCOPED_TRACE(::testing::Message() << picture.width << "x" << picture.height << " in " << window.width
                                                  << "x" << window.height << " at " << pose.heading << " "
                                                  << pose.pitch);
                const WallAngles angles = camera.anglesSeen();
                const double start = degrees(angles.start) - pose.heading;
                const double stop = degrees(angles.stop) - pose.heading;
                for (const auto& [xn, yn] : edgePoints()) {
                    const WallHit hit = hitWall(
                        rayThrough(pose.heading, pose.pitch, camera.verticalFov(), window.aspect(), xn, yn),
                        picture.radius());
                    const double offset = angleFrom(pose.heading, hit.angle);
                    EXPECT_GE(offset, start - 1e-3) << "window point " << xn << "," << yn;
                    EXPECT_LE(offset, stop + 1e-3) << "window point " << xn << "," << yn;
                }
            }
        }
    }
}

// However often the wheel turns inward, the view stops where one picture
// pixel covers 16 window pixels at the view's centre (fewer where the pose's
// single precision would not steer finer, never past the start view's zoom),
// and the arrows and the wheel outward still move it.
TEST(CameraTest, ZoomingInStopsWhereAPicturePixelCovers16WindowPixels) {
    struct CeilingCase {
        Picture picture;
        Window window;
        // Window pixels one picture pixel covers at the ceiling; 0 where the
        // start view's zoom is the ceiling.
        double windowPixelsPerPicturePixel;
    };
    // A window pixel never covers less than 4 steps of a single-precision
    // heading near 360 degrees (2^-15 degrees each).
    const double smallestWindowPixel = 4.0 / 32768.0;
    const CeilingCase cases[] = {
        {{1801, 345, 360.0}, {512, 384}, 16.0},
        {{1801, 345, 360.0}, {1920, 1080}, 16.0},
        {{1500, 1500, 360.0}, {800, 600}, 16.0},
        {{8000, 1600, 360.0}, {300, 1000}, 16.0},
        {{512, 128, 90.0}, {512, 384}, 16.0},
        {{200000, 4000, 360.0}, {512, 384}, 360.0 / 200000.0 / smallestWindowPixel},
        {{1000000, 2000, 360.0}, {1920, 1080}, 360.0 / 1000000.0 / smallestWindowPixel},
        {{40, 8, 360.0}, {512, 384}, 0.0},
    };
    for (const CeilingCase& c : cases) {
        for (const bool aboutTheCorner : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.picture.width << "x" << c.picture.height << " in "
                                              << c.window.width << "x" << c.window.height
                                              << (aboutTheCorner ? " about the corner" : " about the centre"));
            Camera camera;
            camera.setViewport(c.window.width, c.window.height);
            camera.setWall(c.picture.wall());
            camera.setHeading(static_cast<float>(c.picture.coverage / 2.0));
            for (int notch = 0; notch < 400; ++notch) {
                if (aboutTheCorner)
                    camera.zoomAbout(1.1f, WindowPoint{0.9, -0.9});
                else
                    camera.zoomBy(1.1f);
            }
            camera.setPitch(0.0f);
            const double v = camera.verticalFov();
            ASSERT_GT(v, 0.0);
            ASSERT_TRUE(std::isfinite(camera.pose().zoom));
            // Sixteen window rows about the centre, seen from the axis.
            const double rows16 = 2.0 * degrees(std::atan(std::tan(radians(v) / 2.0) * 16.0 / c.window.height));
            const double windowPixel = rows16 / 16.0;
            if (c.windowPixelsPerPicturePixel > 0.0) {
                EXPECT_NEAR(c.picture.pixelDegrees() / windowPixel, c.windowPixelsPerPicturePixel,
                            c.windowPixelsPerPicturePixel * 0.005);
            } else {
                EXPECT_FLOAT_EQ(camera.pose().zoom, 1.0f);
            }
            EXPECT_GE(windowPixel, smallestWindowPixel * 0.999);

            // An arrow still turns and tilts by a degree over the zoom.
            const CameraPose before = camera.pose();
            const float step = 1.0f / before.zoom;
            camera.turn(step);
            EXPECT_NEAR(angleFrom(before.heading, camera.pose().heading), step, step * 0.01);
            camera.tilt(step);
            EXPECT_NEAR(camera.pose().pitch - before.pitch, step, step * 0.01);
            // And the wheel outward zooms out again.
            camera.zoomAbout(0.9f, WindowPoint{0.0, 0.0});
            if (c.windowPixelsPerPicturePixel > 0.0) {
                EXPECT_NEAR(camera.pose().zoom, before.zoom * 0.9f, before.zoom * 1e-5);
            }
        }
    }
}

}  // namespace
