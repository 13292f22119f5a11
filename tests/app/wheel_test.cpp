// The mouse wheel on the real camera with the built-in panorama: a notch is
// a zoom key's step about the pointer, whichever way freeglut reports it,
// once per notch, with the zoom keys' trail, and nothing at the floor.
#include <GL/glu.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/glut.h>

#include <array>
#include <cmath>

#include "app/commands.h"
#include "app/view_state.h"
#include "tests/app/shell_fixture.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

class WheelTest : public ShellTest {};

// The unit direction, in model space, of the ray through the centre of GLUT
// pixel (x, y), taken back through the matrices the camera left in GL.
std::array<double, 3> rayThrough(int x, int y) {
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx = 0, wy = 0, wz = 0;
    gluUnProject(x + 0.5, viewport[3] - (y + 0.5), 0.5, model, projection, viewport, &wx, &wy, &wz);
    const double length = std::sqrt(wx * wx + wy * wy + wz * wz);
    return {wx / length, wy / length, wz / length};
}

// The angle between two unit directions, in degrees.
double angleBetween(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::min(1.0, dot)) * 180.0 / kPiD;
}

// One window pixel, in degrees, at the camera's vertical field.
double pixelAngle() { return viewer->verticalFov() / 384.0; }

TEST_F(WheelTest, ANotchIsAZoomStepAboutThePointerEitherWayItIsReported) {
    struct NotchCase {
        const char* label;
        void (*notch)(int x, int y);
        float factor;
    };
    const NotchCase cases[] = {
        {"button_3", [](int x, int y) { onMouse(3, GLUT_DOWN, x, y); }, 1.1f},
        {"button_4", [](int x, int y) { onMouse(4, GLUT_DOWN, x, y); }, 0.9f},
        {"wheel_away", [](int x, int y) { onMouseWheel(0, 1, x, y); }, 1.1f},
        {"wheel_toward", [](int x, int y) { onMouseWheel(0, -1, x, y); }, 0.9f},
    };
    const int pointers[][2] = {{400, 100}, {30, 350}, {256, 192}};
    for (const NotchCase& c : cases) {
        for (const auto& pointer : pointers) {
            SCOPED_TRACE(::testing::Message() << c.label << " at " << pointer[0] << "," << pointer[1]);
            resetShellState();
            viewer->zoomBy(2.0f);
            viewer->turn(100.0f);
            const float zoom = viewer->zoom();
            const auto before = rayThrough(pointer[0], pointer[1]);
            EXPECT_EQ(redisplaysAfter([&] { c.notch(pointer[0], pointer[1]); }), 1);
            EXPECT_NEAR(viewer->zoom(), zoom * c.factor, 1e-5);
            EXPECT_LT(angleBetween(rayThrough(pointer[0], pointer[1]), before), pixelAngle());
            EXPECT_FLOAT_EQ(viewer->alpha(), 1.0f) << "a trail without motion blur";
        }
    }
}

TEST_F(WheelTest, ReleasesOfTheWheelButtonsDoNothing) {
    resetShellState();
    const float heading = viewer->heading(), pitch = viewer->pitch(), zoom = viewer->zoom();
    for (const int button : {3, 4}) {
        EXPECT_EQ(redisplaysAfter([&] { onMouse(button, GLUT_UP, 300, 100); }), 0);
        EXPECT_EQ(viewer->heading(), heading);
        EXPECT_EQ(viewer->pitch(), pitch);
        EXPECT_EQ(viewer->zoom(), zoom);
    }
    // Nor does a wheel event that names no direction.
    onMouseWheel(0, 0, 300, 100);
    EXPECT_EQ(viewer->zoom(), zoom);
    // The wheel is no held button: a drag afterwards turns nothing.
    EXPECT_FALSE(leftButton || middleButton);
}

TEST_F(WheelTest, WithMotionBlurANotchLeavesTheZoomKeysTrail) {
    resetShellState();
    motionBlur = 1;
    onMouseWheel(0, 1, 100, 100);
    EXPECT_FLOAT_EQ(viewer->alpha(), 0.1f);
    motionBlur = 0;
}

TEST_F(WheelTest, AtTheFloorTurningOutwardChangesNothing) {
    resetShellState();
    for (int i = 0; i < 30; ++i) onMouseWheel(0, -1, 450, 60);
    const float heading = viewer->heading(), pitch = viewer->pitch(), zoom = viewer->zoom();
    EXPECT_NEAR(zoom, 0.8054f, 1e-4);
    onMouseWheel(0, -1, 450, 60);
    onMouse(4, GLUT_DOWN, 20, 300);
    EXPECT_EQ(viewer->heading(), heading);
    EXPECT_EQ(viewer->pitch(), pitch);
    EXPECT_EQ(viewer->zoom(), zoom);
}

}  // namespace
