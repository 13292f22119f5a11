// Views from an eye behind the centre, without GL: the direction every window
// point shows, through the camera's rays and through its matrices, against
// the published projections worked out here on their own (the general
// Pannini projection of a cylinder, the general perspective projection of a
// sphere and the stereographic one); the eye's keys and names; zooming about
// a point.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/viewer/wide_view_model.h"
#include "viewer/camera.h"

namespace {

using wide_view_model::Direction;
using wide_view_model::generalPerspective;
using wide_view_model::kDegree;
using wide_view_model::kPi;
using wide_view_model::pannini;

CameraWall fullCylinder(double halfWallDegrees) {
    CameraWall wall;
    wall.shape.halfWallRadians = halfWallDegrees * kDegree;
    wall.shape.coverage = 360.0;
    wall.shape.pixelRadians = 2.0 * kPi / 20000.0;
    wall.radius = 1.0;
    wall.height = 2.0 * std::tan(halfWallDegrees * kDegree);
    return wall;
}

CameraWall fullSphere() {
    CameraWall wall;
    wall.sphere = true;
    wall.shape.coverage = 360.0;
    wall.shape.pixelRadians = 2.0 * kPi / 20000.0;
    wall.radius = 1.0;
    wall.height = 2.0;
    return wall;
}

// Where the camera's matrices put model point (x, y, z): the window point
// in -1..1.
std::array<double, 2> project(const CameraMatrices& m, double x, double y, double z) {
    double eyePoint[4], clip[4];
    for (int r = 0; r < 4; ++r)
        eyePoint[r] = m.modelView[r] * x + m.modelView[4 + r] * y + m.modelView[8 + r] * z + m.modelView[12 + r];
    for (int r = 0; r < 4; ++r)
        clip[r] = m.projection[r] * eyePoint[0] + m.projection[4 + r] * eyePoint[1] + m.projection[8 + r] * eyePoint[2] +
                  m.projection[12 + r] * eyePoint[3];
    return {clip[0] / clip[3], clip[1] / clip[3]};
}

double angleDifference(double a, double b) { return std::remainder(a - b, 360.0); }

struct MapCase {
    double eye;
    double zoom;
    double pitch;  // the sphere's only: the cylinder's formula is for the horizon
};

const MapCase kMapCases[] = {
    {0.0, 1.0, 0.0}, {0.5, 1.0, 0.0}, {1.0, 1.0, 0.0}, {0.5, 0.6, 0.0}, {1.0, 0.4, 0.0},
    {0.5, 0.8, 30.0}, {1.0, 0.3, 90.0}, {1.0, 1.5, -45.0}, {0.0, 0.5, 20.0},
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << "eye " << c.eye << " zoom " << c.zoom << " pitch " << c.pitch; }

class WideViewMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(WideViewMap, CylinderShowsThePanniniProjection) {
    const MapCase& c = GetParam();
    Camera camera;
    camera.setViewport(1600, 900);
    camera.setWall(fullCylinder(70.0));
    camera.setEyeDistance(c.eye);
    camera.setZoom(static_cast<float>(c.zoom));
    camera.setPitch(0.0f);
    camera.setHeading(100.0f);
    ASSERT_DOUBLE_EQ(camera.eyeDistance(), c.eye);
    const double heading = camera.pose().heading, fov = camera.verticalFov(), aspect = camera.aspect();
    const CameraMatrices matrices = camera.matrices();
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double x = -1.0 + i / 4.0, y = -1.0 + j / 4.0;
            SCOPED_TRACE(::testing::Message() << "eye " << c.eye << " field " << fov << " at " << x << "," << y);
            const Direction want = pannini(c.eye, fov, aspect, x, y);
            const ViewDirection got = directionThrough(heading, 0.0, camera.lens(), WindowPoint{x, y});
            EXPECT_NEAR(angleDifference(got.wallAngle, heading + want.longitude), 0.0, 1e-6);
            EXPECT_NEAR(got.elevation, want.latitude, 1e-6);
            // The matrices put the wall point of that direction there.
            const double w = (heading + want.longitude) * kDegree;
            const auto at = project(matrices, std::cos(w), std::tan(want.latitude * kDegree), std::sin(w));
            EXPECT_NEAR(at[0], x, 1e-6);
            EXPECT_NEAR(at[1], y, 1e-6);
        }
}

TEST_P(WideViewMap, SphereShowsTheGeneralPerspectiveProjection) {
    const MapCase& c = GetParam();
    Camera camera;
    camera.setViewport(1600, 900);
    camera.setWall(fullSphere());
    camera.setEyeDistance(c.eye);
    camera.setZoom(static_cast<float>(c.zoom));
    camera.setPitch(static_cast<float>(c.pitch));
    camera.setHeading(100.0f);
    ASSERT_FLOAT_EQ(camera.pose().pitch, static_cast<float>(c.pitch));
    const double heading = camera.pose().heading, fov = camera.verticalFov(), aspect = camera.aspect();
    const CameraMatrices matrices = camera.matrices();
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            const double x = -1.0 + i / 4.0, y = -1.0 + j / 4.0;
            SCOPED_TRACE(::testing::Message() << "eye " << c.eye << " field " << fov << " at " << x << "," << y);
            const Direction want = generalPerspective(c.eye, fov, aspect, c.pitch, x, y);
            const ViewDirection got = directionThrough(heading, c.pitch, camera.lens(), WindowPoint{x, y});
            // Longitude means nothing at a pole.
            if (std::fabs(want.latitude) < 89.9) {
                EXPECT_NEAR(angleDifference(got.wallAngle, heading + want.longitude), 0.0, 1e-5);
            }
            EXPECT_NEAR(got.elevation, want.latitude, 1e-6);
            const double lon = (heading + want.longitude) * kDegree, lat = want.latitude * kDegree;
            const auto at =
                project(matrices, std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon));
            EXPECT_NEAR(at[0], x, 1e-6);
            EXPECT_NEAR(at[1], y, 1e-6);
        }
}

INSTANTIATE_TEST_SUITE_P(Table, WideViewMap, ::testing::ValuesIn(kMapCases));

TEST(WideView, EyeKeysStepToggleAndName) {
    Camera camera;
    camera.setViewport(800, 600);
    camera.setWall(fullCylinder(50.0));
    EXPECT_EQ(camera.viewName(), "perspective");
    camera.toggleEyeDistance();
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 1.0);
    EXPECT_EQ(camera.viewName(), "Pannini 1.0");
    camera.stepEyeDistance(0.1);
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 1.0);
    for (int i = 0; i < 3; ++i) camera.stepEyeDistance(-0.1);
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 0.7);
    EXPECT_EQ(camera.viewName(), "Pannini 0.7");
    camera.toggleEyeDistance();
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 0.0);
    camera.toggleEyeDistance();
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 0.7);
    for (int i = 0; i < 9; ++i) camera.stepEyeDistance(-0.1);
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 0.0);
    camera.setEyeDistance(std::nan(""));
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 0.0);
    camera.setEyeDistance(3.0);
    EXPECT_DOUBLE_EQ(camera.eyeDistance(), 1.0);
    camera.setWall(fullSphere());
    EXPECT_EQ(camera.viewName(), "stereographic 1.0");
    camera.setEyeDistance(0.5);
    EXPECT_EQ(camera.viewName(), "stereographic 0.5");
}

// A wheel notch keeps the direction under the pointer there, in each view.
TEST(WideView, ZoomAboutAPointKeepsItsDirection) {
    for (const bool sphere : {false, true})
        for (const double eye : {0.5, 1.0})
            for (const double factor : {1.1, 1.0 / 1.1}) {
                SCOPED_TRACE(::testing::Message() << (sphere ? "sphere" : "cylinder") << " eye " << eye << " x"
                                                  << factor);
                Camera camera;
                camera.setViewport(1280, 720);
                camera.setWall(sphere ? fullSphere() : fullCylinder(70.0));
                camera.setEyeDistance(eye);
                camera.setZoom(0.8f);
                camera.setPitch(sphere ? 40.0f : 5.0f);
                camera.setHeading(30.0f);
                const CameraPose before = camera.pose();
                for (const WindowPoint point : {WindowPoint{0.7, -0.4}, WindowPoint{-0.9, 0.8}}) {
                    const ViewDirection under = directionThrough(camera.pose().heading, camera.pose().pitch,
                                                                 camera.lens(), point);
                    camera.zoomAbout(static_cast<float>(factor), point);
                    ASSERT_NE(camera.pose().zoom, before.zoom);
                    const ViewDirection now = directionThrough(camera.pose().heading, camera.pose().pitch,
                                                               camera.lens(), point);
                    EXPECT_NEAR(angleDifference(now.wallAngle, under.wallAngle), 0.0, 2e-3);
                    EXPECT_NEAR(now.elevation, under.elevation, 2e-3);
                }
            }
}

}  // namespace

namespace {

// A ray model of the cylinder seen from an eye d radii behind its axis on
// the horizon plane, pitched about the eye: the direction from the axis of
// the wall point that window point (x, y) shows. The eye's half field
// follows from the Pannini projection's centre column: the window's top edge
// sees the wall point tan(v / 2) high, 1 + d ahead of the eye.
Direction pitchedPannini(double d, double verticalFov, double aspect, double pitch, double x, double y) {
    const double t = std::tan(verticalFov * kDegree / 2.0) / (1.0 + d);
    const double p = pitch * kDegree;
    // The ray (x a t, y t, 1 ahead) with the pitch undone.
    const double across = x * aspect * t;
    const double up = y * t * std::cos(p) - std::sin(p);
    const double ahead = y * t * std::sin(p) + std::cos(p);
    // Walk from the eye (0, -d) in the horizontal plane until the ray's
    // horizontal distance from the axis is 1.
    const auto outside = [&](double s) { return std::hypot(s * across, -d + s * ahead) >= 1.0; };
    double lo = 0.0, hi = 1.0;
    while (!outside(hi)) hi *= 2.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) * 0.5;
        (outside(mid) ? hi : lo) = mid;
    }
    const double s = (lo + hi) * 0.5;
    return {std::atan2(s * across, -d + s * ahead) / kDegree, std::atan(s * up) / kDegree};
}

CameraWall partialCylinder(double coverage, double halfWallDegrees) {
    CameraWall wall = fullCylinder(halfWallDegrees);
    wall.shape.coverage = coverage;
    return wall;
}

CameraWall partialSphere(const SphereExtent& extent) {
    CameraWall wall = fullSphere();
    wall.extent = extent;
    wall.shape.coverage = extent.longitudeSpan;
    wall.shape.halfWallRadians = extent.latitudeSpan * kDegree / 2.0;
    return wall;
}

struct Reach {
    double west = 1e9, east = -1e9, south = 1e9, north = -1e9;
};

// What the window sees by the models (longitudes unwrapped about the
// heading), over its edges, corners and a grid inside.
Reach reachOf(const Camera& camera, bool sphere) {
    const CameraPose& pose = camera.pose();
    Reach r;
    for (int i = 0; i <= 24; ++i)
        for (int j = 0; j <= 24; ++j) {
            const double x = -1.0 + i / 12.0, y = -1.0 + j / 12.0;
            const Direction d =
                sphere ? generalPerspective(camera.eyeDistance(), camera.verticalFov(), camera.aspect(), pose.pitch, x, y)
                       : pitchedPannini(camera.eyeDistance(), camera.verticalFov(), camera.aspect(), pose.pitch, x, y);
            r.west = std::min(r.west, pose.heading + d.longitude);
            r.east = std::max(r.east, pose.heading + d.longitude);
            r.south = std::min(r.south, d.latitude);
            r.north = std::max(r.north, d.latitude);
        }
    return r;
}

TEST(WideView, PitchedCylinderModelIsThePanniniProjectionAtTheHorizon) {
    for (const double d : {0.0, 0.5, 1.0})
        for (const double x : {-1.0, -0.3, 0.6, 1.0})
            for (const double y : {-1.0, 0.2, 1.0}) {
                const Direction a = pannini(d, 70.0, 2.0, x, y), b = pitchedPannini(d, 70.0, 2.0, 0.0, x, y);
                EXPECT_NEAR(a.longitude, b.longitude, 1e-9);
                EXPECT_NEAR(a.latitude, b.latitude, 1e-9);
            }
}

struct LimitCase {
    const char* label;
    bool sphere;
    double coverage, halfWall;  // a cylinder's
    SphereExtent extent;        // a sphere's
};

const LimitCase kLimitCases[] = {
    {"cylinder_120", false, 120.0, 35.0, {}},
    {"cylinder_200_tall", false, 200.0, 55.0, {}},
    {"cylinder_full_low", false, 360.0, 20.0, {}},
    {"sphere_180_by_90", true, 0, 0, {180.0, 90.0, 45.0, 30.0}},
    {"sphere_band_360_by_90", true, 0, 0, {360.0, 90.0, 0.0, 45.0}},
    {"sphere_upper_cap", true, 0, 0, {180.0, 90.0, 135.0, 0.0}},
    {"sphere_lower_120_by_100", true, 0, 0, {120.0, 100.0, 300.0, 80.0}},
};

// Whatever is asked, no window point of a wide view looks outside a partial
// picture (by the models above, within 0.02 degree), and pushed against an
// edge the view's edge reaches the picture's.
TEST(WideView, LimitsKeepPartialPicturesFillingTheWindow) {
    const struct {
        const char* what;
        float turn, tilt, zoom;
    } pushes[] = {{"left", -600, 0, 1},        {"right", 600, 0, 1},
                  {"up", 0, -200, 1},          {"down", 0, 200, 1},
                  {"zoomed out", 0, 0, 0.01f}, {"zoomed out, up and left", -600, -200, 0.01f},
                  {"zoomed out, down and right", 600, 200, 0.01f}};
    const unsigned windows[][2] = {{1024, 768}, {1600, 600}, {600, 800}};
    for (const LimitCase& c : kLimitCases)
        for (const double eye : {0.5, 1.0})
            for (const auto& window : windows) {
                Camera camera;
                camera.setViewport(window[0], window[1]);
                camera.setWall(c.sphere ? partialSphere(c.extent) : partialCylinder(c.coverage, c.halfWall));
                camera.setEyeDistance(eye);
                const double west = c.sphere ? c.extent.left : 0.0;
                const double span = c.sphere ? c.extent.longitudeSpan : c.coverage;
                const double north = c.sphere ? 90.0 - c.extent.top : c.halfWall;
                const double south = c.sphere ? north - c.extent.latitudeSpan : -c.halfWall;
                for (const auto& push : pushes) {
                    SCOPED_TRACE(::testing::Message() << c.label << " eye " << eye << " in " << window[0] << "x"
                                                      << window[1] << " " << push.what);
                    camera.zoomBy(push.zoom);
                    // In steps below half a turn, as a held key turns: a
                    // sphere takes one large turn as the same turn less
                    // whole circles.
                    for (int i = 0; i < 10; ++i) {
                        camera.turn(push.turn / 10.0f);
                        camera.tilt(push.tilt / 10.0f);
                    }
                    const Reach r = reachOf(camera, c.sphere);
                    EXPECT_LE(r.north, north + 0.02) << "pitch " << camera.pose().pitch;
                    EXPECT_GE(r.south, south - 0.02) << "pitch " << camera.pose().pitch;
                    if (span < 360.0) {
                        // The picture's middle, brought near the view's.
                        const double middle = west + span / 2.0;
                        const double shift = 360.0 * std::round((r.west + r.east) / 2.0 / 360.0 - middle / 360.0);
                        EXPECT_GE(r.west - shift, west - 0.02) << "heading " << camera.pose().heading;
                        EXPECT_LE(r.east - shift, west + span + 0.02) << "heading " << camera.pose().heading;
                        if (push.turn < 0 && push.zoom == 1) {
                            EXPECT_NEAR(r.west - shift, west, 0.1) << "not at the edge";
                        }
                        if (push.turn > 0 && push.zoom == 1) {
                            EXPECT_NEAR(r.east - shift, west + span, 0.1) << "not at the edge";
                        }
                    }
                    // Tilted against the top or bottom, that edge is reached,
                    // or the view's corners have reached a partial picture's
                    // two ends.
                    const bool fillsWidth = span < 360.0 && r.east - r.west > span - 0.1;
                    if (push.tilt < 0 && push.zoom == 1 && north < 90.0 && !fillsWidth) {
                        EXPECT_NEAR(r.north, north, 0.1);
                    }
                    if (push.tilt > 0 && push.zoom == 1 && south > -90.0 && !fillsWidth) {
                        EXPECT_NEAR(r.south, south, 0.1);
                    }
                }
            }
}

// The widest views: 150 degrees across a Pannini view of a tall enough
// cylinder, and 300 degrees of the sphere across the little planet's
// diagonal, from the centre.
TEST(WideView, WidestViewsReachTheirFields) {
    for (const unsigned width : {1920u, 1024u}) {
        Camera cylinder;
        cylinder.setViewport(width, 1080 * width / 1920);
        cylinder.setWall(fullCylinder(75.0));
        cylinder.setEyeDistance(1.0);
        cylinder.setZoom(0.01f);
        const Direction edge = pannini(1.0, cylinder.verticalFov(), cylinder.aspect(), 1.0, 0.0);
        EXPECT_NEAR(2.0 * edge.longitude, 150.0, 0.05);

        Camera sphere;
        sphere.setViewport(width, 1080 * width / 1920);
        sphere.setWall(fullSphere());
        sphere.setEyeDistance(1.0);
        sphere.setZoom(0.01f);
        sphere.setPitch(90.0f);
        EXPECT_FLOAT_EQ(sphere.pose().pitch, 90.0f) << "the little planet looks at the nadir";
        const Direction corner = generalPerspective(1.0, sphere.verticalFov(), sphere.aspect(), 0.0, 1.0, 1.0);
        const double fromAxis = std::acos(std::cos(corner.latitude * kDegree) * std::cos(corner.longitude * kDegree));
        EXPECT_NEAR(2.0 * fromAxis / kDegree, 300.0, 0.05);
        // The perspective view keeps its own widest field.
        sphere.setEyeDistance(0.0);
        EXPECT_FLOAT_EQ(sphere.verticalFov(), 120.0f);
    }
}

}  // namespace
