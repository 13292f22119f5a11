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
