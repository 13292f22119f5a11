// The display switches of the real program: the rate in the title and as
// green text, the about picture, the grid and motion blur, read back from
// the screen.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/session.h"

namespace {

// The rate in a title "Orbisk (N.N FPS)" (one or more digits, a point, one
// digit); negative for any other title.
double rateIn(const std::string& title) {
    const std::string head = "Orbisk (", tail = " FPS)";
    if (title.size() < head.size() + tail.size() + 3 || title.compare(0, head.size(), head) != 0 ||
        title.compare(title.size() - tail.size(), tail.size(), tail) != 0)
        return -1.0;
    const std::string number = title.substr(head.size(), title.size() - head.size() - tail.size());
    const size_t point = number.find('.');
    if (point == std::string::npos || point == 0 || point + 2 != number.size()) return -1.0;
    for (size_t i = 0; i < number.size(); ++i)
        if (i != point && !std::isdigit(static_cast<unsigned char>(number[i]))) return -1.0;
    return std::stod(number);
}

// Waits for a window title showing a rate other than `previous`; empty when
// none came in time.
std::string waitForRateTitle(Session& session, const std::string& previous, int timeoutMs) {
    for (const long long deadline = monotonicMs() + timeoutMs; monotonicMs() < deadline; usleep(100000)) {
        const std::string title = windowTitle(session.x(), session.window());
        if (title != previous && rateIn(title) >= 0.0) return title;
    }
    return "";
}

bool isRateGreen(const Rgb& c) { return c.g > 200 && c.r < 100 && c.b < 100; }
bool isGridRed(const Rgb& c) { return c.r > 180 && c.g < 80 && c.b < 80; }

// Pure green in the text's corner (upper left), and anywhere else.
int greenInTextCorner(const WindowImage& p) {
    int count = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 160; ++x) count += isRateGreen(p.at(x, y)) ? 1 : 0;
    return count;
}

Rgb darkened(const Rgb& c) {
    auto d = [](unsigned char v) { return static_cast<unsigned char>(std::lround(v * 0.8)); };
    return Rgb{d(c.r), d(c.g), d(c.b)};
}

// The mean difference between `picture` and `base` darkened by a fifth,
// outside the about picture and the text corner.
double darkeningMismatch(const WindowImage& picture, const WindowImage& base) {
    double sum = 0.0;
    int count = 0;
    for (int y = 0; y < picture.height; y += 4)
        for (int x = 0; x < picture.width; x += 4) {
            if (inAboutPicture(x, y, picture.width, picture.height) || (x < 160 && y < 40)) continue;
            sum += colourDifference(picture.at(x, y), darkened(base.at(x, y)));
            ++count;
        }
    return count ? sum / count : 255.0;
}

// Rows across the mountains and the lake, where turning the view changes
// most pixels.
constexpr int kBandTop = 200;
constexpr int kBandHeight = 60;

// The band, grabbed as fast as it comes, while a jump of the view plays
// out; the last band is grabbed after the program drew the view at rest.
std::vector<WindowImage> watchBand(Session& session) {
    std::vector<WindowImage> frames;
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline;) {
        const std::optional<FrameState> state = session.frameState();
        const bool atRest = state && state->inputs >= session.inputsGiven() && state->atRest();
        auto band = grabWindowArea(session.x(), session.window(), 0, kBandTop, 512, kBandHeight);
        if (!band) break;
        frames.push_back(std::move(*band));
        if (atRest) break;
    }
    return frames;
}

class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = std::make_unique<Session>(800, 600, 24, std::vector<std::string>{});
        REQUIRE_SESSION(*session_);
        ASSERT_NE(session_->waitForWindow(), 0u) << session_->process().stderrText();
        auto view = session_->waitForPanorama();
        ASSERT_TRUE(view) << "the panorama did not appear";
        base_ = std::move(*view);
    }
    void TearDown() override {
        if (session_ && session_->ready() && session_->window()) {
            EXPECT_EQ(session_->pressUntilExit(session_->window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
        }
    }

    // The view once the program has handled `key`.
    std::optional<WindowImage> afterKey(KeySym key) {
        session_->press(key);
        return session_->waitForView();
    }

    void dragLeft(int fromX, int toX) {
        const Window w = session_->window();
        movePointer(session_->x(), w, fromX, 200);
        session_->pressButton(1, true);
        for (int i = 1; i <= 4; ++i) movePointer(session_->x(), w, fromX + (toX - fromX) * i / 4, 200);
        session_->pressButton(1, false);
    }

    std::unique_ptr<Session> session_;
    WindowImage base_;
};

TEST_F(OverlaysTest, RateTitleEveryThreeSecondsAndGreenRateText) {
    // The first report divides by the time since the clock's zero.
    const std::string first = waitForRateTitle(*session_, "", 10000);
    ASSERT_FALSE(first.empty()) << "title still " << windowTitle(session_->x(), session_->window());

    EXPECT_EQ(greenInTextCorner(base_), 0);
    const auto withText = afterKey(XK_f);
    ASSERT_TRUE(withText);
    EXPECT_GT(greenInTextCorner(*withText), 20) << "no green rate text";
    EXPECT_EQ(countPixels(*withText, isRateGreen), greenInTextCorner(*withText)) << "green outside the corner";
    // With the rate shown the viewer draws without pause: the next report
    // measures three seconds of drawing.
    const std::string second = waitForRateTitle(*session_, first, 10000);
    ASSERT_FALSE(second.empty()) << "the rate was reported only once";
    EXPECT_GT(rateIn(second), 0.0) << second;

    // The about picture goes under the text.
    const auto withAbout = afterKey(XK_question);
    ASSERT_TRUE(withAbout);
    EXPECT_LT(darkeningMismatch(*withAbout, base_), 2.0);
    EXPECT_LT(aboutPictureMismatch(*withAbout, [&](int x, int y) { return darkened(base_.at(x, y)); }), 2.0);
    EXPECT_GT(greenInTextCorner(*withAbout), 20) << "the text is not on top";

    const auto plain = afterKey(XK_question);
    ASSERT_TRUE(plain);
    const auto back = afterKey(XK_f);
    ASSERT_TRUE(back);
    EXPECT_LT(changedShare(*back, base_, 2), 0.001) << "the overlays left something behind";
}

TEST_F(OverlaysTest, AboutPictureComesAndGoesTheSameEachTime) {
    for (KeySym key : {XK_question, XK_a, XK_H}) {
        const auto about = afterKey(key);
        ASSERT_TRUE(about);
        EXPECT_LT(darkeningMismatch(*about, base_), 2.0);
        // The about picture with the program's name, version and keys, not
        // the loading picture.
        EXPECT_LT(aboutPictureMismatch(*about, [&](int x, int y) { return darkened(base_.at(x, y)); }), 2.0);
        EXPECT_GT(loadingPictureMismatch(*about, [&](int x, int y) { return darkened(base_.at(x, y)); }), 8.0);
        const auto gone = afterKey(key);
        ASSERT_TRUE(gone);
        EXPECT_LT(changedShare(*gone, base_, 2), 0.001);
    }
}

TEST_F(OverlaysTest, GridLinesAreRedAndWhiteAndGoAgain) {
    ASSERT_EQ(countPixels(base_, isGridRed), 0);
    const auto grid = afterKey(XK_g);
    ASSERT_TRUE(grid);
    EXPECT_GT(countPixels(*grid, isGridRed), 300) << "no red tile edges";
    const auto white = [](const Rgb& c) { return c.r > 245 && c.g > 245 && c.b > 245; };
    EXPECT_GT(countPixels(*grid, white), countPixels(base_, white) + 300) << "no white diagonals";
    const auto gone = afterKey(XK_G);
    ASSERT_TRUE(gone);
    EXPECT_LT(changedShare(*gone, base_, 2), 0.001);
}

TEST_F(OverlaysTest, MotionBlurLeavesTrailsOnlyWhenSwitchedOn) {
    // The first rate report switches motion blur off; switch it on after it.
    ASSERT_FALSE(waitForRateTitle(*session_, "", 10000).empty());
    for (const bool blur : {false, true}) {
        SCOPED_TRACE(blur ? "motion blur on" : "motion blur off");
        if (blur) session_->press(XK_b);
        // Far from the reset view, then back to it in one jump.
        dragLeft(400, 144);
        const auto far = session_->waitForView();
        ASSERT_TRUE(far);
        ASSERT_GT(changedShare(*far, base_, 2), 0.01) << "the drag did not turn the view";
        const auto farBand = grabWindowArea(session_->x(), session_->window(), 0, kBandTop, 512, kBandHeight);
        ASSERT_TRUE(farBand);
        session_->press(XK_space);
        const std::vector<WindowImage> frames = watchBand(*session_);
        ASSERT_FALSE(frames.empty());
        const int between = framesBetween(frames, *farBand, frames.back());
        if (blur)
            EXPECT_GE(between, 2) << "no trail in " << frames.size() << " frames";
        else
            EXPECT_EQ(between, 0) << "a trail without motion blur in " << frames.size() << " frames";
    }
}

}  // namespace
