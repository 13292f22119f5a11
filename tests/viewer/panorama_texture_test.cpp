// How the panorama's tiles are filtered and drawn: mipmap levels when
// filtering is on, exact texels when it is off, no moiré and no seam when a
// view minifies the picture, and the texture environment mode set for the
// draw and put back after it.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/zylinder_viewer.h"

namespace {

// A small viewport on a wide picture: at zoom 0.5 (a vertical field of view
// of 100 degrees) the centre of the view shows about four picture columns per
// window pixel.
constexpr int kViewWidth = 128;
constexpr int kViewHeight = 96;
constexpr int kStripesWidth = 1024;
constexpr int kStripesHeight = 512;

// Columns alternately black and white, one pixel wide: any view that
// minifies it without averaging shows black, white or a beat pattern.
std::unique_ptr<Image> stripes(int width, int height) {
    auto image = std::make_unique<Image>(width, height, 3, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char v = x % 2 ? 255 : 0;
            unsigned char* p = image->pixel(x, y);
            p[0] = p[1] = p[2] = v;
        }
    return image;
}

std::vector<unsigned char> readView() {
    std::vector<unsigned char> pixels(static_cast<size_t>(kViewWidth) * kViewHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kViewWidth, kViewHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

class PanoramaTexture : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
    }
    void TearDown() override { resetGlState(); }
};

GLint boundParameter(GLenum name) {
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint boundLevelWidth(int level) {
    GLint width = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    return width;
}

// Blending two levels where the hardware filters, one level where the CPU
// does.
TEST_P(PanoramaTexture, FilteredTilesGetMipmapLevelsAndClampToTheirEdge) {
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software renderer" : "hardware renderer");
        TextureCaps caps = queryTextureCaps();
        caps.softwareRenderer = software;
        const ScopedTextureCaps driver(caps);
        // 100 x 40 at tile size 32: full, partial and one-row-high cells alike.
        auto panorama = loadedPanorama(positionImage(100, 40), 32, GetParam(), GL_LINEAR);
        ASSERT_NE(panorama, nullptr);
        for (const auto& tile : panorama->tiles) {
            glBindTexture(GL_TEXTURE_2D, tile->textureId());
            EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), software ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
            EXPECT_EQ(boundParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            EXPECT_EQ(boundParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
            EXPECT_EQ(boundParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
            const GLint base = boundLevelWidth(0);
            EXPECT_EQ(boundLevelWidth(1), std::max(1, base / 2)) << "level 0 is " << base << " wide";
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

TEST_P(PanoramaTexture, UnfilteredTilesHaveOneLevelAndNearestTexels) {
    auto panorama = loadedPanorama(positionImage(100, 40), 32, GetParam(), GL_NEAREST);
    ASSERT_NE(panorama, nullptr);
    for (const auto& tile : panorama->tiles) {
        glBindTexture(GL_TEXTURE_2D, tile->textureId());
        EXPECT_EQ(boundParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(boundParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(boundLevelWidth(1), 0);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Views of one-pixel stripes minified about four times, at headings clear
// of the wall's seam, each an even grey.
void expectStripesZoomedOutGrey(int borderMode, int tileSize) {
    ZylinderViewer viewer;
    viewer.reshape(kViewWidth, kViewHeight);
    viewer.setPanorama(loadedPanorama(stripes(kStripesWidth, kStripesHeight), tileSize, borderMode, GL_LINEAR));
    ASSERT_NE(viewer.panorama(), nullptr);
    EXPECT_EQ(viewer.panorama()->cellsPerPage > 1, tileSize < 128) << "small tiles share pages";
    viewer.setAlpha(1.0f);
    viewer.setZoom(0.5f);
    // The views keep clear of the wall's 360-degree seam, where the picture's
    // last column meets its first: the ring does not wrap there, so the
    // software-bordered tiles repeat each edge column into their levels.
    for (const float heading : {90.0f, 137.0f, 180.0f, 270.0f}) {
        SCOPED_TRACE("heading " + std::to_string(heading));
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.setPitch(0.0f);
        viewer.setHeading(heading);
        viewer.draw();
        glFinish();
        const std::vector<unsigned char> view = readView();
        int darkest = 255, lightest = 0, notGrey = 0;
        for (size_t i = 0; i < view.size(); i += 4) {
            const int r = view[i], g = view[i + 1], b = view[i + 2];
            ASSERT_TRUE(r == g && g == b) << "pixel " << i / 4 << " is not grey: " << r << "," << g << "," << b;
            darkest = std::min(darkest, r);
            lightest = std::max(lightest, r);
            if (r < 96 || r > 160) ++notGrey;
        }
        EXPECT_EQ(notGrey, 0) << "darkest " << darkest << ", lightest " << lightest;
        EXPECT_LE(lightest - darkest, 32);
    }
}

// Even grey where the picture is minified: no moiré from skipped columns,
// and no darker line where tiles meet, at any level the view reads, with
// either filter.
TEST_P(PanoramaTexture, StripesZoomedOutShowAnEvenGrey) {
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "one level" : "two levels blended");
        TextureCaps caps = queryTextureCaps();
        caps.softwareRenderer = software;
        const ScopedTextureCaps driver(caps);
        // Tiles of their own, and small ones sharing pages.
        for (const int tileSize : {128, 64, 8, 4}) {
            SCOPED_TRACE("tile " + std::to_string(tileSize));
            expectStripesZoomedOutGrey(GetParam(), tileSize);
        }
    }
}

// The tiles' mode is set for the draw, whatever the unit held, and the
// unit's own put back: GL_MODULATE would halve the colours here.
TEST_P(PanoramaTexture, DrawingSetsTheTilesEnvironmentModeAndPutsTheUnitsBack) {
    ZylinderViewer viewer;
    viewer.reshape(kViewWidth, kViewHeight);
    auto image = std::make_unique<Image>(256, 128, 3, 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            unsigned char* p = image->pixel(x, y);
            p[0] = 200;
            p[1] = 100;
            p[2] = 40;
        }
    viewer.setPanorama(loadedPanorama(std::move(image), 64, GetParam(), GL_NEAREST));
    ASSERT_NE(viewer.panorama(), nullptr);
    viewer.setAlpha(1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    viewer.draw();
    glFinish();
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE);
    const Rgba centre = readBackPixel(kViewWidth / 2, kViewHeight / 2);
    EXPECT_EQ(centre.r, 200);
    EXPECT_EQ(centre.g, 100);
    EXPECT_EQ(centre.b, 40);
}

INSTANTIATE_TEST_SUITE_P(BorderModes, PanoramaTexture, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) { return "Mode" + std::to_string(param.param); });

}  // namespace
