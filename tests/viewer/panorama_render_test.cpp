// Frames drawn by the viewer, read back from the frame buffer: a picture
// whose colours give its own pixel position shows, at every sampled window
// pixel, the place on the wall that the camera looks at there.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/zylinder_viewer.h"

namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
constexpr int kPictureWidth = 512;
constexpr int kPictureHeight = 128;
constexpr int kTileSize = 64;

struct RenderCase {
    int borderMode;
    GLint filter;
};

class PanoramaRender : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
        viewer.reshape(kWindowWidth, kWindowHeight);
        viewer.setPanorama(loadedPanorama(positionImage(kPictureWidth, kPictureHeight), kTileSize,
                                          GetParam().borderMode, GetParam().filter));
        ASSERT_NE(viewer.panorama(), nullptr);
        // Opaque from the first frame.
        viewer.setAlpha(1.0f);
    }

    // Content pitch of the tiles in picture pixels.
    int pitch() const { return GetParam().borderMode == 1 ? kTileSize - 2 : kTileSize; }

    // Within 1.5 pixels of a tile edge, where plain tiles (and tiles whose
    // OpenGL border the driver dropped) filter in the clamp colour.
    bool nearTileEdge(double position) const {
        const double inTile = std::fmod(position, pitch());
        return inTile < 1.5 || inTile > pitch() - 1.5;
    }

    ZylinderViewer viewer;
};

struct View {
    float heading;
    float pitch;
    float zoom;
};

TEST_P(PanoramaRender, EachPixelShowsTheWallPointItLooksAt) {
    const View views[] = {{0.0f, 0.0f, 1.0f},   {90.0f, 0.0f, 1.0f},  {200.5f, 5.0f, 1.0f},
                          {333.0f, -8.0f, 1.0f}, {45.0f, 3.0f, 2.0f}, {271.0f, 0.0f, 0.5f}};
    const int samples[][2] = {{256, 192}, {20, 20}, {491, 20}, {20, 363}, {491, 363}, {256, 30}, {100, 300}, {400, 250}};
    // Borders that are filtered from the neighbours are invisible.
    const bool seamless = GetParam().borderMode == 1 || GetParam().filter == GL_NEAREST;
    int checked = 0;
    for (const auto& view : views) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.setZoom(view.zoom);
        viewer.setPitch(view.pitch);
        viewer.setHeading(view.heading);
        viewer.draw();
        glFinish();
        for (const auto& sample : samples) {
            const WallPoint seen = wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), kWindowWidth,
                                                 kWindowHeight, sample[0], sample[1], kPictureWidth, kPictureHeight);
            if (!seamless && (nearTileEdge(seen.u) || nearTileEdge(seen.v))) continue;
            const Rgba pixel = readBackPixel(sample[0], sample[1]);
            SCOPED_TRACE(::testing::Message() << "heading " << view.heading << " pitch " << viewer.pitch() << " zoom "
                                              << viewer.zoom() << " at " << sample[0] << "," << sample[1] << ": "
                                              << "expected picture " << seen.u << "," << seen.v << ", colour "
                                              << int(pixel.r) << "," << int(pixel.g) << "," << int(pixel.b));
            ASSERT_EQ(pixel.b, 128) << "not the picture";
            // Red is x / 2 and green 2 y: compare with the middle of what each
            // can mean, so a pixel and a half covers the rounding.
            double du = (2.0 * pixel.r + 1.0) - seen.u;
            du -= kPictureWidth * std::round(du / kPictureWidth);  // the wall is a circle
            const double dv = (pixel.g / 2.0 + 0.5) - seen.v;
            EXPECT_LE(std::fabs(du), 1.5);
            EXPECT_LE(std::fabs(dv), 1.5);
            ++checked;
        }
    }
    EXPECT_GE(checked, 30);
}

TEST_P(PanoramaRender, GridIsDrawnInRedAndWhiteOverThePicture) {
    // The edge between columns 0 and 1 at the window's middle.
    viewer.setHeading(static_cast<float>(pitch()) * 360.0f / kPictureWidth);
    auto countGridPixels = [](int& red, int& white) {
        std::vector<unsigned char> frame(kWindowWidth * kWindowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        red = white = 0;
        for (size_t i = 0; i < frame.size(); i += 4) {
            if (frame[i] == 255 && frame[i + 1] == 0 && frame[i + 2] == 0) ++red;
            if (frame[i] == 255 && frame[i + 1] == 255 && frame[i + 2] == 255) ++white;
        }
    };
    int red = 0, white = 0;
    viewer.draw();
    glFinish();
    countGridPixels(red, white);
    EXPECT_EQ(red + white, 0) << "the picture itself has no such colours";

    viewer.setGridShown(1);
    viewer.draw();
    glFinish();
    countGridPixels(red, white);
    EXPECT_GT(red, 300);
    EXPECT_GT(white, 300);
    // The column edge is a red vertical line through the middle.
    for (const int y : {60, 130, 250, 330}) {
        bool found = false;
        for (int x = kWindowWidth / 2 - 3; x <= kWindowWidth / 2 + 3 && !found; ++x) {
            const Rgba pixel = readBackPixel(x, y);
            found = pixel.r == 255 && pixel.g == 0 && pixel.b == 0;
        }
        EXPECT_TRUE(found) << "no red at height " << y;
    }
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_FLOAT_EQ(colour[2], 0.0f);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
}

// However wide the view or odd the angles, only columns of the grid are
// drawn (the sanitizer build catches any other), and every one of them.
TEST_P(PanoramaRender, WideAndOddRangesStayOnTheGrid) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float ranges[][2] = {{-100.0f, 100.0f}, {-7.0f, 7.5f}, {1.0f, 7.0f}, {nan, 1.0f}, {-1.0e30f, -1.0e30f}};
    for (const auto& range : ranges) viewer.panorama()->drawRange(range[0], range[1]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A window 64 times wider than high: a field of view of 3200 degrees.
    viewer.reshape(4096, 64);
    EXPECT_GT(viewer.horizontalFov(), 720.0f);
    viewer.draw();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    viewer.reshape(kWindowWidth, kWindowHeight);
}

TEST_P(PanoramaRender, BandsAreUntexturedRingsBeyondTheWall) {
    // Look straight down, past the pitch limit the viewer keeps.
    viewer.setHeading(0.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(80.0f, 1.0f, 0.0f, 0.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 1.0f, 0.0f);
    viewer.panorama()->drawBands();
    glFinish();
    const Rgba centre = readBackPixel(kWindowWidth / 2, kWindowHeight / 2);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(centre.g, 255);
    EXPECT_EQ(centre.b, 0);
    EXPECT_EQ(glIsEnabled(GL_TEXTURE_2D), GL_TRUE);
}

// Small cells share pages, yet the grid shows the edge of every cell: along
// the window's middle row, wherever the wall point seen passes from one cell
// column to the next, a red line is at hand.
TEST(PanoramaGrid, SmallTilesShowEveryCellEdge) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE("border " + std::to_string(mode));
        const int cell = mode == 1 ? 6 : 8;  // the pitch of 8-texel tiles
        ZylinderViewer viewer;
        viewer.reshape(kWindowWidth, kWindowHeight);
        viewer.setPanorama(loadedPanorama(positionImage(kPictureWidth, kPictureHeight), 8, mode, GL_LINEAR));
        ASSERT_NE(viewer.panorama(), nullptr);
        ASSERT_GT(viewer.panorama()->cellsPerPage, 1);
        viewer.setAlpha(1.0f);
        viewer.setGridShown(true);
        viewer.setHeading(100.0f);
        viewer.draw();
        glFinish();
        const int y = kWindowHeight / 2;
        std::vector<Rgba> row(kWindowWidth);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, y, kWindowWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        int edges = 0;
        for (int x = 3; x + 4 < kWindowWidth; ++x) {
            const WallPoint here = wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), kWindowWidth,
                                                 kWindowHeight, x, y, kPictureWidth, kPictureHeight);
            const WallPoint next = wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), kWindowWidth,
                                                 kWindowHeight, x + 1, y, kPictureWidth, kPictureHeight);
            if (std::floor(here.u / cell) == std::floor(next.u / cell)) continue;
            ++edges;
            bool red = false;
            for (int at = x - 2; at <= x + 3; ++at) red = red || (row[at].r == 255 && row[at].g == 0 && row[at].b == 0);
            EXPECT_TRUE(red) << "no red near window column " << x << ", picture column " << next.u;
        }
        EXPECT_GT(edges, 8);
    }
}

INSTANTIATE_TEST_SUITE_P(BorderModes, PanoramaRender,
                         ::testing::Values(RenderCase{0, GL_NEAREST}, RenderCase{0, GL_LINEAR},
                                           RenderCase{1, GL_NEAREST}, RenderCase{1, GL_LINEAR},
                                           RenderCase{2, GL_NEAREST}, RenderCase{2, GL_LINEAR}),
                         [](const ::testing::TestParamInfo<RenderCase>& param) {
                             return "Mode" + std::to_string(param.param.borderMode) +
                                    (param.param.filter == GL_LINEAR ? "Linear" : "Nearest");
                         });

}  // namespace
