// Cells cut into the upload layout, and partial tiles uploaded at their own
// size where the driver takes any side: every texel GL holds is the
// picture's own, unscaled.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tiles/cell_cut.h"
#include "tiles/tile_source_border.h"
#include "tests/tiles/whole_picture_cut.h"

namespace {

TEST(CellCut, WidensRgbToOpaqueFourBytePixels) {
    auto picture = coordinateImage(7, 5, 3, 1);
    // A 4x3 cut at (2,1) with no ring: cell texel (x,y) comes from picture texel (2+x,1+y), and
    // the fourth byte added to the RGB data is opaque.
    std::unique_ptr<Image> cell = cutCell(*picture, 2, 1, 4, 3, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->width, 4);
    EXPECT_EQ(cell->height, 3);
    EXPECT_EQ(cell->components, 4);
    EXPECT_EQ(cell->alignment, 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned char* p = cell->pixel(x, y);
            EXPECT_EQ(p[0], 2 + x);
            EXPECT_EQ(p[1], 1 + y);
            EXPECT_EQ(p[2], 0xA2);
            EXPECT_EQ(p[3], 0xFF);
        }
}

TEST(CellCut, KeepsOneAndFourComponentPixels) {
    for (const int components : {1, 4}) {
        SCOPED_TRACE(components);
        auto picture = coordinateImage(6, 6, components, 1);
        std::unique_ptr<Image> cell = cutCell(*picture, 1, 2, 3, 3, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->components, components);
        // With ring 1, the 3x3 cut grows to 5x5 and starts one texel up and left, at picture
        // (0,1), so cell (x,y) reads picture (x,y+1).
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                for (int c = 0; c < components; ++c)
                    EXPECT_EQ(cell->pixel(x, y)[c], coordinateValue(x, y + 1, c, components)) << x << "," << y;
    }
}

struct RefusedCut {
    int x, y, w, h, ring;
};

TEST(CellCut, RefusesRectanglesOutsideThePictureAndOtherRings) {
    auto picture = coordinateImage(8, 8, 3, 1);
    // Each case breaks one rule: a negative origin, a rectangle past the 8-texel side (7 + 2 = 9),
    // an empty side, or a ring other than 0 or 1.
    const RefusedCut cases[] = {{-1, 0, 2, 2, 0}, {0, -1, 2, 2, 0}, {7, 0, 2, 2, 0}, {0, 7, 2, 2, 1},
                                {0, 0, 0, 2, 0},  {0, 0, 2, 0, 1},  {0, 0, 2, 2, 2}, {0, 0, 2, 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) + "x" +
                     std::to_string(c.h) + " ring " + std::to_string(c.ring));
        EXPECT_EQ(cutCell(*picture, c.x, c.y, c.w, c.h, c.ring), nullptr);
    }
}

TEST(CellCut, WriteRingRefusesACellOfTheWrongSizeOrLayout) {
    auto picture = coordinateImage(8, 8, 3, 1);
    Image tooSmall(3, 4, 4, 4);
    // For a 2x2 area the cell must be 4x4 with four components; a side of 3 or a single component
    // is refused.
    EXPECT_FALSE(writeRing(*picture, tooSmall, 2, 2, 2, 2));
    Image luminance(4, 4, 1, 4);
    EXPECT_FALSE(writeRing(*picture, luminance, 2, 2, 2, 2));
    Image fits(4, 4, 4, 4);
    EXPECT_TRUE(writeRing(*picture, fits, 2, 2, 2, 2));
    // The ring lies one texel outside the area at (2,2): corner (0,0) reads picture (1,1), and
    // corner (3,3) reads x = 4.
    EXPECT_EQ(fits.pixel(0, 0)[0], 1);
    EXPECT_EQ(fits.pixel(0, 0)[1], 1);
    EXPECT_EQ(fits.pixel(3, 3)[0], 4);
    EXPECT_EQ(fits.pixel(3, 3)[3], 0xFF);
}

// Level 0 of the bound texture as RGBA, rows packed.
std::vector<unsigned char> boundTexels(int width, int height) {
    std::vector<unsigned char> texels(static_cast<size_t>(width) * height * 4);
    // Restored to 4, GL's default, so later reads in the test see the usual pack state.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return texels;
}

// Mode 0 is a plain source, 1 adds a software border ring, and 2 uses the hardware border.
std::unique_ptr<TileSource> sourceFor(int mode) {
    if (mode == 1) return std::make_unique<TileSourceWithBorderSW>();
    if (mode == 2) return std::make_unique<TileSourceWithBorderHW>();
    return std::make_unique<TileSource>();
}

struct ExactCase {
    int mode;
    int width, height, tileSize;
};

// Pictures whose sides are and are not multiples of the tile's content; the
// last column and the top row are partial in the second and third.
TEST(PartialTiles, UploadedAtTheirOwnSizeWithThePicturesTexels) {
    REQUIRE_GL_CONTEXT();
    const ScopedTextureCaps anySide(true);
    // In mode 0, 37x23 at 16 gives columns of 16, 16 and 5 and rows of 16 and 7; 300x70 at 64 ends
    // in a 44-wide column and a 6-high row.
    const ExactCase cases[] = {{0, 64, 32, 16}, {0, 37, 23, 16}, {1, 37, 23, 16}, {1, 62, 28, 16},
                               {2, 37, 23, 16}, {2, 9, 5, 4},    {1, 9, 5, 4},    {0, 300, 70, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + " at " + std::to_string(c.tileSize));
        auto source = sourceFor(c.mode);
        source->setImage(coordinateImage(c.width, c.height, 3, 1));
        source->setTileSize(c.tileSize, c.tileSize);
        // The hardware border of mode 2 is not counted here; GL reports it in level.border
        // instead.
        const int ring = c.mode == 1 ? 1 : 0;  // the software ring is part of the texture
        for (int row = 0; row < source->rows(); ++row)
            for (int column = 0; column < source->columns(); ++column) {
                SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
                std::unique_ptr<Tile> tile = createTileFrom(*source, column, row);
                ASSERT_NE(tile, nullptr);
                tile->download(GL_DECAL, GL_LINEAR, GL_CLAMP);
                glBindTexture(GL_TEXTURE_2D, tile->textureId());
                const TextureLevel level = boundTextureLevel();
                const int w = source->columnWidth(column);
                const int h = source->rowHeight(row);
                // A driver that keeps the hardware border reports it around
                // the content; one that drops it holds the content alone.
                ASSERT_EQ(level.width - 2 * level.border, w + 2 * ring);
                ASSERT_EQ(level.height - 2 * level.border, h + 2 * ring);
                // Texels are compared only when no hardware border is kept; otherwise the size
                // checks above are all this cell gets.
                if (level.border != 0) continue;
                const std::vector<unsigned char> texels = boundTexels(level.width, level.height);
                const int x0 = source->tileX(column);
                const int y0 = source->tileY(row);
                int wrong = 0;
                // Ring texels are skipped; texel (i,j) maps to picture (x0+i-ring, y0+j-ring), so
                // with ring 1, i = 1 is the picture column x0.
                for (int j = ring; j < level.height - ring; ++j)
                    for (int i = ring; i < level.width - ring; ++i) {
                        const unsigned char* t = &texels[(static_cast<size_t>(j) * level.width + i) * 4];
                        const int x = x0 + i - ring;
                        const int y = y0 + j - ring;
                        // The picture is RGB, so every texel read back as RGBA must also be fully
                        // opaque.
                        if (t[0] != coordinateValue(x, y, 0, 3) || t[1] != coordinateValue(x, y, 1, 3) ||
                            t[2] != coordinateValue(x, y, 2, 3) || t[3] != 0xFF)
                            ++wrong;
                    }
                // Mismatches are counted instead of asserted one by one, which keeps a bad tile
                // from flooding the output.
                EXPECT_EQ(wrong, 0);
            }
        // Unbinds after each case so that no tile's texture stays bound for the next.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

}  // namespace
