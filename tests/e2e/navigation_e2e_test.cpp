// Turning, tilting and zooming the real program with keys and mouse, each
// checked against the built-in picture through the camera model: the view
// moves the right way and by the right amount.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <string>

#include "tests/e2e/panorama_view.h"
#include "tests/e2e/session.h"

namespace {

// Half the horizontal field of view at zoom z in a 512 x 384 window: the
// heading a reset gives when it starts from zoom z.
double resetHeading(double zoom) { return 50.0 / zoom * 4.0 / 3.0 / 2.0; }

class NavigationTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture_ = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
        ASSERT_TRUE(picture_);
        session_ = std::make_unique<Session>(800, 600, 24, std::vector<std::string>{});
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        view_ = session_->waitForPanorama();
        ASSERT_TRUE(view_) << "the panorama did not appear";
        ASSERT_TRUE(showsView(*picture_, *view_, Camera{resetHeading(1.0), 0.0, 50.0}));
    }
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
    }

    // After an input: the view drawn once the program has handled it,
    // checked against `expected`.
    ::testing::AssertionResult nowShows(const Camera& expected) {
        auto next = session_->waitForView();
        if (!next) return ::testing::AssertionFailure() << "no view at rest after the input";
        view_ = std::move(next);
        return showsView(*picture_, *view_, expected);
    }

    // A drag with `button` from `from` to `to` (window pixels) in `steps`
    // motion events.
    void drag(int button, int fromX, int fromY, int toX, int toY, int steps) {
        const Window w = session_->window();
        movePointer(session_->x(), w, fromX, fromY);
        session_->pressButton(button, true);
        for (int i = 1; i <= steps; ++i)
            movePointer(session_->x(), w, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        session_->pressButton(button, false);
    }

    std::optional<PanoramaPicture> picture_;
    std::unique_ptr<Session> session_;
    std::optional<WindowImage> view_;
};

TEST_F(NavigationTest, ArrowAndZoomKeysStepTheViewAndSpaceResetsIt) {
    const double h = resetHeading(1.0);
    // The picture moves in the arrow's direction: left turns the view right.
    session_->press(XK_Left, 5);
    EXPECT_TRUE(nowShows(Camera{h + 5.0, 0.0, 50.0}));
    // Up moves the picture up: the view tilts down.
    session_->press(XK_Up, 3);
    EXPECT_TRUE(nowShows(Camera{h + 5.0, 3.0, 50.0}));
    session_->press(XK_Right, 2);
    session_->press(XK_Down);
    EXPECT_TRUE(nowShows(Camera{h + 3.0, 2.0, 50.0}));
    session_->press(XK_space);
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0}));

    session_->press(XK_plus);
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0 / 1.1}));
    // '+' then '-' leaves 0.99 of the zoom.
    session_->press(XK_minus);
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0 / 0.99}));
    // The reset takes its heading from the zoom it starts from.
    session_->press(XK_space);
    EXPECT_TRUE(nowShows(Camera{resetHeading(0.99), 0.0, 50.0}));

    // At zoom 1.1^3 an arrow turns by 1/1.331 degrees.
    session_->press(XK_plus, 3);
    EXPECT_TRUE(nowShows(Camera{resetHeading(0.99), 0.0, 50.0 / 1.331}));
    session_->press(XK_Left, 4);
    EXPECT_TRUE(nowShows(Camera{resetHeading(0.99) + 4.0 / 1.331, 0.0, 50.0 / 1.331}));
}

TEST_F(NavigationTest, LeftDragMovesThePictureWithThePointer) {
    const double h = resetHeading(1.0);
    // A quarter of the width to the left: the view turns right by 25 degrees.
    drag(1, 300, 200, 172, 200, 8);
    EXPECT_TRUE(nowShows(Camera{h + 25.0, 0.0, 50.0}));
    // Up by 16 of 384 pixels: the picture follows upwards, the view tilts
    // down by 100 * 16 / 384 degrees.
    drag(1, 172, 200, 172, 184, 4);
    EXPECT_TRUE(nowShows(Camera{h + 25.0, 100.0 * 16.0 / 384.0, 50.0}));
    // And back.
    drag(1, 100, 184, 228, 200, 5);
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0}));
}

TEST_F(NavigationTest, MiddleDragZoomsAndAJumpUpwardsKeepsTheZoomPositive) {
    const double h = resetHeading(1.0);
    // One motion event down by 38 of 384 pixels: zoom times 1 + 5 * 38/384.
    drag(2, 256, 100, 256, 138, 1);
    const double zoom = 1.0 + 5.0 * 38.0 / 384.0;
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0 / zoom}));
    // One event up by more than a fifth of the height would make the factor
    // negative; the zoom stays positive and stops at the wall's full height.
    drag(2, 256, 200, 256, 100, 1);
    const double floorZoom = 50.0 / picture_->wallAngle();
    EXPECT_TRUE(nowShows(Camera{h, 0.0, picture_->wallAngle()}));
    // Still a working camera: zoom in from there.
    session_->press(XK_plus);
    EXPECT_TRUE(nowShows(Camera{h, 0.0, 50.0 / (floorZoom * 1.1)}));
}

// The wheel turned away from the user notch after notch zooms in only until
// one pixel of the picture covers 16 window pixels in the middle of the
// view; there the window still shows the picture, and the arrows move it.
TEST_F(NavigationTest, ManyWheelNotchesStopWhereAPicturePixelCovers16WindowPixels) {
    constexpr double kPiD = 3.14159265358979323846;
    constexpr int kNotches = 300;
    ASSERT_TRUE(movePointer(session_->x(), session_->window(), 256, 192));
    ASSERT_TRUE(runXdotool(session_->display(), {"click", "--repeat", std::to_string(kNotches), "--delay", "2", "4"}));
    session_->countInputs(kNotches);
    view_ = session_->waitForView();
    ASSERT_TRUE(view_) << "no view at rest after the wheel";
    const auto zoomed = session_->frameState();
    ASSERT_TRUE(zoomed);
    // A window row in the middle of a view v high covers 2 tan(v/2) / 384
    // radians; a picture pixel 2π / 1801.
    const double pixel = 2.0 * kPiD / picture_->width();
    const double narrowest = 2.0 * std::atan(pixel / 16.0 * 384.0 / 2.0) * 180.0 / kPiD;
    EXPECT_NEAR(zoomed->zoom, 50.0 / narrowest, 50.0 / narrowest * 1e-4);
    EXPECT_TRUE(showsView(*picture_, *view_, Camera{zoomed->heading, zoomed->pitch, narrowest}));

    // An arrow turns by a degree over the zoom, as at any zoom.
    session_->press(XK_Left, 5);
    EXPECT_TRUE(nowShows(Camera{zoomed->heading + 5.0 / zoomed->zoom, zoomed->pitch, narrowest}));
    session_->press(XK_Up, 3);
    EXPECT_TRUE(nowShows(Camera{zoomed->heading + 5.0 / zoomed->zoom, zoomed->pitch + 3.0 / zoomed->zoom, narrowest}));
    const auto moved = session_->frameState();
    ASSERT_TRUE(moved);
    // Moved by a good part of the view, not by a rounding of nothing.
    EXPECT_GT(moved->heading - zoomed->heading, 0.05 * narrowest);
    EXPECT_NEAR(moved->heading - zoomed->heading, 5.0 / zoomed->zoom, 1e-3);
    EXPECT_NEAR(moved->pitch - zoomed->pitch, 3.0 / zoomed->zoom, 1e-3);
}

}  // namespace
