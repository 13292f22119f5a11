// The display callbacks, the overlays, the rate report and the back buffer,
// read back as pixels from the test's GL context.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <GL/freeglut.h>
#include <GL/glx.h>

#include <array>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "app/command_actions.h"
#include "app/display.h"
#include "app/frame_memory.h"
#include "app/overlay_state.h"
#include "app/program_options.h"
#include "app/unit_square.h"
#include "app/view_state.h"
#include "app/window_state.h"
#include "platform/clock.h"
#include "tests/app/shell_fixture.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/x_windows.h"
#include "tiles/resource_tile.h"

namespace {

// The window size that every pixel position below is reckoned against. The picture, bar and text
// rectangles are fractions of it.
constexpr int kWidth = 512;
constexpr int kHeight = 384;

// The picture quad of the overlays, in window pixels from the lower left.
constexpr int kPictureLeft = 154;    // 0.3 of 512
constexpr int kPictureRight = 358;   // 0.7
constexpr int kPictureBottom = 167;  // 0.435 of 384
constexpr int kPictureTop = 217;     // 0.565

// Clears whichever colour buffer glDrawBuffer currently selects, and only inside the scissor box
// while the scissor test is on. The front-buffer test and fillHalves rely on both. Alpha is always
// 1, so every pixel read back later is opaque.
void clearBackBuffer(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

// The largest of the three channel gaps, with alpha ignored. For example, {204,204,204} against
// {205,203,204} gives 1. Every tolerance in the expectations below is a bound on this value.
int difference(const Rgba& a, const Rgba& b) {
    const int d[] = {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)};
    return std::max(d[0], std::max(d[1], d[2]));
}

// Widens the quad by one pixel on each side, so that the edge pixels, which are partly covered and
// blended, are left out of the background sweeps.
bool insidePicture(int x, int y) {
    return x >= kPictureLeft - 1 && x <= kPictureRight + 1 && y >= kPictureBottom - 1 && y <= kPictureTop + 1;
}

// The load's progress bar under the picture, as wide.
constexpr int kBarBottom = 149;  // 0.39 of 384
constexpr int kBarTop = 160;     // 0.415

// The bar's counterpart of insidePicture, with the same one-pixel margin and the picture's
// horizontal extent.
bool insideBar(int x, int y) {
    return x >= kPictureLeft - 1 && x <= kPictureRight + 1 && y >= kBarBottom - 1 && y <= kBarTop + 1;
}

// The share of the bar's track, along its middle row, drawn in its blue.
double barFilled() {
    // The middle row is (149 + 160) / 2 = 154. The track runs from x = 157 up to 354, which is 198
    // pixels and never zero, so the division is defined. A pixel counts as done when it is
    // strongly blue with little red. The done colour {38,102,217} passes and the grey track
    // {217,217,217} fails on its red, so 99 done pixels give 0.5.
    const int y = (kBarBottom + kBarTop) / 2;
    int blue = 0, track = 0;
    for (int x = kPictureLeft + 3; x < kPictureRight - 3; ++x) {
        const Rgba p = readBackPixel(x, y);
        ++track;
        if (p.b > 180 && p.r < 80) ++blue;
    }
    return static_cast<double>(blue) / track;
}

// Pixels of a rectangle (from the lower left) that are pure green, as the
// rate text is drawn.
int greenPixels(int left, int bottom, int right, int top) {
    // The rectangle is half-open on its right and top. The thresholds pass the pure green of the
    // text but reject greys and darkened whites, whose red equals their green.
    int count = 0;
    for (int y = bottom; y < top; ++y)
        for (int x = left; x < right; ++x) {
            const Rgba p = readBackPixel(x, y);
            if (p.g > 200 && p.r < 90 && p.b < 90) ++count;
        }
    return count;
}

// The rate text's corner of the window.
int greenInTextCorner() { return greenPixels(20, 350, 140, 384); }

// Median over a grid of the picture quad of how far each pixel is from the
// about picture (as aboutTile holds it) drawn over `background`.
int pictureMismatch(const Tile& tile, const Rgba& background) {
    // Samples every third pixel, starting two pixels in from the quad's edges. s and t map each
    // pixel centre onto 0..1 across the quad, which spans 0.3 to 0.7 of the width and 0.435 to
    // 0.565 of the height. For x = 156, s = (156.5 - 153.6) / 204.8 ≈ 0.014, which is texel column
    // 3 of a 256-wide picture. The nearest texel is composited over the background by its own
    // alpha and rounded. The min clamps s = 1 onto the last texel.
    const Image& picture = *tile.image();
    std::vector<int> errors;
    for (int y = kPictureBottom + 2; y < kPictureTop - 1; y += 3) {
        for (int x = kPictureLeft + 2; x < kPictureRight - 1; x += 3) {
            const double s = (x + 0.5 - 0.3 * kWidth) / (0.4 * kWidth);
            const double t = (y + 0.5 - 0.435 * kHeight) / (0.13 * kHeight);
            const int u = std::min(picture.width - 1, static_cast<int>(s * picture.width));
            const int v = std::min(picture.height - 1, static_cast<int>(t * picture.height));
            const unsigned char* texel = picture.pixel(u, v);
            const double a = texel[3] / 255.0;
            const Rgba expected{static_cast<unsigned char>(texel[0] * a + background.r * (1 - a) + 0.5),
                                static_cast<unsigned char>(texel[1] * a + background.g * (1 - a) + 0.5),
                                static_cast<unsigned char>(texel[2] * a + background.b * (1 - a) + 0.5), 255};
            errors.push_back(difference(readBackPixel(x, y), expected));
        }
    }
    // A median rather than the worst error. Pixels where linear filtering mixes neighbouring
    // texels differ from the nearest-texel expectation, but they stay a minority. With an even
    // count, this takes the upper of the two middle values.
    std::nth_element(errors.begin(), errors.begin() + static_cast<long>(errors.size() / 2), errors.end());
    return errors[errors.size() / 2];
}

// Reads the 16 floats of the chosen matrix. Comparing two such arrays with == then checks every
// element for exact equality.
std::array<GLfloat, 16> matrix(GLenum which) {
    std::array<GLfloat, 16> m{};
    glGetFloatv(which, m.data());
    return m;
}

// Runs under ShellTest's setup and teardown with its own suite name.
class DisplayTest : public ShellTest {};

// ---------------------------------------------------------------------------
// Loading screen

TEST_F(DisplayTest, LoadingScreenIsTheDarkenedWhiteWithThePictureInTheMiddle) {
    // The blue clear makes any pixel that displayLoading failed to cover show up as blue and fail
    // the darkened-white sweep.
    clearBackBuffer(0.0f, 0.0f, 1.0f);
    displayLoading();

    // ASSERT stops the test here, before the dereferences below, when a tile is missing.
    ASSERT_TRUE(loadingTile);
    EXPECT_EQ(loadingTile->textureId(), 0u) << "the loading screen keeps its texture";
    ASSERT_NE(loadingTile->image(), nullptr) << "the picture's pixels are gone";
    EXPECT_EQ(loadingTile->width(), 256);
    EXPECT_EQ(loadingTile->height(), 64);
    EXPECT_EQ(loadingTile->components(), 4);
    // The about picture is a picture of its own, made ready for the about
    // command without a texture.
    ASSERT_TRUE(aboutTile);
    EXPECT_EQ(aboutTile->textureId(), 0u);
    ASSERT_NE(aboutTile->image(), nullptr);
    EXPECT_EQ(aboutTile->width(), 512);
    EXPECT_EQ(aboutTile->height(), 320);
    EXPECT_EQ(aboutTile->components(), 4);
    EXPECT_TRUE(backBufferKeptAfterSwap) << "this driver's swap was found to discard the back buffer";

    // The swap keeps the frame here (see the back-buffer tests), so it can
    // be read back after the swap.
    const Rgba darkenedWhite{204, 204, 204, 255};
    // Every seventh pixel in both directions, skipping the picture and the bar. 204 is 255
    // darkened by a fifth, and ASSERT_LE stops at the first pixel off by more than 1.
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7) {
            if (!insidePicture(x, y) && !insideBar(x, y)) {
                ASSERT_LE(difference(readBackPixel(x, y), darkenedWhite), 1) << x << "," << y;
            }
        }
    }
    EXPECT_LE(pictureMismatch(*loadingTile, darkenedWhite), 12);
    // The progress bar is there, empty: a light track in a darker frame.
    EXPECT_EQ(barFilled(), 0.0);
    // The middle of the empty track must be light grey, and the row just above the bar's bottom
    // edge must be the darker frame.
    EXPECT_LE(difference(readBackPixel(kWidth / 2, (kBarBottom + kBarTop) / 2), Rgba{217, 217, 217, 255}), 2);
    EXPECT_LE(difference(readBackPixel(kWidth / 2, kBarBottom + 1), Rgba{89, 89, 89, 255}), 2);
}

TEST_F(DisplayTest, ProgressBarFillsItsShareFromTheLeft) {
    const struct {
        float share;
        double filled;
    } cases[] = {{0.0f, 0.0}, {0.25f, 0.25}, {0.5f, 0.5}, {0.8f, 0.8}, {1.0f, 1.0}, {-0.5f, 0.0}, {3.0f, 1.0}};
    for (const auto& c : cases) {
        clearBackBuffer(1.0f, 1.0f, 1.0f);
        loadUnitSquare();
        // loadUnitSquare comes first, in the same order the other direct draw calls in these tests
        // keep.
        drawProgressBar(c.share);
        // Two pixels of the track's 198 either way.
        EXPECT_NEAR(barFilled(), c.filled, 0.011) << "share " << c.share;
        // Three pixels above the bar must stay exactly white, so the bar draws nothing beyond its
        // own rectangle.
        EXPECT_LE(difference(readBackPixel(kWidth / 2, kBarTop + 3), Rgba{255, 255, 255, 255}), 0)
            << "drawn above the bar";
    }
}

// While the load goes on, each frame draws only the bar over the loading
// screen the swap kept; a window resized in the meantime gets the whole
// screen drawn anew for its new size.
TEST_F(DisplayTest, LoadProgressDrawsTheLoadingScreenAnewOnlyAfterAResize) {
    displayLoading();
    ASSERT_TRUE(backBufferKeptAfterSwap);
    const Rgba darkenedWhite{204, 204, 204, 255};
    const Rgba blue{0, 0, 255, 255};

    // A blue clear after the first loading screen. If displayLoadProgress redrew the whole screen
    // at the unchanged size, the corner would no longer be blue.
    clearBackBuffer(0.0f, 0.0f, 1.0f);
    displayLoadProgress(0.5f);
    EXPECT_LE(difference(readBackPixel(5, 5), blue), 0) << "the screen was drawn again at the same size";
    EXPECT_NEAR(barFilled(), 0.5, 0.011);

    // As a reshape to a window of half the size leaves it.
    const int width = kWidth / 2, height = kHeight / 2;
    // Changing only the viewport stands for the reshape. The corners of the new 256 by 192 area
    // must then be darkened white again.
    glViewport(0, 0, width, height);
    clearBackBuffer(0.0f, 0.0f, 1.0f);
    displayLoadProgress(0.25f);
    EXPECT_LE(difference(readBackPixel(5, 5), darkenedWhite), 1) << "not drawn anew for the new size";
    EXPECT_LE(difference(readBackPixel(width - 5, height - 5), darkenedWhite), 1);
    // The bar where the new size puts it: a quarter of it done.
    const int barY = static_cast<int>(0.4025 * height);
    const int trackLeft = static_cast<int>(0.3 * width) + 2, trackRight = static_cast<int>(0.7 * width) - 2;
    const Rgba done = readBackPixel(trackLeft + (trackRight - trackLeft) / 8, barY);
    const Rgba left = readBackPixel(trackRight - (trackRight - trackLeft) / 8, barY);
    EXPECT_LE(difference(done, Rgba{38, 102, 217, 255}), 2) << "no done part at the left of the bar";
    EXPECT_LE(difference(left, Rgba{217, 217, 217, 255}), 2) << "no track at the right of the bar";
    // Puts the full-size viewport back for the tests that follow in this fixture.
    glViewport(0, 0, kWidth, kHeight);
}

TEST_F(DisplayTest, LoadingScreenKeepsNoCopyWhereTheSwapKeepsTheFrame) {
    displayLoading();
    ASSERT_TRUE(backBufferKeptAfterSwap);
    clearBackBuffer(0.0f, 0.0f, 0.0f);
    // Where the swap keeps the frame, no copy is made, so restoring must draw nothing over the
    // black.
    restoreKeptFrame();
    EXPECT_LE(difference(readBackPixel(5, 5), Rgba{0, 0, 0, 255}), 0) << "a copy of the loading screen was kept";
}

TEST_F(DisplayTest, LoadingScreenInstallsTheFrameDisplay) {
    displayLoading();
    // displayLoading put displayFrame in place of the test's callback.
    const uint32_t before = frameCount;
    glutPostRedisplay();
    // Pumps at most 50 events, so the test cannot hang. It stops as soon as a frame is counted,
    // and exactly one frame is expected.
    for (int turn = 0; turn < 50 && frameCount == before; ++turn) glutMainLoopEvent();
    EXPECT_EQ(frameCount, before + 1);
}

TEST_F(DisplayTest, FullscreenLoadingScreenDarkensTheFrontBufferInstead) {
    // First proves that this context can draw into and read from the front buffer. 0.5 becomes 128
    // and 0.25 becomes 64 after rounding. The ASSERT skips the rest where it cannot.
    glDrawBuffer(GL_FRONT);
    clearBackBuffer(0.5f, 0.25f, 1.0f);
    glDrawBuffer(GL_BACK);
    glFinish();
    glReadBuffer(GL_FRONT);
    const Rgba front = readBackPixel(5, 5);
    glReadBuffer(GL_BACK);
    ASSERT_LE(difference(front, Rgba{128, 64, 255, 255}), 1) << "drawing into the front buffer did not work here";
    // The white back buffer means the darkened colour cannot come from what the back buffer held.
    clearBackBuffer(1.0f, 1.0f, 1.0f);

    options.fullscreen = 1;
    displayLoading();
    // The front's colour darkened by a fifth. {128,64,255} gives {102,51,204}. The five points lie
    // outside both the picture and the bar.
    const Rgba darkened{static_cast<unsigned char>(front.r * 0.8 + 0.5), static_cast<unsigned char>(front.g * 0.8 + 0.5),
                        static_cast<unsigned char>(front.b * 0.8 + 0.5), 255};
    for (const auto& point : {std::make_pair(5, 5), std::make_pair(500, 10), std::make_pair(10, 370),
                              std::make_pair(256, 100), std::make_pair(256, 300)})
        EXPECT_LE(difference(readBackPixel(point.first, point.second), darkened), 2) << point.first << "," << point.second;
    EXPECT_LE(pictureMismatch(*loadingTile, darkened), 12);
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    // Reading in displayLoading must not leave later reads pointed at the front buffer.
    EXPECT_EQ(readBuffer, GL_BACK) << "the read buffer was left at the front";
}

// ---------------------------------------------------------------------------
// Regular frame

TEST_F(DisplayTest, FrameNeverClearsAndCountsItself) {
    clearBackBuffer(1.0f, 0.0f, 1.0f);
    // Nearly transparent: what was there shows through.
    viewer->setAlpha(0.0f);
    frameCount = 41;
    displayFrame();
    // displayFrame adds exactly one to the counter, whatever value it starts from.
    EXPECT_EQ(frameCount, 42u);
    EXPECT_LE(difference(readBackPixel(100, 100), Rgba{255, 0, 255, 255}), 2);
    EXPECT_LE(difference(readBackPixel(400, 300), Rgba{255, 0, 255, 255}), 2);
}

TEST_F(DisplayTest, FrameWithoutAPanoramaDrawsNothingButCountsAndSwaps) {
    ZylinderViewer empty;
    // A viewer with nothing loaded, sized to the window.
    empty.reshape(kWidth, kHeight);
    ZylinderViewer* const loaded = viewer;
    viewer = &empty;
    clearBackBuffer(0.0f, 1.0f, 1.0f);
    const uint32_t before = frameCount;
    displayFrame();
    // The fixture's viewer goes back in place before any expectation runs, so a failure cannot
    // leave the empty local viewer installed.
    viewer = loaded;
    EXPECT_EQ(frameCount, before + 1);
    for (const auto& point : {std::make_pair(5, 5), std::make_pair(256, 192), std::make_pair(500, 380)})
        EXPECT_LE(difference(readBackPixel(point.first, point.second), Rgba{0, 255, 255, 255}), 0);
}

TEST_F(DisplayTest, OverlaysAreDrawnOverTheSceneAndTheMatricesRestored) {
    // The loading picture stands in as the about picture here.
    aboutTile = loadTileFromResource("Loading.tga");
    displayFrame();
    // The corner pixel of a plain frame is the reference for both the darkened and the undarkened
    // case.
    const Rgba corner = readBackPixel(5, 5);
    EXPECT_EQ(greenInTextCorner(), 0) << "green in the corner before the text is on";

    // The rate text is written directly, so no rate report is needed.
    std::snprintf(fpsText, sizeof fpsText, "%s", "123.4 FPS");
    const struct {
        int about, framerate;
    } cases[] = {{0, 1}, {1, 0}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("about " + std::to_string(c.about) + " framerate " + std::to_string(c.framerate));
        showAbout = c.about;
        showFramerate = c.framerate;
        // The about overlay draws from the tile's texture, which exists only between download and
        // del in each turn.
        if (showAbout) aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
        glMatrixMode(GL_MODELVIEW);
        const auto projection = matrix(GL_PROJECTION_MATRIX);
        const auto modelview = matrix(GL_MODELVIEW_MATRIX);

        displayFrame();

        // Both matrices and the matrix mode must come back as they were, whichever overlays were
        // drawn.
        EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(matrix(GL_MODELVIEW_MATRIX), modelview);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        if (c.framerate)
            EXPECT_GT(greenInTextCorner(), 20) << "no green rate text";
        else
            EXPECT_EQ(greenInTextCorner(), 0);
        const Rgba darkened{static_cast<unsigned char>(corner.r * 0.8 + 0.5),
                            static_cast<unsigned char>(corner.g * 0.8 + 0.5),
                            static_cast<unsigned char>(corner.b * 0.8 + 0.5), 255};
        // With the about overlay on, the scene's corner is darkened by a fifth. Without it, the
        // corner must be unchanged within 2.
        EXPECT_LE(difference(readBackPixel(5, 5), c.about ? darkened : corner), 2);
        if (showAbout) aboutTile->del();
    }
}

// ---------------------------------------------------------------------------
// About picture

TEST(AboutPlacement, OwnSizeInTheMiddleShrunkWhereTheViewportIsSmaller) {
    const struct {
        int pictureWidth, pictureHeight, viewportWidth, viewportHeight;
        AboutPlacement expected;
    } cases[] = {
        {512, 256, 512, 384, {0, 64, 512, 256}},
        {512, 256, 800, 600, {144, 172, 512, 256}},
        {512, 256, 513, 257, {0, 0, 512, 256}},
        {512, 256, 256, 384, {0, 128, 256, 128}},
        {512, 256, 1000, 100, {400, 0, 200, 100}},
        {512, 256, 0, 384, {0, 0, 0, 0}},
        {0, 256, 512, 384, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const AboutPlacement at = aboutPlacement(c.pictureWidth, c.pictureHeight, c.viewportWidth, c.viewportHeight);
        const std::string label = std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) + " in " +
                                  std::to_string(c.viewportWidth) + "x" + std::to_string(c.viewportHeight);
        EXPECT_EQ(at.left, c.expected.left) << label;
        EXPECT_EQ(at.bottom, c.expected.bottom) << label;
        EXPECT_EQ(at.width, c.expected.width) << label;
        EXPECT_EQ(at.height, c.expected.height) << label;
    }
}

// The about overlay shows the about picture (not the loading picture) at
// its own size in the middle of the darkened window, texel for pixel.
TEST_F(DisplayTest, AboutOverlayShowsTheAboutPictureTexelForPixel) {
    aboutTile = loadTileFromResource("About.tga");
    ASSERT_TRUE(aboutTile);
    const Image& picture = *aboutTile->image();
    ASSERT_EQ(picture.width, 512);
    ASSERT_EQ(picture.height, 320);
    aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    clearBackBuffer(0.5f, 0.75f, 1.0f);
    loadUnitSquare();
    drawAboutOverlay(*aboutTile);
    aboutTile->del();

    // 0.5, 0.75 and 1.0 of 255, each times 0.8.
    const Rgba background{102, 153, 204, 255};  // the clear colour darkened by a fifth
    // (384 - 320) / 2 = 32 rows below the picture. Its 512 columns span the whole window, so x is
    // also the texel column.
    const int bottom = (kHeight - picture.height) / 2;
    int worst = 0;
    for (int y = 0; y < kHeight; y += 2) {
        for (int x = 0; x < kWidth; x += 3) {
            Rgba expected = background;
            if (y >= bottom && y < bottom + picture.height) {
                const unsigned char* texel = picture.pixel(x, y - bottom);
                const double a = texel[3] / 255.0;
                auto over = [&](unsigned char c, unsigned char b) {
                    return static_cast<unsigned char>(c * a + b * (1.0 - a) + 0.5);
                };
                expected = Rgba{over(texel[0], background.r), over(texel[1], background.g), over(texel[2], background.b), 255};
            }
            // The worst error, not a median, with a tolerance of 2. Every sampled pixel must match
            // its own texel, which only holds at one texel per pixel.
            worst = std::max(worst, difference(readBackPixel(x, y), expected));
        }
    }
    EXPECT_LE(worst, 2);
}

// ---------------------------------------------------------------------------
// Overlay and text state

class DrawOverlayStateTest : public DisplayTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(DrawOverlayStateTest, RestoresBlendingLeavesTexturingOnAndDarkensByAFifth) {
    const bool blendBefore = std::get<0>(GetParam());
    const bool textureBefore = std::get<1>(GetParam());
    aboutTile = loadTileFromResource("Loading.tga");
    aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    clearBackBuffer(1.0f, 1.0f, 1.0f);
    loadUnitSquare();
    // A blend function of ONE, ZERO would draw the picture opaque. The expectations below require
    // drawOverlay to have set alpha blending itself.
    glBlendFunc(GL_ONE, GL_ZERO);
    if (blendBefore)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    if (textureBefore)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);

    drawOverlay(*aboutTile);

    // Blending must be returned to its earlier on or off state, while texturing is left on in
    // every case.
    EXPECT_EQ(glIsEnabled(GL_BLEND), blendBefore ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_LE(difference(readBackPixel(5, 5), Rgba{204, 204, 204, 255}), 1);
    EXPECT_LE(pictureMismatch(*aboutTile, Rgba{204, 204, 204, 255}), 12);
}

// All four combinations of blending and texturing being on or off before the call.
INSTANTIATE_TEST_SUITE_P(States, DrawOverlayStateTest, ::testing::Combine(::testing::Values(false, true), ::testing::Values(false, true)));

class DrawTextStateTest : public DisplayTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DrawTextStateTest, RestoresTexturingAndAdvancesTheRasterPosition) {
    const bool textureBefore = GetParam();
    clearBackBuffer(0.0f, 0.0f, 0.0f);
    loadUnitSquare();
    if (textureBefore)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    // Texturing must not reach the glyphs: bind a texture that would tint them.
    aboutTile = loadTileFromResource("Loading.tga");
    aboutTile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    glColor3f(0.0f, 1.0f, 0.0f);
    // This position must land inside the corner that greenInTextCorner counts for the last
    // expectation to pass.
    glRasterPos2f(0.05f, 0.95f);
    GLfloat before[4], after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);

    drawText("88.8 FPS");

    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), textureBefore ? GL_TRUE : GL_FALSE);
    // Eight characters must move the raster position more than 30 pixels to the right and leave
    // its height as it was.
    EXPECT_GT(after[0] - before[0], 30.0f) << "the raster position did not advance with the characters";
    EXPECT_EQ(after[1], before[1]);
    EXPECT_GT(greenInTextCorner(), 20);
}

INSTANTIATE_TEST_SUITE_P(States, DrawTextStateTest, ::testing::Values(false, true));

// ---------------------------------------------------------------------------
// Rate report

std::string currentTitle() {
    XConnection x(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    // Without an X connection the title reads as empty, so the title comparisons fail instead of
    // crashing.
    if (!x) return "";
    (void)glutGet(GLUT_WINDOW_X);  // a round trip: the server has the title
    // The drawable of the current GLX context is the window whose title is read.
    return windowTitle(x.get(), static_cast<Window>(glXGetCurrentDrawable()));
}

struct RateCase {
    const char* label;
    // Milliseconds and frame counters, as they stand at the previous report and at this one.
    uint32_t lastTick, now;
    uint32_t lastFrames, frames;
    const char* text;
    // Whether motion blur stays on, with its alpha, after the report. paused defaults to false, so
    // most rows leave it out.
    bool blurStays;
    bool paused = false;  // the drawing stopped since the last report
};

// Makes gtest print only a case's label when it reports that case.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.label; }

// Rates are frames over seconds, with unsigned differences. twenty_keeps_blur is 60 frames in 3000
// ms, which is 20.0, so the blur stays. just_below is 199 in 10000 ms, which is 19.9, so it goes.
// fast is 1200 in 3000 ms. both_counters_wrap is 0x100 - 0xFFFFFFF0 = 272 frames over 0x388 -
// 0xFFFFF000 = 5000 ms, which is 54.4. Zero elapsed time reads 0.0. A rate below 20 keeps the blur
// only when the drawing paused.
const RateCase kRateCases[] = {
    {"twenty_keeps_blur", 1000, 4000, 10, 70, "20.0 FPS", true},
    {"just_below_twenty_switches_it_off", 1000, 11000, 0, 199, "19.9 FPS", false},
    {"fast", 5000, 8000, 100, 1300, "400.0 FPS", true},
    {"nothing_drawn", 5000, 8000, 7, 7, "0.0 FPS", false},
    // The first report: frames since start over milliseconds since the
    // clock's zero.
    {"first_report", 0, 123456789, 0, 500, "0.0 FPS", false},
    {"both_counters_wrap", 0xFFFFF000u, 0x00000388u, 0xFFFFFFF0u, 0x00000100u, "54.4 FPS", true},
    {"no_time_passed", 7000, 7000, 0, 50, "0.0 FPS", false},
    // Frames only now and then: the rate says nothing about the machine.
    {"slow_with_a_pause_keeps_blur", 1000, 4000, 10, 13, "1.0 FPS", true, true},
    {"nothing_drawn_in_a_pause_keeps_blur", 5000, 8000, 7, 7, "0.0 FPS", true, true},
};

class RateReportTest : public DisplayTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateReportTest, WritesTextAndTitleAndSwitchesBlurOffBelowTwenty) {
    const RateCase& c = GetParam();
    motionBlur = 1;
    // An alpha below 1 that must survive the report exactly when the blur stays. Otherwise it is
    // reset to 1.
    viewer->setAlpha(0.3f);
    lastTick = c.lastTick;
    lastFrameCount = c.lastFrames;
    frameCount = c.frames;
    drawingPausedSinceReport = c.paused;

    reportFrameRate(c.now);

    EXPECT_STREQ(fpsText, c.text);
    EXPECT_EQ(currentTitle(), std::string("Orbisk (") + c.text + ")");
    EXPECT_EQ(motionBlur, c.blurStays ? 1 : 0);
    EXPECT_FLOAT_EQ(viewer->alpha(), c.blurStays ? 0.3f : 1.0f);
    // The report moves its reference point to now and to the current count, and leaves frameCount
    // itself alone.
    EXPECT_EQ(lastTick, c.now);
    EXPECT_EQ(lastFrameCount, c.frames);
    EXPECT_EQ(frameCount, c.frames);
}

// The label becomes the test's name, so each label must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, RateReportTest, ::testing::ValuesIn(kRateCases),
                         [](const ::testing::TestParamInfo<RateCase>& p) { return std::string(p.param.label); });

// The viewer redraws only while something moves: a fade or a motion-blur
// trail (alpha below 1), or the frame-rate display, which measures the
// drawing.
TEST_F(DisplayTest, FrameAsksForTheNextOnlyWhileSomethingMovesOrTheRateIsShown) {
    const struct {
        float alpha;
        bool framerate;
        int redisplays;
    } cases[] = {{1.0f, false, 0}, {0.3f, false, 1}, {1.0f, true, 1}, {0.996f, false, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << c.alpha << ", frame rate " << c.framerate);
        viewer->setAlpha(c.alpha);
        showFramerate = c.framerate;
        drawingPausedSinceReport = false;
        EXPECT_EQ(redisplaysAfter([] { displayFrame(); }), c.redisplays);
        // drawingGoesOn follows whether the next frame was asked for. drawingPausedSinceReport is
        // set when the drawing stops.
        EXPECT_EQ(drawingGoesOn, c.redisplays == 1);
        EXPECT_EQ(drawingPausedSinceReport, c.redisplays == 0);
    }
    // Switches the rate display back off for the tests that follow.
    showFramerate = false;
}

TEST_F(DisplayTest, TitleNamesTheWideViewAsSoonAsItChanges) {
    ASSERT_NE(viewer->shown(), nullptr);
    std::snprintf(fpsText, sizeof fpsText, "%s", "30.0 FPS");
    // Turning the wide view on names its projection and its eye distance, to one decimal, in the
    // title straight away, before any frame is drawn.
    toggleWideView();
    EXPECT_EQ(currentTitle(), viewer->sphere() ? "Orbisk - stereographic 1.0 (30.0 FPS)" : "Orbisk - Pannini 1.0 (30.0 FPS)");
    moveEyeForward();
    EXPECT_EQ(currentTitle(), viewer->sphere() ? "Orbisk - stereographic 0.9 (30.0 FPS)" : "Orbisk - Pannini 0.9 (30.0 FPS)");
    toggleWideView();
    // The perspective view is the one not named.
    EXPECT_EQ(currentTitle(), "Orbisk (30.0 FPS)");
    // Moving the eye back from the perspective view brings a named wide view back, at 0.1.
    moveEyeBack();
    EXPECT_EQ(currentTitle(), viewer->sphere() ? "Orbisk - stereographic 0.1 (30.0 FPS)" : "Orbisk - Pannini 0.1 (30.0 FPS)");
    // Leaves the eye distance at 0 for the tests that follow.
    viewer->setEyeDistance(0.0);
}

TEST_F(DisplayTest, TimerReadsTheMillisecondClock) {
    const uint32_t start = tickCountMs();
    // Unsigned arithmetic, so this stays correct even when start is below 2000.
    lastTick = start - 2000;
    lastFrameCount = 0;
    frameCount = 1000;
    onFpsTimer(0);
    const uint32_t end = tickCountMs();
    // In unsigned arithmetic, one comparison checks both start <= lastTick and lastTick <= end,
    // because a lastTick before start would wrap to a huge difference.
    EXPECT_LE(lastTick - start, end - start);
    const double rate = std::strtod(fpsText, nullptr);
    // 1000 frames over at most 2000 + (end - start) + 1 ms. With no time spent, the bound is 1e6 /
    // 2001 - 0.1 ≈ 499.6. 500 is the rate over exactly 2 s.
    EXPECT_GT(rate, 1000.0 * 1000.0 / (2000.0 + (end - start) + 1) - 0.1) << fpsText;
    EXPECT_LE(rate, 500.0) << fpsText;
}

TEST_F(DisplayTest, ReshapeHandsTheSizeToTheViewer) {
    const struct {
        int width, height;
        unsigned viewerWidth, viewerHeight;
    } cases[] = {{300, 200, 300, 200}, {800, 600, 800, 600}, {0, 0, 0, 0}, {-5, 10, 0, 10}};
    for (const auto& c : cases) {
        onReshape(c.width, c.height);
        EXPECT_EQ(viewer->width(), c.viewerWidth);
        EXPECT_EQ(viewer->height(), c.viewerHeight);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], static_cast<GLint>(c.viewerWidth));
        EXPECT_EQ(viewport[3], static_cast<GLint>(c.viewerHeight));
    }
}

// ---------------------------------------------------------------------------
// The back buffer across swaps

// Mesa's software rasteriser under Xvfb copies on swap: the swap test must
// find the frame kept, and leave it where it was.
TEST_F(DisplayTest, SwapTestFindsThisDriversSwapKeepingTheFrame) {
    clearBackBuffer(0.2f, 0.4f, 0.6f);
    EXPECT_TRUE(swapBuffersAndCheckBackBufferKept());
    // 0.2, 0.4 and 0.6 of 255 are 51, 102 and 153. The test must leave the pixels in place after
    // its check.
    EXPECT_LE(difference(readBackPixel(500, 380), Rgba{51, 102, 153, 255}), 1);
}

void fillHalves() {
    // Each clear is confined to its half by the scissor box. The left half becomes red and the
    // right half blue. The scissor test is switched off afterwards, so later clears cover the
    // whole window.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight);
    clearBackBuffer(1.0f, 0.0f, 0.0f);
    glScissor(kWidth / 2, 0, kWidth / 2, kHeight);
    clearBackBuffer(0.0f, 0.0f, 1.0f);
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(DisplayTest, KeptFrameIsDrawnBackWithTheStateLeftAsItWas) {
    fillHalves();
    keepFrame();
    clearBackBuffer(0.0f, 0.0f, 0.0f);

    // Each state set here is one that drawing the kept frame could plausibly change. A bound
    // texture, a DECAL environment, blending, a translucent colour and the projection matrix mode
    // must all be found unchanged afterwards.
    GLuint bound = 0;
    glGenTextures(1, &bound);
    glBindTexture(GL_TEXTURE_2D, bound);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnable(GL_BLEND);
    glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    glMatrixMode(GL_PROJECTION);
    const auto projection = matrix(GL_PROJECTION_MATRIX);

    restoreKeptFrame();

    // Pixels on both sides of the 255/256 boundary must be exactly the colour of their own half.
    // The frame is therefore drawn back unscaled and unblended.
    EXPECT_LE(difference(readBackPixel(10, 10), Rgba{255, 0, 0, 255}), 0);
    EXPECT_LE(difference(readBackPixel(255, 380), Rgba{255, 0, 0, 255}), 0);
    EXPECT_LE(difference(readBackPixel(256, 3), Rgba{0, 0, 255, 255}), 0);
    EXPECT_LE(difference(readBackPixel(511, 383), Rgba{0, 0, 255, 255}), 0);
    GLint value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), bound);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_DECAL);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[3], 0.4f);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_PROJECTION);
    EXPECT_EQ(matrix(GL_PROJECTION_MATRIX), projection);
    glDeleteTextures(1, &bound);
    // Drops the copy that keepFrame made.
    forgetKeptFrame();
}

TEST_F(DisplayTest, KeptFrameOfAnotherViewportSizeIsNotDrawn) {
    fillHalves();
    keepFrame();
    clearBackBuffer(0.0f, 0.0f, 0.0f);
    // A viewport that no longer matches the kept frame's size must make the restore draw nothing,
    // leaving the black.
    glViewport(0, 0, kWidth / 2, kHeight / 2);
    restoreKeptFrame();
    glViewport(0, 0, kWidth, kHeight);
    EXPECT_LE(difference(readBackPixel(10, 10), Rgba{0, 0, 0, 255}), 0);
    forgetKeptFrame();
}

// Where a swap discards the back buffer, a blending frame is drawn over the
// kept copy of the previous one instead of over what the swap left.
TEST_F(DisplayTest, BlendingFrameUsesTheKeptFrameWhereTheSwapDiscards) {
    const struct {
        bool kept;
        Rgba expected;
    } cases[] = {{false, {255, 0, 255, 255}}, {true, {0, 0, 0, 255}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept ? "swap keeps" : "swap discards");
        backBufferKeptAfterSwap = c.kept;
        clearBackBuffer(1.0f, 0.0f, 1.0f);
        keepFrame();
        // What a discarding swap may leave behind.
        clearBackBuffer(0.0f, 0.0f, 0.0f);
        viewer->setAlpha(0.0f);
        displayFrame();
        EXPECT_LE(difference(readBackPixel(100, 100), c.expected), 2);
        EXPECT_LE(difference(readBackPixel(450, 350), c.expected), 2);
        forgetKeptFrame();
    }
}

TEST_F(DisplayTest, FrameIsKeptBeforeTheSwapWhereTheSwapDiscards) {
    backBufferKeptAfterSwap = false;
    // With a discarding swap, displayFrame must keep a copy before swapping. Restoring that copy
    // over black must give the drawn pixel back exactly.
    displayFrame();
    const Rgba drawn = readBackPixel(200, 200);
    clearBackBuffer(0.0f, 0.0f, 0.0f);
    restoreKeptFrame();
    EXPECT_LE(difference(readBackPixel(200, 200), drawn), 0);
    forgetKeptFrame();
}

}  // namespace
