// Rays through window points: the direction a camera sees there, checked
// against the matrices OpenGL is given, and the pose that brings a direction
// back under a window point.
#include "viewer/view_rays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/viewer/viewer_test_support.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

struct Camera {
    double heading, pitch, verticalFov;
    int width, height;
};

const Camera kCameras[] = {
    {33.33, 0.0, 50.0, 512, 384}, {200.0, 6.0, 50.0, 512, 384},   {10.0, -20.0, 12.5, 512, 384},
    {300.0, 25.0, 8.0, 1280, 1024}, {90.0, -3.0, 62.0, 384, 512}, {45.0, 40.0, 70.0, 1000, 200},
};

const int kPixels[][2] = {{0, 0}, {511, 383}, {256, 192}, {37, 300}, {400, 12}, {150, 150}};

double wrapped(double degrees) { return degrees - 360.0 * std::floor(degrees / 360.0); }

TEST(ViewRays, DirectionIsWhatTheMatricesShow) {
    // A picture on the full circle, W x H, and the wall point the matrix
    // model puts under the pixel.
    const int pictureWidth = 3600, pictureHeight = 600;
    const double radius = static_cast<double>(pictureWidth) / pictureHeight / (2.0 * kPiD);
    for (const Camera& c : kCameras) {
        for (const auto& pixel : kPixels) {
            const int px = pixel[0] * c.width / 512, py = pixel[1] * c.height / 384;
            SCOPED_TRACE(::testing::Message() << c.heading << "/" << c.pitch << " at " << px << "," << py);
            const WallPoint seen = wallPointSeen(c.heading, c.pitch, c.verticalFov, c.width, c.height, px, py,
                                                 pictureWidth, pictureHeight);
            // GLUT counts rows from the top, the matrix model from the bottom.
            const WindowPoint point = windowPointAt(px, c.height - 1 - py, c.width, c.height);
            const ViewDirection d =
                directionThrough(c.heading, c.pitch, c.verticalFov, static_cast<double>(c.width) / c.height, point);
            double du = wrapped(d.wallAngle) - seen.u / pictureWidth * 360.0;
            du -= 360.0 * std::round(du / 360.0);
            EXPECT_NEAR(du, 0.0, 1e-6);
            const double height = (seen.v / pictureHeight - 0.5);
            EXPECT_NEAR(d.elevation, std::atan2(height, radius) * 180.0 / kPiD, 1e-6);
        }
    }
}

TEST(ViewRays, PoseBringsTheDirectionBackUnderThePoint) {
    for (const Camera& c : kCameras) {
        const double aspect = static_cast<double>(c.width) / c.height;
        for (const auto& pixel : kPixels) {
            const WindowPoint point = windowPointAt(pixel[0] * c.width / 512, pixel[1] * c.height / 384, c.width,
                                                    c.height);
            SCOPED_TRACE(::testing::Message() << c.heading << "/" << c.pitch << " at " << point.x << "," << point.y);
            const ViewDirection d = directionThrough(c.heading, c.pitch, c.verticalFov, aspect, point);
            const Pose same = poseShowing(d, c.verticalFov, aspect, point);
            EXPECT_NEAR(same.heading, c.heading, 1e-6);
            EXPECT_NEAR(same.pitch, c.pitch, 1e-6);
            // Zoomed in by a tenth, the same point still looks that way.
            const double narrower = c.verticalFov / 1.1;
            const Pose zoomed = poseShowing(d, narrower, aspect, point);
            const ViewDirection again = directionThrough(zoomed.heading, zoomed.pitch, narrower, aspect, point);
            EXPECT_NEAR(again.wallAngle, d.wallAngle, 1e-6);
            EXPECT_NEAR(again.elevation, d.elevation, 1e-6);
        }
    }
}

TEST(ViewRays, WindowPointsAreThePixelCentres) {
    const WindowPoint corner = windowPointAt(0, 0, 512, 384);
    EXPECT_DOUBLE_EQ(corner.x, -1.0 + 1.0 / 512);
    EXPECT_DOUBLE_EQ(corner.y, 1.0 - 1.0 / 384);
    const WindowPoint last = windowPointAt(511, 383, 512, 384);
    EXPECT_DOUBLE_EQ(last.x, 1.0 - 1.0 / 512);
    EXPECT_DOUBLE_EQ(last.y, -1.0 + 1.0 / 384);
}

}  // namespace
