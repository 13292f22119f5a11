// The camera: field of view, zoom and pitch limits, heading wrap, the
// matrices it leaves in GL, its trace lines, the fade and window reshapes.
#include "viewer/zylinder_viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"

namespace {

// Checks the cylinder viewer's camera by calling its setters, then reading back both its getters
// and the matrices and viewport it leaves in GL, and comparing them with matrices built in double
// precision. Most tests start from defaultViewer, a 512 x 384 window with the geometry of a 1801 x
// 345 picture. There the zoom-out limit is the wall angle, and the pitch is held so the view stays
// on the wall. Other tests cover the fallback projection used while no panorama is set, the trace
// lines written to category 'v', the per-frame alpha fade, and the release of tile textures when a
// panorama is replaced or the viewer is destroyed.
constexpr double kPiD = 3.14159265358979323846;
// The wall angle of the 1801 x 345 default picture, worked out in double
// precision: atan(height / 2 radius) on both sides of the axis.
const double kDefaultWallAngle = 2.0 * std::atan(0.5 / (1801.0 / 345.0 / (2.0 * kPiD))) * 180.0 / kPiD;

class ZylinderViewerTest : public ::testing::Test {
protected:
    // Every test needs a current GL context, because the viewer's results are read back from GL
    // state.
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
    }

    // A viewer on a 512 x 384 window showing the default picture's geometry
    // (no tiles: nothing here draws).
    static std::unique_ptr<ZylinderViewer> defaultViewer() {
        // The window size is set before the panorama, because the starting heading and horizontal
        // view come from the aspect in force when the panorama is set.
        auto viewer = std::make_unique<ZylinderViewer>();
        viewer->reshape(512, 384);
        viewer->setPanorama(geometryOnlyPanorama(1801, 345, 256, 1));
        return viewer;
    }
};

// True only if no entry of the matrix is NaN or infinite; used to show that bad zoom, pitch or
// window sizes never put such values into GL.
bool isFinite(const Mat4& m) {
    for (const double v : m)
        if (!std::isfinite(v)) return false;
    return true;
}

TEST_F(ZylinderViewerTest, DefaultPictureFieldsOfView) {
    // A radius of 1801 / 2π ≈ 286.6 and a half height of 172.5 give atan(0.602) ≈ 31.04 degrees on
    // each side of the axis.
    EXPECT_NEAR(kDefaultWallAngle, 62.08, 0.005);
    auto viewer = defaultViewer();
    EXPECT_FLOAT_EQ(viewer->verticalFov(), 50.0f);
    // 50 degrees times the aspect 512 / 384 gives 66.67; a heading of half that, 33.33, puts the
    // window's left edge at heading 0.
    EXPECT_NEAR(viewer->horizontalFov(), 66.67, 0.005);
    EXPECT_NEAR(viewer->heading(), 33.33, 0.005);
    EXPECT_FLOAT_EQ(viewer->zoom(), 1.0f);
    EXPECT_FLOAT_EQ(viewer->pitch(), 0.0f);
}

TEST_F(ZylinderViewerTest, ZoomIsLimitedByTheWallAndHoldsThePitch) {
    auto viewer = defaultViewer();
    // A zoom of 0.5 asks for 100 degrees, more than the 62.08-degree wall, so the view is clamped
    // to the wall and the zoom becomes 50 / 62.08 ≈ 0.8054; with the view filling the wall the
    // pitch limit is 0, and the asked 10 is dropped.
    viewer->setZoom(0.5f);
    viewer->setPitch(10.0f);
    EXPECT_NEAR(viewer->zoom(), 0.8054, 0.00005);
    EXPECT_NEAR(viewer->verticalFov(), kDefaultWallAngle, 1e-4);
    EXPECT_NEAR(viewer->pitch(), 0.0, 1e-4);

    // Zooming in stops where one picture pixel covers 16 window pixels:
    // through the window's middle, 16 rows of pixels look at one row of the
    // picture.
    viewer->setZoom(40.0f);
    // At 384 rows the narrowest view is 2·atan(2π/1801/16 · 192) ≈ 4.80 degrees, so the zoom stops
    // near 50 / 4.80 ≈ 10.4.
    EXPECT_LT(viewer->zoom(), 40.0f);
    // Rows 184 and 200 sit 8 rows either side of the middle row 192, so their wall points should
    // differ by one picture row.
    const WallPoint below = wallPointSeen(viewer->heading(), viewer->pitch(), viewer->verticalFov(), 512, 384, 256, 184,
                                          1801, 345);
    const WallPoint above = wallPointSeen(viewer->heading(), viewer->pitch(), viewer->verticalFov(), 512, 384, 256, 200,
                                          1801, 345);
    EXPECT_NEAR(above.v - below.v, 1.0, 0.01);
}

TEST_F(ZylinderViewerTest, ZoomThatIsNotPositiveCountsAsZoomedOut) {
    // Zero, negative and NaN zooms must land on the zoom-out limit, and a NaN pitch must be
    // replaced by a finite one, here 0 because the view fills the wall.
    for (const float zoom : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(zoom);
        auto viewer = defaultViewer();
        viewer->setZoom(zoom);
        viewer->setPitch(std::numeric_limits<float>::quiet_NaN());
        EXPECT_NEAR(viewer->zoom(), 0.8054, 0.00005);
        EXPECT_NEAR(viewer->pitch(), 0.0, 1e-4);
        EXPECT_TRUE(isFinite(readGlMatrix(GL_PROJECTION_MATRIX)));
        EXPECT_TRUE(isFinite(readGlMatrix(GL_MODELVIEW_MATRIX)));
    }
}

TEST_F(ZylinderViewerTest, PitchStaysOnTheWall) {
    struct PitchCase {
        float asked;
        double kept;
    };
    // Half the wall (31.04) less half the view (25).
    const PitchCase cases[] = {{20.0f, 6.04}, {-20.0f, -6.04}, {5.0f, 5.0}, {-6.0f, -6.0}, {6.5f, 6.04}};
    // Each case gets a fresh viewer, so an earlier pitch cannot affect the next; 5 and -6 lie
    // inside the 6.04 limit, while 6.5 is just past it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        auto viewer = defaultViewer();
        viewer->setPitch(c.asked);
        EXPECT_NEAR(viewer->pitch(), c.kept, 0.005);
    }
}

TEST_F(ZylinderViewerTest, HeadingWrapsIntoOneTurn) {
    struct HeadingCase {
        float asked;
        float kept;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A heading that is not finite leaves the one before (10 from the row
    // before it).
    const HeadingCase cases[] = {{370.0f, 10.0f},   {-10.0f, 350.0f}, {360.0f, 0.0f},     {730.0f, 10.0f},
                                 {0.0f, 0.0f},      {359.5f, 359.5f}, {-370.0f, 350.0f},  {-1.0e-6f, 0.0f},
                                 {1.0e6f, 280.0f},  {-720.25f, 359.75f}, {730.0f, 10.0f}, {nan, 10.0f},
                                 {infinity, 10.0f}, {-infinity, 10.0f}};
    // One viewer serves all cases, because each non-finite row is checked against the heading left
    // by the row before it.
    auto viewer = defaultViewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // 1e6 drops 2777 turns (999720) and leaves 280; -720.25 gains three turns and gives
        // 359.75; -1e-6 must come out as 0, since adding one turn to it in float rounds to 360 and
        // the kept heading stays below one turn.
        viewer->setHeading(c.asked);
        EXPECT_FLOAT_EQ(viewer->heading(), c.kept);
        // Applied at once.
        const Mat4 expected = rotationX(viewer->pitch()) * rotationY(static_cast<double>(c.kept) + 90.0);
        EXPECT_LT(maxDifference(readGlMatrix(GL_MODELVIEW_MATRIX), expected), 1e-5);
    }
}

// Turns and zooms about the pointer across the picture's seam follow the
// same rule as a heading set.
TEST_F(ZylinderViewerTest, EveryWayRoundTheSeamWrapsAlike) {
    auto viewer = defaultViewer();
    viewer->setHeading(1.0f);
    // 1 - 3 = -2 wraps to 358; then 358 + 4 = 362 wraps to 2, and the tolerance allows for float
    // rounding.
    viewer->turn(-3.0f);
    EXPECT_FLOAT_EQ(viewer->heading(), 358.0f);
    viewer->turn(4.0f);
    EXPECT_NEAR(viewer->heading(), 2.0f, 1e-4);
    // The window's left edge looks across the seam: zooming about it moves
    // the heading to the other side of it.
    viewer->setHeading(10.0f);
    // At heading 10 with 66.67 degrees across, the left edge looks at 10 - 33.33 ≈ 336.7; five 1.1
    // steps about the pixel at x 0, y 192 draw the heading toward it and past 0.
    for (int notch = 0; notch < 5; ++notch) viewer->zoomBy(1.1f, 0, 192);
    EXPECT_GE(viewer->heading(), 0.0f);
    EXPECT_LT(viewer->heading(), 360.0f);
    EXPECT_GT(viewer->heading(), 300.0f);
}

TEST_F(ZylinderViewerTest, ResetStartsAtTheLeftEdgeForTheZoomInForce) {
    auto viewer = defaultViewer();
    viewer->setZoom(2.0f);
    viewer->setPitch(3.0f);
    viewer->setRoll(5.0f);
    viewer->setGridShown(true);
    viewer->setHeading(200.0f);
    viewer->reset();
    // Reset sets the heading while the zoom of 2 is still in force, giving half of 66.67 / 2,
    // about 16.67, and only afterwards returns the zoom to 1.
    EXPECT_NEAR(viewer->heading(), 66.67 / 4.0, 0.005);
    EXPECT_FLOAT_EQ(viewer->zoom(), 1.0f);
    EXPECT_FLOAT_EQ(viewer->pitch(), 0.0f);
    EXPECT_FLOAT_EQ(viewer->roll(), 0.0f);
    EXPECT_FALSE(viewer->gridShown());
    EXPECT_FLOAT_EQ(viewer->verticalFov(), 50.0f);
}

TEST_F(ZylinderViewerTest, FallbackProjectionBeforeAPanorama) {
    // Whatever the capture under "+" collects must stay empty through construction, reshape and
    // draw.
    CapturedMessages messages("+");
    ZylinderViewer viewer;
    glMatrixMode(GL_MODELVIEW);
    // A rotation left in the modelview shows that reshape replaces the matrix with identity rather
    // than building on it.
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    viewer.reshape(400, 200);
    EXPECT_FLOAT_EQ(viewer.aspect(), 2.0f);
    // The fallback projection is 50 degrees with the window's aspect and a far plane of 1, against
    // 10 once a panorama is set (see MatricesFollowTheCamera).
    EXPECT_LT(maxDifference(readGlMatrix(GL_PROJECTION_MATRIX),
                            perspectiveMatrix(50.0, 2.0, static_cast<double>(0.1f), 1.0)),
              1e-5);
    EXPECT_LT(maxDifference(readGlMatrix(GL_MODELVIEW_MATRIX), identityMatrix()), 1e-7);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 400);
    EXPECT_EQ(viewport[3], 200);

    // Drawing has nothing to do yet: no fade step, no colour.
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    viewer.draw();
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(viewer.alpha(), 1.0f);
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(ZylinderViewerTest, ResetBeforeAPanoramaKeepsTheFallback) {
    ZylinderViewer viewer;
    viewer.reshape(512, 384);
    viewer.setZoom(3.0f);
    viewer.setGridShown(true);
    viewer.setHeading(100.0f);
    viewer.reset();
    // Without a panorama, reset leaves the heading at 0 instead of half a view width, and the
    // projection stays the fallback one.
    EXPECT_FLOAT_EQ(viewer.heading(), 0.0f);
    EXPECT_FLOAT_EQ(viewer.zoom(), 1.0f);
    EXPECT_FALSE(viewer.gridShown());
    EXPECT_LT(maxDifference(readGlMatrix(GL_PROJECTION_MATRIX),
                            perspectiveMatrix(50.0, 512.0 / 384.0, static_cast<double>(0.1f), 1.0)),
              1e-5);
}

TEST_F(ZylinderViewerTest, MatricesFollowTheCamera) {
    struct CameraCase {
        float heading;
        float pitch;
        float zoom;
        unsigned width;
        unsigned height;
    };
    const CameraCase cases[] = {
        {0.0f, 0.0f, 1.0f, 512, 384}, {123.5f, 4.0f, 1.0f, 512, 384}, {300.0f, -10.0f, 2.5f, 640, 200},
        {45.0f, 0.0f, 0.6f, 300, 300}, {359.0f, 20.0f, 8.0f, 1280, 1024},
    };
    auto viewer = defaultViewer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        viewer->reshape(c.width, c.height);
        viewer->setZoom(c.zoom);
        viewer->setPitch(c.pitch);
        // A scale left in the texture matrix after setZoom and setPitch must be gone after
        // setHeading alone, and the matrix mode must be left at modelview.
        glMatrixMode(GL_TEXTURE);
        glScalef(0.5f, 0.5f, 1.0f);
        viewer->setHeading(c.heading);

        // Zoomed in as far as one picture pixel over 16 window pixels at most.
        const double narrowest = 2.0 * std::atan(2.0 * kPiD / 1801.0 / 16.0 * c.height / 2.0) * 180.0 / kPiD;
        const double vertical = std::min(std::max(50.0 / c.zoom, narrowest), kDefaultWallAngle);
        const double aspect = static_cast<double>(c.width) / c.height;
        // The pitch limit comes from the clamped view: at 12.74 degrees it is 31.04 - 6.37 =
        // 24.67, so 20 is kept; at 20 degrees it is 21.04, so -10 is kept.
        const double limit = kDefaultWallAngle / 2.0 - vertical / 2.0;
        const double pitch = std::max(-limit, std::min(limit, static_cast<double>(c.pitch)));
        EXPECT_NEAR(viewer->pitch(), pitch, 1e-4);
        EXPECT_LT(maxDifference(readGlMatrix(GL_PROJECTION_MATRIX),
                                perspectiveMatrix(vertical, aspect, static_cast<double>(0.1f), 10.0)),
                  1e-4);
        EXPECT_LT(maxDifference(readGlMatrix(GL_MODELVIEW_MATRIX), rotationX(pitch) * rotationY(c.heading + 90.0)),
                  1e-4);
        EXPECT_LT(maxDifference(readGlMatrix(GL_TEXTURE_MATRIX), identityMatrix()), 1e-7);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
    }
}

// The three lines of one setProjection, read back as numbers.
struct ProjectionTrace {
    // Angles are in degrees as printed; start and stop are the heading less and plus half the
    // horizontal view.
    float vfov, hfov, start, stop, heading, pitch, roll;
};

// Fails if fewer than three lines remain from first, or if any line lacks the "Debug Output"
// caption or a final newline; the trailing %1[\n] counts toward each scan only when the newline
// directly follows the last number, so extra text fails the match.
bool parseTrace(const std::vector<CapturedMessage>& lines, size_t first, ProjectionTrace& t) {
    if (first + 3 > lines.size()) return false;
    // Each end buffer holds the one matched newline and its terminator.
    char end[3][2] = {};
    const bool ok =
        std::sscanf(lines[first].text.c_str(), "ZylinderViewer::setProjection() VFOV=%f HFOV=%f%1[\n]", &t.vfov,
                    &t.hfov, end[0]) == 3 &&
        std::sscanf(lines[first + 1].text.c_str(), "ZylinderViewer::setProjection() startAngle=%f stopAngle=%f%1[\n]",
                    &t.start, &t.stop, end[1]) == 3 &&
        std::sscanf(lines[first + 2].text.c_str(), "ZylinderViewer::setProjection() heading=%f pitch=%f roll=%f%1[\n]",
                    &t.heading, &t.pitch, &t.roll, end[2]) == 4;
    for (size_t i = first; i < first + 3; ++i)
        if (lines[i].caption != "Debug Output" || lines[i].text.empty() || lines[i].text.back() != '\n') return false;
    return ok;
}

TEST_F(ZylinderViewerTest, ProjectionIsTracedInCategoryV) {
    auto viewer = std::make_unique<ZylinderViewer>();
    viewer->reshape(512, 384);
    // Capture starts after reshape, and the count of 12 shows that setZoom and setRoll before a
    // panorama trace nothing, so every line comes from the reset in setPanorama.
    CapturedMessages messages("v");
    viewer->setZoom(2.0f);
    viewer->setRoll(7.0f);
    viewer->setPanorama(geometryOnlyPanorama(1801, 345, 256, 1));

    // A reset: heading, pitch, roll and zoom, each through setProjection.
    const auto& lines = messages.messages();
    ASSERT_EQ(lines.size(), 12u);
    // The fourth call, after the zoom returns to 1, prints its angles with six decimals; 66.666672
    // is 50 × 512/384 in float.
    EXPECT_EQ(lines[9].text, "ZylinderViewer::setProjection() VFOV=50.000000 HFOV=66.666672\n");
    ProjectionTrace t{};
    // The reset changes roll third and zoom last, so only the fourth call sees zoom 1 and only the
    // last two see roll 0; the zoom of 2 in force at the start fixes the heading at 16.67 in all
    // four.
    const float zoomOf[4] = {2.0f, 2.0f, 2.0f, 1.0f};
    const float rollOf[4] = {7.0f, 7.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(parseTrace(lines, 3 * i, t)) << lines[3 * i].text << lines[3 * i + 1].text << lines[3 * i + 2].text;
        EXPECT_NEAR(t.vfov, 50.0 / zoomOf[i], 1e-5);
        EXPECT_NEAR(t.hfov, 66.666672 / zoomOf[i], 1e-5);
        EXPECT_NEAR(t.heading, 66.666672 / 4.0, 1e-5);
        EXPECT_NEAR(t.start, t.heading - t.hfov / 2.0, 1e-5);
        EXPECT_NEAR(t.stop, t.heading + t.hfov / 2.0, 1e-5);
        EXPECT_FLOAT_EQ(t.pitch, 0.0f);
        EXPECT_FLOAT_EQ(t.roll, rollOf[i]);
    }

    // The pitch is reported as limited.
    messages.clear();
    // A single setPitch gives exactly one three-line trace carrying the clamped value.
    viewer->setPitch(-20.0f);
    ASSERT_TRUE(parseTrace(lines, 0, t));
    EXPECT_NEAR(t.pitch, -6.04, 0.005);
    EXPECT_EQ(lines.size(), 3u);

    // Nothing else of the viewer talks in this category.
    messages.clear();
    viewer->startFadeIn();
    viewer->updateFade();
    EXPECT_TRUE(lines.empty());
}

TEST_F(ZylinderViewerTest, EmptyWindowKeepsTheLastAspect) {
    for (const bool withPanorama : {false, true}) {
        SCOPED_TRACE(withPanorama);
        // Both the fallback projection and the panorama projection must survive a zero width or
        // height.
        auto viewer = withPanorama ? defaultViewer() : std::make_unique<ZylinderViewer>();
        viewer->reshape(512, 384);
        const Mat4 before = readGlMatrix(GL_PROJECTION_MATRIX);
        const unsigned sizes[][2] = {{512, 0}, {0, 0}, {0, 384}};
        for (const auto& size : sizes) {
            // Width, height and viewport follow the zero sizes, but the aspect and projection keep
            // the last non-empty window's values, so nothing infinite reaches GL.
            viewer->reshape(size[0], size[1]);
            EXPECT_EQ(viewer->width(), size[0]);
            EXPECT_EQ(viewer->height(), size[1]);
            EXPECT_FLOAT_EQ(viewer->aspect(), 512.0f / 384.0f);
            const Mat4 after = readGlMatrix(GL_PROJECTION_MATRIX);
            EXPECT_TRUE(isFinite(after));
            EXPECT_LT(maxDifference(after, before), 1e-6);
            GLint viewport[4] = {};
            glGetIntegerv(GL_VIEWPORT, viewport);
            EXPECT_EQ(viewport[2], static_cast<GLint>(size[0]));
            EXPECT_EQ(viewport[3], static_cast<GLint>(size[1]));
        }
        viewer->reshape(800, 400);
        EXPECT_FLOAT_EQ(viewer->aspect(), 2.0f);
    }
}

TEST_F(ZylinderViewerTest, PanoramaFadesInOverTheFirst250Frames) {
    ZylinderViewer viewer;
    viewer.reshape(512, 384);
    viewer.setPanorama(loadedPanorama(positionImage(64, 32), 32, 0));
    ASSERT_NE(viewer.panorama(), nullptr);
    // Setting a loaded panorama starts the fade at alpha 0.
    EXPECT_TRUE(viewer.fadingIn());
    EXPECT_FLOAT_EQ(viewer.alpha(), 0.0f);

    GLfloat colour[4] = {};
    for (int frame = 1; frame <= 252; ++frame) {
        SCOPED_TRACE(frame);
        viewer.draw();
        glGetFloatv(GL_CURRENT_COLOR, colour);
        // Each draw adds 0.004 before drawing, so frame 1 draws at 0.004 and frame 250 reaches 1;
        // the colour is black, only its alpha rises, and blending is on until then.
        const double expected = std::min(1.0, frame * 0.004);
        ASSERT_NEAR(colour[3], expected, 1e-4);
        ASSERT_FLOAT_EQ(colour[0] + colour[1] + colour[2], 0.0f);
        ASSERT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, frame < 250);
        // fadingIn is compared as a number: 1 while the fade runs and 0 once it ends at frame 250.
        ASSERT_EQ(viewer.fadingIn(), frame < 250 ? 1 : 0);
    }

    // Motion blur lowers alpha; it climbs back more slowly.
    viewer.setAlpha(0.3f);
    viewer.draw();
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // After a lowered alpha the step is 0.002, half the fade-in step, so 0.3 becomes 0.302 and
    // blending comes back on.
    EXPECT_NEAR(colour[3], 0.302, 1e-5);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_TRUE);
    int frames = 1;
    // The cap of 1000 stops the loop if alpha never reaches 1; at 0.002 a frame, about 0.7 / 0.002
    // = 350 steps are needed.
    while (viewer.alpha() < 1.0f && frames < 1000) {
        viewer.draw();
        ++frames;
    }
    EXPECT_EQ(frames, 351);
    EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
    EXPECT_FALSE(viewer.fadingIn());
}

TEST_F(ZylinderViewerTest, ViewerOwnsAndReplacesItsPanorama) {
    auto viewer = std::make_unique<ZylinderViewer>();
    viewer->reshape(512, 384);
    viewer->setPanorama(loadedPanorama(positionImage(64, 32), 32, 1));
    std::vector<GLuint> first;
    // The texture names of the first panorama's tiles are kept to check that replacing the
    // panorama deletes them.
    for (const auto& tile : viewer->panorama()->tiles) first.push_back(tile->textureId());
    // 300 draws run past the 250-frame fade.
    for (int i = 0; i < 300; ++i) viewer->draw();
    ASSERT_FLOAT_EQ(viewer->alpha(), 1.0f);

    // Replacing the panorama deletes every old texture and restarts the fade from 0.
    viewer->setPanorama(loadedPanorama(positionImage(32, 32), 32, 1));
    for (const GLuint id : first) EXPECT_EQ(glIsTexture(id), GL_FALSE) << id;
    EXPECT_TRUE(viewer->fadingIn());
    EXPECT_FLOAT_EQ(viewer->alpha(), 0.0f);

    std::vector<GLuint> second;
    for (const auto& tile : viewer->panorama()->tiles) second.push_back(tile->textureId());
    // Destroying the viewer deletes the current panorama's textures as well.
    viewer = nullptr;
    for (const GLuint id : second) EXPECT_EQ(glIsTexture(id), GL_FALSE) << id;
}

TEST_F(ZylinderViewerTest, NoPanoramaMeansTheFallbackAgain) {
    ZylinderViewer viewer;
    viewer.reshape(512, 384);
    viewer.setPanorama(loadedPanorama(positionImage(64, 32), 32, 0));
    ASSERT_NE(viewer.panorama(), nullptr);
    // Clearing the panorama returns both matrices to the fallback of a fresh viewer.
    viewer.setPanorama(nullptr);
    EXPECT_EQ(viewer.panorama(), nullptr);
    EXPECT_LT(maxDifference(readGlMatrix(GL_PROJECTION_MATRIX),
                            perspectiveMatrix(50.0, 512.0 / 384.0, static_cast<double>(0.1f), 1.0)),
              1e-5);
    EXPECT_LT(maxDifference(readGlMatrix(GL_MODELVIEW_MATRIX), identityMatrix()), 1e-7);

    // Drawing has nothing left to draw: the frame, the current colour, the
    // fade and the blending stay as they were.
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    const float alpha = viewer.alpha();
    const GLboolean blending = glIsEnabled(GL_BLEND);
    viewer.draw();
    glFinish();
    std::vector<unsigned char> frame(512 * 384 * 4);
    // Rows are read tightly packed, and the GL default alignment of 4 is restored for later tests.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 512, 384, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    size_t touched = 0;
    // Only red, green and blue are compared; the alpha of the cleared frame is not checked.
    for (size_t i = 0; i < frame.size(); i += 4)
        if (frame[i] != 255 || frame[i + 1] != 0 || frame[i + 2] != 255) ++touched;
    EXPECT_EQ(touched, 0u);
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    EXPECT_FLOAT_EQ(viewer.alpha(), alpha);
    EXPECT_EQ(glIsEnabled(GL_BLEND), blending);
    // draw must also raise no GL error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

namespace {

// The view mode's changes are traced in 'v' with the view's name.
TEST_F(ZylinderViewerTest, ViewModeChangesAreTracedByName) {
    auto viewer = std::make_unique<ZylinderViewer>();
    viewer->reshape(512, 384);
    viewer->setPanorama(geometryOnlyPanorama(1801, 345, 256, 1));
    CapturedMessages messages("v");
    // setProjection also traces in 'v', so only lines starting with "View: " are kept; rfind at
    // position 0 is a prefix test.
    const auto viewLines = [&] {
        std::vector<std::string> lines;
        for (const auto& line : messages.messages())
            if (line.text.rfind("View: ", 0) == 0) lines.push_back(line.text);
        return lines;
    };
    // From perspective, the toggle gives Pannini at 1.0 and each -0.1 step lowers it by a tenth;
    // the second toggle returns to perspective, and setting 0.5 switches back to Pannini at that
    // distance.
    viewer->toggleEyeDistance();
    viewer->stepEyeDistance(-0.1);
    viewer->stepEyeDistance(-0.1);
    viewer->toggleEyeDistance();
    viewer->setEyeDistance(0.5);
    EXPECT_EQ(viewLines(), (std::vector<std::string>{"View: Pannini 1.0\n", "View: Pannini 0.9\n", "View: Pannini 0.8\n",
                                                     "View: perspective\n", "View: Pannini 0.5\n"}));
}

}  // namespace
