// The bordered tiles: their trace lines, what GL reports for their uploads,
// the software tile's texture matrix, and what a drawn tile puts on screen.
#include "tiles/tile_border.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"

namespace {

using Lines = std::vector<std::string>;
using Matrix = std::array<GLfloat, 16>;

// glGetFloatv fills the 16 values column-major, so two matrices can be compared whole with the
// array's operator==.
Matrix currentMatrix(GLenum which) {
    Matrix m{};
    glGetFloatv(which, m.data());
    return m;
}

// Lets the tests check that binding and drawing a tile leave the caller's matrix mode as it was.
GLint currentMatrixMode() {
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

struct Point {
    float s, t;
};

// Where the texture matrix `m` (column-major) takes the coordinate (s, t).
Point transform(const Matrix& m, float s, float t) {
    // Only the s and t rows are needed; with r = 0 and q = 1, elements 12 and 13 add the
    // translation. For example, a matrix that scales by 0.5 and translates by 0.25 takes s = 1 to
    // 0.75.
    return Point{m[0] * s + m[4] * t + m[12], m[1] * s + m[5] * t + m[13]};
}

// A bordered picture: content of coordinate colours inside a ring of pure blue.
std::unique_ptr<Image> ringedImage(int contentWidth, int contentHeight) {
    // Two extra pixels on each axis hold the one-pixel ring. Image pixel (x, y) inside the ring
    // gets the coordinate colour of (x − 1, y − 1), so the content reads like a coordinate image
    // of contentWidth x contentHeight.
    auto image = std::make_unique<Image>(contentWidth + 2, contentHeight + 2, 3, 4);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) {
            unsigned char* p = image->pixel(x, y);
            const bool ring = x == 0 || y == 0 || x == image->width - 1 || y == image->height - 1;
            // The ring is pure blue (0, 0, 255), so any ring texel drawn on screen fails the
            // comparison with the content colours.
            for (int c = 0; c < 3; ++c) p[c] = ring ? (c == 2 ? 255 : 0) : coordinateValue(x - 1, y - 1, c, 3);
        }
    return image;
}

// Side in screen pixels of the square that drawTile renders and reads back.
constexpr int kQuad = 64;

// Draws the tile as the panorama does (bind, texture matrix, quad with
// coordinates 0..1, unbind) over a kQuad x kQuad square at the window's
// corner, and reads that square back, bottom row first. Every matrix and
// switch it changes is put back.
std::vector<Rgba> drawTile(Tile& tile) {
    GLint viewport[4];
    // The caller's viewport is saved here and restored at the end, after the square has been read
    // back.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(0, 0, kQuad, kQuad);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // With this projection the unit quad fills the kQuad x kQuad viewport exactly.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // A green clear means a pixel that the quad does not cover shows green, not whatever an
    // earlier draw left there.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    // The order is bind, texture matrix, quad, unbind. The software tile's matrix is set between
    // bind and unbind.
    tile.bind();
    tile.applyTextureMatrix();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    tile.unbind();

    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    std::vector<Rgba> pixels(kQuad * kQuad);
    // Rows are read with pack alignment 1, and the alignment is then set back to 4, GL's default,
    // for code that follows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kQuad, kQuad, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// Checks that every pixel of the drawn square shows the content texel under
// its centre, for content of coordinate colours contentSide x contentSide.
void expectContentOnScreen(const std::vector<Rgba>& pixels, int contentSide) {
    int wrong = 0;
    for (int py = 0; py < kQuad; ++py)
        for (int px = 0; px < kQuad; ++px) {
            // Integer division maps a screen pixel to a content texel. With contentSide 2, px
            // 0..31 go to texel 0 and px 32..63 to texel 1. With nearest filtering, that is the
            // texel under the pixel's centre.
            const int tx = px * contentSide / kQuad;
            const int ty = py * contentSide / kQuad;
            const Rgba& got = pixels[static_cast<size_t>(py * kQuad + px)];
            if (got.r != coordinateValue(tx, ty, 0, 3) || got.g != coordinateValue(tx, ty, 1, 3) ||
                got.b != coordinateValue(tx, ty, 2, 3)) {
                // Every mismatch is counted, but only the first five are reported, which keeps a
                // wholly wrong square from flooding the output.
                if (++wrong <= 5)
                    ADD_FAILURE() << "screen " << px << "," << py << " shows " << int(got.r) << "," << int(got.g)
                                  << "," << int(got.b) << ", content texel " << tx << "," << ty << " expected";
            }
        }
    EXPECT_EQ(wrong, 0);
}

// ---- software border ----

struct SwCreateCase {
    bool nonPowerOfTwo;  // the driver takes textures of any side
    int width, height;
    int tileWidth, tileHeight;
    Lines lines;
};

// The software tile keeps the bordered sizes of the whole image it was given. Its CPU copy and GL
// level take the tile size. With power-of-two sides, 25x93 is resized to 32x128; with any side
// allowed, it stays 25x93.
TEST(TileWithBorderSW, CreateTracesAndSizesTheWholeBorderedImage) {
    REQUIRE_GL_CONTEXT();
    const SwCreateCase cases[] = {
        {false, 256, 256, 256, 256, {"TileWithBorderSW::create(256 x 256 x 3)\n"}},
        {false, 25, 93, 32, 128,
         {"Tile::copyWithResize(resizing from 25x93 to 32x128)\n", "TileWithBorderSW::create(32 x 128 x 3)\n"}},
        {true, 256, 256, 256, 256, {"TileWithBorderSW::create(256 x 256 x 3)\n"}},
        {true, 25, 93, 25, 93, {"TileWithBorderSW::create(25 x 93 x 3)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.nonPowerOfTwo ? " any side" : " power-of-two sides"));
        // Inside this scope the tile code sees a driver that does, or does not, take textures of
        // any side.
        const ScopedTextureCaps driver(c.nonPowerOfTwo);
        auto image = coordinateImage(c.width, c.height, 3);
        TileWithBorderSW tile;
        {
            // Only lines written during create fall inside this scope, so the download below adds
            // nothing to what is compared.
            CapturedMessages captured("t");
            tile.create(*image, 1);
            EXPECT_EQ(capturedLines(captured), c.lines);
        }
        EXPECT_EQ(tile.border(), 1);
        EXPECT_EQ(tile.borderedWidth(), c.width);
        EXPECT_EQ(tile.borderedHeight(), c.height);
        EXPECT_EQ(tile.width(), c.tileWidth);
        EXPECT_EQ(tile.height(), c.tileHeight);
        ASSERT_NE(tile.image(), nullptr);
        EXPECT_EQ(tile.image()->width, c.tileWidth);
        EXPECT_EQ(tile.image()->height, c.tileHeight);

        // The ring goes up as ordinary texels, so GL reports the tile size with border 0.
        tile.download(GL_DECAL, GL_LINEAR, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, tile.textureId());
        const TextureLevel level = boundTextureLevel();
        EXPECT_EQ(level.width, c.tileWidth);
        EXPECT_EQ(level.height, c.tileHeight);
        EXPECT_EQ(level.border, 0);
    }
}

struct MatrixCase {
    int width, height;
    float s0, s1, t0, t1;
};

// The matrix must put coordinate 0 on the first content texel and 1 on the end of the last. For a
// 25-wide texture with border 1, the content spans texels 1..23, so s runs from 1/25 to 24/25. For
// 4x4 it runs from 0.25 to 0.75.
TEST(TileWithBorderSW, TextureMatrixPutsZeroAndOneOnTheContentEdges) {
    REQUIRE_GL_CONTEXT();
    const MatrixCase cases[] = {
        {256, 256, 1.0f / 256, 255.0f / 256, 1.0f / 256, 255.0f / 256},
        {25, 93, 1.0f / 25, 24.0f / 25, 1.0f / 93, 92.0f / 93},
        {4, 4, 0.25f, 0.75f, 0.25f, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TileWithBorderSW tile;
        tile.create(*coordinateImage(c.width, c.height, 3), 1);
        // The texture matrix is reset first, so the matrix read back holds only what the tile
        // applied.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        tile.bind();
        tile.applyTextureMatrix();
        // It is read before unbind because unbind restores the earlier matrix, as the next test
        // shows.
        const Matrix m = currentMatrix(GL_TEXTURE_MATRIX);
        tile.unbind();
        const Point low = transform(m, 0, 0);
        const Point high = transform(m, 1, 1);
        EXPECT_NEAR(low.s, c.s0, 1e-6);
        EXPECT_NEAR(high.s, c.s1, 1e-6);
        EXPECT_NEAR(low.t, c.t0, 1e-6);
        EXPECT_NEAR(high.t, c.t1, 1e-6);
    }
}

// The texture matrix is made non-identity and the mode is left at MODELVIEW. Bind must push the
// texture stack one level without changing the mode. Apply must change only the texture matrix.
// Unbind must pop back to the saved matrix and depth.
TEST(TileWithBorderSW, UnbindRestoresTheTextureMatrixAndTheCallersMatrixMode) {
    REQUIRE_GL_CONTEXT();
    TileWithBorderSW tile;
    tile.create(*coordinateImage(25, 93, 3), 1);
    tile.download(GL_DECAL, GL_LINEAR, GL_CLAMP);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.25f, -0.5f, 0.0f);
    glScalef(2.0f, 3.0f, 1.0f);
    const Matrix before = currentMatrix(GL_TEXTURE_MATRIX);
    GLint depthBefore = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBefore);
    glMatrixMode(GL_MODELVIEW);

    const Matrix modelview = currentMatrix(GL_MODELVIEW_MATRIX);
    tile.bind();
    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    GLint depthBound = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthBound);
    EXPECT_EQ(depthBound, depthBefore + 1);
    tile.applyTextureMatrix();
    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    EXPECT_NE(currentMatrix(GL_TEXTURE_MATRIX), before);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), modelview);
    tile.unbind();

    EXPECT_EQ(currentMatrix(GL_TEXTURE_MATRIX), before);
    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    glMatrixMode(GL_TEXTURE);
    GLint depthAfter = 0;
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    // Put back to identity so that later tests start from a clean texture matrix.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

TEST(TileWithBorderSW, WithoutBorderTheMatrixIsLeftAlone) {
    REQUIRE_GL_CONTEXT();
    TileWithBorderSW tile;
    // With border 0 there is no ring to skip, so applying the matrix must leave identity in place.
    tile.create(*coordinateImage(8, 8, 3), 0);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    const Matrix identity = currentMatrix(GL_TEXTURE_MATRIX);
    tile.bind();
    tile.applyTextureMatrix();
    EXPECT_EQ(currentMatrix(GL_TEXTURE_MATRIX), identity);
    tile.unbind();
    glMatrixMode(GL_MODELVIEW);
}

TEST(TileWithBorderSW, DrawsTheContentAndNoneOfTheRing) {
    REQUIRE_GL_CONTEXT();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    TileWithBorderSW tile;
    // GL_REPLACE with nearest filtering puts texel colours on screen unchanged, so each screen
    // pixel can be compared exactly with its content texel.
    tile.create(ringedImage(2, 2), 1);
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    expectContentOnScreen(drawTile(tile), 2);
}

// ---- hardware border ----

struct HwCreateCase {
    bool nonPowerOfTwo;  // the driver takes textures of any side
    int width, height;
    int tileWidth, tileHeight;
    Lines lines;
};

// The hardware tile's image keeps the ring (tile size + 2), while width and height give the
// content alone. With power-of-two sides, content of 9x89 (11x91 with the ring) becomes 16x128, so
// the image is resized to 18x130. A 258 image already has 256 content and needs no resize.
TEST(TileWithBorderHW, CreateSizesTheContentAndKeepsTheRing) {
    REQUIRE_GL_CONTEXT();
    const HwCreateCase cases[] = {
        {false, 258, 258, 256, 256, {"TileWithBorderHW::create(256x256x3)\n"}},
        {false, 11, 91, 16, 128,
         {"Tile::copyWithResize(resizing from 11x91 to 18x130)\n", "TileWithBorderHW::create(16x128x3)\n"}},
        {true, 258, 258, 256, 256, {"TileWithBorderHW::create(256x256x3)\n"}},
        {true, 11, 91, 9, 89, {"TileWithBorderHW::create(9x89x3)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.nonPowerOfTwo ? " any side" : " power-of-two sides"));
        const ScopedTextureCaps driver(c.nonPowerOfTwo);
        auto image = coordinateImage(c.width, c.height, 3);
        TileWithBorderHW tile;
        {
            CapturedMessages captured("t");
            tile.create(*image, 1);
            EXPECT_EQ(capturedLines(captured), c.lines);
        }
        EXPECT_EQ(tile.border(), 1);
        EXPECT_EQ(tile.width(), c.tileWidth);
        EXPECT_EQ(tile.height(), c.tileHeight);
        ASSERT_NE(tile.image(), nullptr);
        EXPECT_EQ(tile.image()->width, c.tileWidth + 2);
        EXPECT_EQ(tile.image()->height, c.tileHeight + 2);

        tile.download(GL_DECAL, GL_LINEAR, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, tile.textureId());
        const TextureLevel level = boundTextureLevel();
        // A driver that keeps texture borders reports them in the sizes; one
        // that drops them must hold the content alone.
        ASSERT_TRUE(level.border == 0 || level.border == 1) << level.border;
        // Taking off twice the reported border leaves the content size whether or not the driver
        // kept the border.
        EXPECT_EQ(level.width - 2 * level.border, c.tileWidth);
        EXPECT_EQ(level.height - 2 * level.border, c.tileHeight);
        EXPECT_EQ(level.internalFormat, GL_RGB);
        // The border the driver reported is written into the test's recorded properties, so a run
        // shows which of the two cases it met.
        RecordProperty("reported_border", level.border);
    }
}

// One download gives exactly two captured pieces: the line with the texture id, then " finished".
TEST(TileWithBorderHW, DownloadTracesOneUpload) {
    REQUIRE_GL_CONTEXT();
    TileWithBorderHW tile;
    tile.create(*ringedImage(4, 4), 1);
    CapturedMessages captured("t");
    tile.download(GL_DECAL, GL_NEAREST, GL_CLAMP);
    EXPECT_EQ(capturedLines(captured),
              (Lines{"Tile::download(id=" + std::to_string(tile.textureId()) + ")", " finished\n"}));
}

TEST(TileWithBorderHW, DrawsTheContentAndNoneOfTheRing) {
    REQUIRE_GL_CONTEXT();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    TileWithBorderHW tile;
    tile.create(ringedImage(4, 4), 1);
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    expectContentOnScreen(drawTile(tile), 4);
}

// With a ring of the content's own colour, filtering at the tile's edges must
// find that colour: a driver that dropped the border and still clamps to the
// border colour would darken the edges into a seam.
TEST(TileWithBorderHW, FilteredEdgesShowNoSeam) {
    REQUIRE_GL_CONTEXT();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    const unsigned char red[3] = {255, 0, 0};
    TileWithBorderHW tile;
    // A solid 6x6 red image gives 4x4 red content inside a red ring, so correct filtering anywhere
    // yields pure red.
    tile.create(solidImage(6, 6, 3, red), 1);
    tile.download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    const std::vector<Rgba> pixels = drawTile(tile);
    int dark = 0;
    for (const Rgba& p : pixels)
        if (p.r < 250 || p.g > 5 || p.b > 5) ++dark;
    EXPECT_EQ(dark, 0);

    glBindTexture(GL_TEXTURE_2D, tile.textureId());
    // When the driver reports no border, the tile must have set clamp-to-edge on both axes,
    // although GL_CLAMP was asked for.
    if (boundTextureLevel().border == 0) {
        GLint wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    }
}

// Beyond the texture matrix, a non-identity projection and the current modelview are recorded.
// After bind, apply and unbind, each must be unchanged and the mode must still be MODELVIEW.
TEST(TileWithBorderHW, BindAndUnbindLeaveEveryMatrixAndTheMode) {
    REQUIRE_GL_CONTEXT();
    TileWithBorderHW tile;
    tile.create(*ringedImage(4, 4), 1);
    tile.download(GL_DECAL, GL_LINEAR, GL_CLAMP);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.5f, 0.25f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    // The projection is pushed here so that the pop at the end returns the stack to its earlier
    // depth.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 3, -1, 4, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const Matrix texture = currentMatrix(GL_TEXTURE_MATRIX);
    const Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    const Matrix modelview = currentMatrix(GL_MODELVIEW_MATRIX);

    tile.bind();
    tile.applyTextureMatrix();
    tile.unbind();

    EXPECT_EQ(currentMatrixMode(), GL_MODELVIEW);
    EXPECT_EQ(currentMatrix(GL_TEXTURE_MATRIX), texture);
    EXPECT_EQ(currentMatrix(GL_PROJECTION_MATRIX), projection);
    EXPECT_EQ(currentMatrix(GL_MODELVIEW_MATRIX), modelview);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

// ---- both ----

struct FormatCase {
    int components;
    GLenum format;
};

TEST(BorderedTiles, UploadSizesFormatsAndBordersAsGLReportsThem) {
    REQUIRE_GL_CONTEXT();
    // With power-of-two sides only, a 6x10 image has 4x8 content. The software tile sizes its
    // whole 6x10 image up to 8x16. The hardware tile's 4x8 content already fits.
    const ScopedTextureCaps powerOfTwoOnly(false);
    const FormatCase cases[] = {{1, GL_LUMINANCE}, {3, GL_RGB}, {4, GL_RGBA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        auto image = coordinateImage(6, 10, c.components);  // content 4 x 8

        TileWithBorderSW sw;
        sw.create(*image, 1);
        sw.download(GL_DECAL, GL_NEAREST, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, sw.textureId());
        const TextureLevel swLevel = boundTextureLevel();
        EXPECT_EQ(swLevel.width, 8);
        EXPECT_EQ(swLevel.height, 16);
        EXPECT_EQ(swLevel.border, 0);
        // The internal format follows the component count: 1 gives GL_LUMINANCE, 3 gives GL_RGB, 4
        // gives GL_RGBA.
        EXPECT_EQ(swLevel.internalFormat, static_cast<GLint>(c.format));

        TileWithBorderHW hw;
        hw.create(*image, 1);
        EXPECT_EQ(hw.components(), c.components);
        hw.download(GL_DECAL, GL_NEAREST, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, hw.textureId());
        const TextureLevel hwLevel = boundTextureLevel();
        ASSERT_TRUE(hwLevel.border == 0 || hwLevel.border == 1) << hwLevel.border;
        EXPECT_EQ(hwLevel.width - 2 * hwLevel.border, 4);
        EXPECT_EQ(hwLevel.height - 2 * hwLevel.border, 8);
        EXPECT_EQ(hwLevel.internalFormat, static_cast<GLint>(c.format));
    }
}

// No GL context is needed here. When the sizes already fit (hardware content 4x8, software whole
// image 8x16), the tile keeps the very Image object it was handed.
TEST(BorderedTiles, TakingTheImageOverAvoidsACopyWhenNoScalingIsNeeded) {
    auto hwImage = coordinateImage(6, 10, 3, 4);
    const Image* hwPixels = hwImage.get();
    TileWithBorderHW hw;
    hw.create(std::move(hwImage), 1);
    EXPECT_EQ(hw.image(), hwPixels);

    auto swImage = coordinateImage(8, 16, 3, 4);
    const Image* swPixels = swImage.get();
    TileWithBorderSW sw;
    sw.create(std::move(swImage), 1);
    EXPECT_EQ(sw.image(), swPixels);
    EXPECT_EQ(sw.borderedWidth(), 8);
    EXPECT_EQ(sw.borderedHeight(), 16);
}

// Each create writes only its own line: hardware content 4x4 from a 6x6 image, software 8x8 whole.
// Neither writes the discard line that a plain Tile writes.
TEST(BorderedTiles, CreateWritesNoDiscardLine) {
    REQUIRE_GL_CONTEXT();
    CapturedMessages captured("t");
    TileWithBorderHW hw;
    hw.create(*coordinateImage(6, 6, 3), 1);
    TileWithBorderSW sw;
    sw.create(*coordinateImage(8, 8, 3), 1);
    EXPECT_EQ(capturedLines(captured),
              (Lines{"TileWithBorderHW::create(4x4x3)\n", "TileWithBorderSW::create(8 x 8 x 3)\n"}));
}

}  // namespace
