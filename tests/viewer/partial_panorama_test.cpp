// A picture that covers only part of the circle, drawn and read back: every
// window pixel shows the wall point the camera model puts there, the view
// stops at the picture's ends, the zoom floor keeps the arc or the height in
// the window, the wheel's zoom keeps the point under the pointer, and
// pictures of any proportions show.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/view_rays.h"
#include "viewer/zylinder_viewer.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
constexpr int kTileSize = 64;

class PartialPanorama : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
        viewer.reshape(kWindowWidth, kWindowHeight);
    }

    // Shows a position-coded picture of pictureWidth x pictureHeight over
    // `coverage` degrees, opaque from the first frame.
    void show(int width, int height, float coverage) {
        pictureWidth = width;
        pictureHeight = height;
        pictureCoverage = coverage;
        // Plain tiles that divide the picture evenly and no filtering: every
        // texel is exactly where the model puts it.
        viewer.setPanorama(loadedPanorama(positionImage(width, height), kTileSize, 0, GL_NEAREST, coverage));
        ASSERT_NE(viewer.panorama(), nullptr);
        viewer.setAlpha(1.0f);
    }

    // Draws one frame over a magenta background and reads it back, rows from
    // the bottom.
    std::vector<unsigned char> frame() {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.draw();
        glFinish();
        std::vector<unsigned char> pixels(static_cast<size_t>(kWindowWidth) * kWindowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }

    static const unsigned char* at(const std::vector<unsigned char>& pixels, int x, int y) {
        return &pixels[(static_cast<size_t>(y) * kWindowWidth + static_cast<size_t>(x)) * 4];
    }

    // The picture column a pixel's colour says (red is x / 2), as the middle
    // of the two it can mean.
    static double columnShown(const unsigned char* p) { return 2.0 * p[0] + 1.0; }
    static double rowShown(const unsigned char* p) { return p[1] / 2.0 + 0.5; }

    WallPoint expected(int x, int y) const {
        return wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), kWindowWidth, kWindowHeight, x, y,
                             pictureWidth, pictureHeight, pictureCoverage);
    }

    // Every pixel is the picture's (blue 128), none the background.
    static int pixelsOutsideThePicture(const std::vector<unsigned char>& pixels) {
        int outside = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            if (pixels[i + 2] != 128) ++outside;
        return outside;
    }

    // Compares a grid of sampled pixels with the camera model.
    void expectFrameMatchesTheModel(const std::vector<unsigned char>& pixels) {
        int checked = 0;
        for (int y = 2; y < kWindowHeight; y += 38) {
            for (int x = 3; x < kWindowWidth; x += 41) {
                const WallPoint seen = expected(x, y);
                const unsigned char* p = at(pixels, x, y);
                ASSERT_EQ(p[2], 128) << "not the picture at " << x << "," << y;
                EXPECT_NEAR(columnShown(p), seen.u, 1.5) << x << "," << y;
                EXPECT_NEAR(rowShown(p), seen.v, 1.5) << x << "," << y;
                ++checked;
            }
        }
        EXPECT_GE(checked, 100);
    }

    ZylinderViewer viewer;
    int pictureWidth = 0;
    int pictureHeight = 0;
    float pictureCoverage = 360.0f;
};

TEST_F(PartialPanorama, WallAngleOfEveryPixelFollowsTheCoverage) {
    show(512, 128, 180.0f);
    // A wall pixel is as high as on a full circle of the same picture: the
    // radius follows from the width and the coverage.
    EXPECT_NEAR(viewer.panorama()->radius, 4.0 / kPiD, 1e-6);
    struct View {
        float turn, tilt, zoom;
    };
    const View views[] = {{0.0f, 0.0f, 1.0f}, {70.0f, 3.0f, 1.0f}, {40.0f, -5.0f, 2.5f}, {500.0f, 0.0f, 1.0f}};
    for (const View& v : views) {
        SCOPED_TRACE(::testing::Message() << "turn " << v.turn << " tilt " << v.tilt << " zoom " << v.zoom);
        viewer.reset();
        viewer.zoomBy(v.zoom);
        viewer.turn(v.turn);
        viewer.tilt(v.tilt);
        const std::vector<unsigned char> pixels = frame();
        expectFrameMatchesTheModel(pixels);
        EXPECT_EQ(pixelsOutsideThePicture(pixels), 0);
    }
}

TEST_F(PartialPanorama, StartViewHasTheLeftEdgeAtTheWindowsLeftEdge) {
    show(512, 128, 180.0f);
    viewer.zoomBy(2.0f);
    viewer.turn(60.0f);
    viewer.setGridShown(1);
    viewer.reset();
    // Zoom 1 would show more than the wall's 42.88 degrees of height.
    EXPECT_NEAR(viewer.zoom(), 50.0 / (2.0 * std::atan(kPiD / 8.0) * 180.0 / kPiD), 1e-4);
    EXPECT_FLOAT_EQ(viewer.pitch(), 0.0f);
    EXPECT_EQ(viewer.gridShown(), 0);
    const std::vector<unsigned char> pixels = frame();
    // The window's first column shows the picture's first columns; one
    // window pixel is 0.27 picture pixels here.
    EXPECT_LE(columnShown(at(pixels, 0, kWindowHeight / 2)), 2.0);
    EXPECT_NEAR(expected(0, kWindowHeight / 2).u, 0.0, 0.3);
    EXPECT_EQ(pixelsOutsideThePicture(pixels), 0);
}

TEST_F(PartialPanorama, TurningStopsWithTheEndAtTheWindowsEdge) {
    show(512, 128, 180.0f);
    for (const float tilt : {0.0f, 6.0f, -6.0f}) {
        for (const float turn : {-1000.0f, 1000.0f}) {
            SCOPED_TRACE(::testing::Message() << "tilt " << tilt << " turn " << turn);
            viewer.reset();
            viewer.zoomBy(1.5f);
            viewer.tilt(tilt);
            for (int i = 0; i < 20; ++i) viewer.turn(turn / 20.0f);
            const std::vector<unsigned char> pixels = frame();
            // Nothing beyond the end shows, not even in a tilted corner.
            EXPECT_EQ(pixelsOutsideThePicture(pixels), 0);
            expectFrameMatchesTheModel(pixels);
            // Level, the end touches the window's edge at mid-height: the
            // picture column there is within a window pixel (0.4 picture
            // pixels) of the end.
            if (tilt == 0.0f) {
                const int edgeX = turn < 0.0f ? 0 : kWindowWidth - 1;
                const double end = turn < 0.0f ? 0.0 : pictureWidth;
                EXPECT_NEAR(expected(edgeX, kWindowHeight / 2).u, end, 0.5);
            }
        }
    }
}

TEST_F(PartialPanorama, ZoomingOutStopsWhereTheHeightOrTheArcFits) {
    struct FloorCase {
        int width, height;
        float coverage;
        bool widthFits;  // the arc fills the window's width before the height fills its height
    };
    // 512 x 128 over 180 degrees: the wall is 42.9 degrees high, the arc
    // wider than any window. 128 x 128 over 30 degrees: 29.4 high, but a
    // 512 x 384 window at 22.8 degrees already spans the 30.
    const FloorCase cases[] = {{512, 128, 180.0f, false}, {128, 128, 30.0f, true}};
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.coverage);
        show(c.width, c.height, c.coverage);
        for (int i = 0; i < 60; ++i) viewer.zoomBy(0.9f);
        const float floor = viewer.zoom();
        viewer.zoomBy(0.9f);
        EXPECT_FLOAT_EQ(viewer.zoom(), floor);
        viewer.setHeading(c.coverage / 2.0f);
        const std::vector<unsigned char> pixels = frame();
        EXPECT_EQ(pixelsOutsideThePicture(pixels), 0);
        expectFrameMatchesTheModel(pixels);
        const unsigned char* left = at(pixels, 0, kWindowHeight / 2);
        const unsigned char* right = at(pixels, kWindowWidth - 1, kWindowHeight / 2);
        const unsigned char* bottom = at(pixels, kWindowWidth / 2, 0);
        const unsigned char* top = at(pixels, kWindowWidth / 2, kWindowHeight - 1);
        if (c.widthFits) {
            EXPECT_LE(columnShown(left), 2.0);
            EXPECT_GE(columnShown(right), c.width - 2.0);
            EXPECT_GT(rowShown(bottom), 2.0);
        } else {
            EXPECT_LE(rowShown(bottom), 1.5);
            EXPECT_GE(rowShown(top), c.height - 1.5);
            EXPECT_GT(columnShown(left), 2.0);
        }
    }
}

TEST_F(PartialPanorama, WheelZoomKeepsTheWallPointUnderThePointer) {
    for (const float coverage : {180.0f, 360.0f}) {
        SCOPED_TRACE(coverage);
        show(512, 128, coverage);
        viewer.zoomBy(1.6f);
        viewer.turn(40.0f);
        // GLUT pixels, from the top.
        const int pointers[][2] = {{400, 100}, {60, 300}, {300, 200}};
        for (const auto& pointer : pointers) {
            SCOPED_TRACE(::testing::Message() << pointer[0] << "," << pointer[1]);
            const int readY = kWindowHeight - 1 - pointer[1];
            const WallPoint before = expected(pointer[0], readY);
            const float zoom = viewer.zoom();
            viewer.zoomBy(1.1f, pointer[0], pointer[1]);
            EXPECT_NEAR(viewer.zoom(), zoom * 1.1f, 1e-5);
            // Within a window pixel, in picture pixels at this zoom.
            const double pixelInPicture = 128.0 / (viewer.panorama()->height / viewer.panorama()->radius) *
                                          (viewer.verticalFov() * kPiD / 180.0) / kWindowHeight;
            const WallPoint after = expected(pointer[0], readY);
            EXPECT_NEAR(after.u, before.u, pixelInPicture);
            EXPECT_NEAR(after.v, before.v, pixelInPicture);
            const std::vector<unsigned char> pixels = frame();
            EXPECT_NEAR(columnShown(at(pixels, pointer[0], readY)), before.u, 1.5);
            EXPECT_NEAR(rowShown(at(pixels, pointer[0], readY)), before.v, 1.5);
        }
    }
}

TEST_F(PartialPanorama, WheelOutAtTheFloorChangesNothing) {
    show(512, 128, 180.0f);
    for (int i = 0; i < 60; ++i) viewer.zoomBy(0.9f, 100, 100);
    viewer.turn(30.0f);
    const float heading = viewer.heading(), pitch = viewer.pitch(), zoom = viewer.zoom();
    viewer.zoomBy(0.9f, 100, 100);
    viewer.zoomBy(0.9f, 500, 10);
    EXPECT_EQ(viewer.heading(), heading);
    EXPECT_EQ(viewer.pitch(), pitch);
    EXPECT_EQ(viewer.zoom(), zoom);
}

TEST_F(PartialPanorama, PicturesOfAnyProportionShow) {
    struct ShapeCase {
        int width, height;
        float coverage;
    };
    // A portrait photo round the full circle puts the wall close to the eye;
    // a 4:1 strip over 20 degrees puts it 11.5 units away.
    const ShapeCase cases[] = {{1080, 1920, 0.0f}, {512, 128, 20.0f}, {64, 1024, 0.0f}, {512, 64, 5.0f},
                               {1, 1000, 0.0f},     {1000, 1, 0.0f},   {3, 3, 1.0f},    {2000, 8, 360.0f}};
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " over " << c.coverage);
        auto image = std::make_unique<Image>(c.width, c.height, 3, 1);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                unsigned char* p = image->pixel(x, y);
                p[0] = 40;
                p[1] = 90;
                p[2] = 128;
            }
        viewer.setPanorama(loadedPanorama(std::move(image), 256, 1, GL_NEAREST, c.coverage));
        ASSERT_NE(viewer.panorama(), nullptr);
        viewer.setAlpha(1.0f);
        for (const float zoom : {1.0f, 0.1f, 4.0f}) {
            viewer.zoomBy(zoom);
            const std::vector<unsigned char> pixels = frame();
            EXPECT_EQ(pixelsOutsideThePicture(pixels), 0) << "zoom " << viewer.zoom();
        }
    }
}

TEST_F(PartialPanorama, GridFollowsTheArc) {
    show(512, 128, 180.0f);
    viewer.setHeading(45.0f);
    viewer.setGridShown(1);
    const std::vector<unsigned char> pixels = frame();
    // Window columns that are red from top to bottom: the tiles' vertical
    // edges.
    std::vector<int> edgesSeen;
    for (int x = 0; x < kWindowWidth; ++x) {
        int red = 0;
        for (int y = 0; y < kWindowHeight; ++y) {
            const unsigned char* p = at(pixels, x, y);
            if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++red;
        }
        if (red > kWindowHeight * 3 / 4) edgesSeen.push_back(x);
    }
    // Tile columns are 64 of 512 pixels over half the circle: an edge every
    // 22.5 degrees, seen at the window column where the model puts it.
    const double halfWidthTan = static_cast<double>(kWindowWidth) / kWindowHeight *
                                std::tan(viewer.verticalFov() * kPiD / 360.0);
    std::vector<int> edgesExpected;
    for (int k = 0; k <= 8; ++k) {
        const double off = (k * 22.5 - viewer.heading()) * kPiD / 180.0;
        const double x = kWindowWidth / 2.0 * (1.0 + std::tan(off) / halfWidthTan);
        if (std::fabs(off) < kPiD / 2.0 && x >= 1.0 && x <= kWindowWidth - 1.0) edgesExpected.push_back(static_cast<int>(x));
    }
    ASSERT_GE(edgesExpected.size(), 2u);
    ASSERT_EQ(edgesSeen.size(), edgesExpected.size());
    for (size_t i = 0; i < edgesSeen.size(); ++i) EXPECT_NEAR(edgesSeen[i], edgesExpected[i], 1.5);
}

}  // namespace
