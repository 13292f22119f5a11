// The tile sources: the grid they lay over a picture, the cut trace line,
// the pixels they hand to each tile, and the ring around bordered cells.
#include "tiles/tile_source.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tiles/tile_border.h"
#include "tiles/tile_source_border.h"
#include "tests/tiles/whole_picture_cut.h"

namespace {

using Lines = std::vector<std::string>;

// Mode 0 is the plain source, 1 the software ring, and 2 the hardware ring. Any other value also
// gives the plain source.
std::unique_ptr<TileSource> makeSource(int mode) {
    switch (mode) {
    case 1:
        return std::make_unique<TileSourceWithBorderSW>();
    case 2:
        return std::make_unique<TileSourceWithBorderHW>();
    default:
        return std::make_unique<TileSource>();
    }
}

std::unique_ptr<TileSource> sourceWith(int mode, std::unique_ptr<Image> image) {
    auto source = makeSource(mode);
    source->setImage(std::move(image));
    return source;
}

// A fresh source reports zero sizes and components, and cell (0, 0) yields no tile, whatever the
// mode.
TEST(TileSource, StartsWithoutImage) {
    for (int mode : {0, 1, 2}) {
        auto source = makeSource(mode);
        EXPECT_EQ(source->image(), nullptr);
        EXPECT_EQ(source->imageWidth(), 0);
        EXPECT_EQ(source->imageHeight(), 0);
        EXPECT_EQ(source->components(), 0);
        EXPECT_EQ(createTileFrom(*source, 0, 0), nullptr);
    }
}

struct GridCase {
    int mode;
    int pitch;
    int columns, lastX, lastWidth;
    int rows, lastY, lastHeight;
};

// For 1801x345 at 256, the plain and hardware grids step by 256: 8 columns (7 × 256 = 1792, last 9
// wide) and rows of 256 and 89. The software grid steps by 254, so the cell plus its ring fills
// 256. That gives 7 × 254 = 1778 with a last column 23 wide, and rows of 254 and 91.
TEST(TileSource, GridOverThePanoramaAtTileSize256) {
    const GridCase cases[] = {
        {0, 256, 8, 1792, 9, 2, 256, 89},
        {1, 254, 8, 1778, 23, 2, 254, 91},
        {2, 256, 8, 1792, 9, 2, 256, 89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("border mode " + std::to_string(c.mode));
        auto source = sourceWith(c.mode, std::make_unique<Image>(1801, 345, 3, 1));
        source->setTileSize(256, 256);
        EXPECT_EQ(source->imageWidth(), 1801);
        EXPECT_EQ(source->imageHeight(), 345);
        EXPECT_EQ(source->components(), 3);
        EXPECT_EQ(source->tileWidth(), c.pitch);
        EXPECT_EQ(source->tileHeight(), c.pitch);
        EXPECT_EQ(source->columns(), c.columns);
        EXPECT_EQ(source->rows(), c.rows);
        EXPECT_EQ(source->tileX(c.columns - 1), c.lastX);
        EXPECT_EQ(source->columnWidth(c.columns - 1), c.lastWidth);
        EXPECT_EQ(source->tileY(c.rows - 1), c.lastY);
        EXPECT_EQ(source->rowHeight(c.rows - 1), c.lastHeight);
        // Every column but the last is a full pitch, and together they cover
        // the picture exactly once.
        int covered = 0;
        // Each column must start where the ones before it end, so the columns cover the width with
        // no gap or overlap.
        for (int column = 0; column < source->columns(); ++column) {
            EXPECT_EQ(source->tileX(column), covered);
            if (column + 1 < source->columns()) {
                EXPECT_EQ(source->columnWidth(column), c.pitch);
            }
            covered += source->columnWidth(column);
        }
        EXPECT_EQ(covered, 1801);
    }
}

struct EdgeGridCase {
    int width, tileSize;
    int columns, lastWidth;
};

// Width 513 leaves a third column one pixel wide. Widths of 100 and 1, each below the tile size,
// give a single column of that width.
TEST(TileSource, ExactMultiplesAndNarrowPictures) {
    const EdgeGridCase cases[] = {
        {512, 256, 2, 256},
        {513, 256, 3, 1},
        {100, 256, 1, 100},
        {1, 4, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // A picture one row high always gives one row of cells.
        auto source = sourceWith(0, std::make_unique<Image>(c.width, 1, 3, 1));
        source->setTileSize(c.tileSize, c.tileSize);
        EXPECT_EQ(source->columns(), c.columns);
        EXPECT_EQ(source->columnWidth(c.columns - 1), c.lastWidth);
        EXPECT_EQ(source->rows(), 1);
    }
}

struct CutCase {
    bool nonPowerOfTwo;  // the driver takes textures of any side
    int mode;
    std::string cutLine;
    Lines tileLines;
    int tileWidth, tileHeight;
};

// RGB cells are cut to 4 bytes a pixel, the layout the upload takes as it is.
TEST(TileSource, LastCellOfThePanoramaInEveryMode) {
    REQUIRE_GL_CONTEXT();
    // Cell (7, 1) starts at 7 × 256 = 1792 and y = 256 and is 9 x 89. The software grid puts it at
    // 7 × 254 = 1778 and y = 254, 23 x 91, which the ring makes 25 x 93.
    const std::string plainLine = "Tile(7,1): reading from x=1792, y= 256      size=   9 x   89\n";
    const std::string swLine = "Tile(7,1): reading from x=1778, y= 254      size=  23 x   91\n";
    // With power-of-two sides, plain 9x89 becomes 16x128 and software 25x93 becomes 32x128. For
    // the hardware tile, 11x91 becomes 18x130, so its content is 16x128. With any side allowed,
    // nothing is resized.
    const CutCase cases[] = {
        {false, 0, plainLine,
         {"Tile::discard(id=0)\n", "Tile::copyWithResize(resizing from 9x89 to 16x128)\n", "Tile::create(16x128x4)\n"},
         16, 128},
        {false, 1, swLine,
         {"Tile::copyWithResize(resizing from 25x93 to 32x128)\n", "TileWithBorderSW::create(32 x 128 x 4)\n"}, 32,
         128},
        {false, 2, plainLine,
         {"Tile::copyWithResize(resizing from 11x91 to 18x130)\n", "TileWithBorderHW::create(16x128x4)\n"}, 16, 128},
        {true, 0, plainLine, {"Tile::discard(id=0)\n", "Tile::create(9x89x4)\n"}, 9, 89},
        {true, 1, swLine, {"TileWithBorderSW::create(25 x 93 x 4)\n"}, 25, 93},
        {true, 2, plainLine, {"TileWithBorderHW::create(9x89x4)\n"}, 9, 89},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("border mode " + std::to_string(c.mode) + (c.nonPowerOfTwo ? " any side" : " power-of-two sides"));
        const ScopedTextureCaps driver(c.nonPowerOfTwo);
        auto source = sourceWith(c.mode, coordinateImage(1801, 345, 3));
        source->setTileSize(256, 256);
        std::unique_ptr<Tile> tile;
        {
            // With "f", only the cut line is captured. With "ft" below, the tile's lines follow
            // it.
            CapturedMessages captured("f");
            tile = createTileFrom(*source, 7, 1);
            EXPECT_EQ(capturedLines(captured), Lines{c.cutLine});
        }
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->width(), c.tileWidth);
        EXPECT_EQ(tile->height(), c.tileHeight);
        EXPECT_EQ(tile->components(), 4);
        {
            // The cut line comes before any tile line.
            tile.reset();
            CapturedMessages captured("ft");
            tile = createTileFrom(*source, 7, 1);
            Lines expected{c.cutLine};
            expected.insert(expected.end(), c.tileLines.begin(), c.tileLines.end());
            EXPECT_EQ(capturedLines(captured), expected);
        }
    }
}

// Even after the CPU copy is resized to 32x128 for a power-of-two driver, the software tile still
// reports the 25x93 bordered sizes of the cell it was handed.
TEST(TileSourceWithBorderSW, LastCellHandsA25By93ImageToItsTile) {
    REQUIRE_GL_CONTEXT();
    const ScopedTextureCaps powerOfTwoOnly(false);
    TileSourceWithBorderSW source;
    source.setImage(coordinateImage(1801, 345, 3));
    source.setTileSize(256, 256);
    std::unique_ptr<Tile> tile = createTileFrom(source, 7, 1);
    auto* sw = dynamic_cast<TileWithBorderSW*>(tile.get());
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->borderedWidth(), 25);
    EXPECT_EQ(sw->borderedHeight(), 93);
    EXPECT_EQ(sw->border(), 1);
    ASSERT_NE(sw->image(), nullptr);
    EXPECT_EQ(sw->image()->width, 32);
    EXPECT_EQ(sw->image()->height, 128);
}

// A 600-wide picture at 256 gives columns of 256, 256 and 88. The first two are full cells whose
// images are 258x258 with the ring and whose textures hold 256x256 content.
TEST(TileSourceWithBorderHW, FullCellsGive258ImagesAnd256Textures) {
    REQUIRE_GL_CONTEXT();
    TileSourceWithBorderHW source;
    source.setImage(coordinateImage(600, 300, 3));
    source.setTileSize(256, 256);
    ASSERT_EQ(source.columns(), 3);
    for (int column = 0; column < 2; ++column) {
        std::unique_ptr<Tile> tile = createTileFrom(source, column, 0);
        auto* hw = dynamic_cast<TileWithBorderHW*>(tile.get());
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(hw->width(), 256);
        EXPECT_EQ(hw->height(), 256);
        ASSERT_NE(hw->image(), nullptr);
        EXPECT_EQ(hw->image()->width, 258);
        EXPECT_EQ(hw->image()->height, 258);
        hw->download(GL_DECAL, GL_LINEAR, GL_CLAMP);
        glBindTexture(GL_TEXTURE_2D, hw->textureId());
        const TextureLevel level = boundTextureLevel();
        EXPECT_EQ(level.width - 2 * level.border, 256);
        EXPECT_EQ(level.height - 2 * level.border, 256);
    }
}

// The expectations treat channels 0 and 1 of the coordinate image as the pixel's x and y. Cell
// (column, row) begins at (4 × column, 4 × row), so its texel (x, y) must read 4 × column + x and
// 4 × row + y.
TEST(TileSource, PlainCutCopiesTheCellRowByRow) {
    REQUIRE_GL_CONTEXT();
    TileSource source;
    source.setImage(coordinateImage(12, 8, 3));
    source.setTileSize(4, 4);
    ASSERT_EQ(source.columns(), 3);
    ASSERT_EQ(source.rows(), 2);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            std::unique_ptr<Tile> tile = createTileFrom(source, column, row);
            ASSERT_NE(tile, nullptr);
            const Image* copy = tile->image();
            ASSERT_NE(copy, nullptr);
            ASSERT_EQ(copy->width, 4);
            ASSERT_EQ(copy->height, 4);
            EXPECT_EQ(copy->alignment, 4);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    EXPECT_EQ(copy->pixel(x, y)[0], 4 * column + x);
                    EXPECT_EQ(copy->pixel(x, y)[1], 4 * row + y);
                }
        }
}

// The image pixel the ring must hold at (i, j) of the bordered cell at
// (x, y, w, h), worked out on its own terms: the sides clamp to the picture,
// and a corner takes the diagonal neighbour only where both of the
// neighbours at that corner exist, else the cell's own corner.
struct Coordinate {
    int x, y;
};
// For a corner texel, the diagonal neighbour is used when it lies inside the picture. For cell (1,
// 0) of a 12x12 picture in 4x4 cells, corner (0, 0) would need y = −1, so it takes the cell's own
// corner (4, 0). For cell (1, 1), the same corner gets (3, 3).
Coordinate expectedSourcePixel(int i, int j, int x, int y, int w, int h, int W, int H) {
    const bool cornerColumn = i == 0 || i == w + 1;
    const bool cornerRow = j == 0 || j == h + 1;
    if (cornerColumn && cornerRow) {
        const int sideX = i == 0 ? x - 1 : x + w;
        const int sideY = j == 0 ? y - 1 : y + h;
        const bool both = sideX >= 0 && sideX < W && sideY >= 0 && sideY < H;
        if (both) return {sideX, sideY};
        return {i == 0 ? x : x + w - 1, j == 0 ? y : y + h - 1};
    }
    // Every other ring texel is the pixel one step outside the cell, clamped to the picture. At x
    // = 0, i = 0 gives −1, which clamps to 0.
    int sx = x + i - 1;
    int sy = y + j - 1;
    sx = sx < 0 ? 0 : (sx >= W ? W - 1 : sx);
    sy = sy < 0 ? 0 : (sy >= H ? H - 1 : sy);
    return {sx, sy};
}

void expectBorderedCell(const Image& cell, int x, int y, int w, int h, int W, int H) {
    ASSERT_EQ(cell.width, w + 2);
    ASSERT_EQ(cell.height, h + 2);
    for (int j = 0; j < h + 2; ++j)
        for (int i = 0; i < w + 2; ++i) {
            const Coordinate s = expectedSourcePixel(i, j, x, y, w, h, W, H);
            EXPECT_EQ(cell.pixel(i, j)[0], s.x) << "ring texel " << i << "," << j;
            EXPECT_EQ(cell.pixel(i, j)[1], s.y) << "ring texel " << i << "," << j;
            // Every pixel must hold the same channel-2 value as pixel (0, 0), so this channel
            // checks only that nothing foreign was written.
            EXPECT_EQ(cell.pixel(i, j)[2], coordinateValue(0, 0, 2, 3));
        }
}

struct RingCase {
    int mode;
    int width, height, tileSize;
    int columns, rows;
};

// Tile sizes chosen so that every bordered cell is a power of two already:
// the tile's CPU copy is then exactly what the source handed over.
TEST(BorderedSources, EveryCellCarriesItsNeighboursOrItsOwnEdge) {
    // In mode 2, 4x4 content is a power of two and the 6x6 image is kept as handed over. In mode 1
    // the pitch is 4 − 2 = 2, so every bordered cell is 4x4.
    REQUIRE_GL_CONTEXT();
    const RingCase cases[] = {
        {2, 12, 8, 4, 3, 2},   // 4 x 4 cells, 6 x 6 bordered
        {2, 12, 12, 4, 3, 3},  // a middle cell with neighbours all round
        {1, 6, 6, 4, 3, 3},    // pitch 2: 2 x 2 cells, 4 x 4 bordered
        {1, 6, 4, 4, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        auto source = sourceWith(c.mode, coordinateImage(c.width, c.height, 3));
        source->setTileSize(c.tileSize, c.tileSize);
        ASSERT_EQ(source->columns(), c.columns);
        ASSERT_EQ(source->rows(), c.rows);
        for (int row = 0; row < c.rows; ++row)
            for (int column = 0; column < c.columns; ++column) {
                SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
                std::unique_ptr<Tile> tile = createTileFrom(*source, column, row);
                ASSERT_NE(tile, nullptr);
                ASSERT_NE(tile->image(), nullptr);
                expectBorderedCell(*tile->image(), source->tileX(column), source->tileY(row),
                                   source->columnWidth(column), source->rowHeight(row), c.width, c.height);
            }
    }
}

// The second field of /proc/self/statm is the resident size in pages. The function returns −1 if
// the file cannot be opened or parsed.
long residentPages() {
    long size = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    const int got = std::fscanf(statm, "%ld %ld", &size, &resident);
    std::fclose(statm);
    return got == 2 ? resident : -1;
}

// The panorama cuts its grid from the bottom row up and gives the rows it is
// done with back to the system as it goes: the cells still to come must keep
// every pixel they read, ring included, and the memory must really go.
TEST(BorderedSources, RowsGivenBackBelowTheNextCutLeaveLaterCellsWhole) {
    REQUIRE_GL_CONTEXT();
    // 1024 at tile size 256 gives 4 rows and 4 columns of full cells.
    constexpr int kSide = 1024;
    auto source = sourceWith(2, coordinateImage(kSide, kSide, 3));
    source->setTileSize(256, 256);
    ASSERT_EQ(source->rows(), 4);
    const long pageBytes = sysconf(_SC_PAGESIZE);
    for (int row = 0; row < source->rows(); ++row) {
        for (int column = 0; column < source->columns(); ++column) {
            SCOPED_TRACE("cell " + std::to_string(column) + "," + std::to_string(row));
            std::unique_ptr<Tile> tile = createTileFrom(*source, column, row);
            ASSERT_NE(tile, nullptr);
            ASSERT_NE(tile->image(), nullptr);
            const Image& cell = *tile->image();
            const int x = source->tileX(column), y = source->tileY(row);
            const int w = source->columnWidth(column), h = source->rowHeight(row);
            ASSERT_EQ(cell.width, w + 2);
            ASSERT_EQ(cell.height, h + 2);
            int wrong = 0;
            for (int j = 0; j < h + 2; ++j)
                for (int i = 0; i < w + 2; ++i) {
                    const Coordinate at = expectedSourcePixel(i, j, x, y, w, h, kSide, kSide);
                    const unsigned char* texel = cell.pixel(i, j);
                    for (int c = 0; c < 3; ++c)
                        if (texel[c] != coordinateValue(at.x, at.y, c, 3)) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
        // After the last row nothing is left to cut, so nothing is released.
        if (row + 1 == source->rows()) break;
        // The next row's ring reads the row just below it, so that row must survive. After row 0,
        // tileY(1) = 256 and rows below 255 go back.
        const int keepFrom = source->tileY(row + 1) - 1;
        const long before = residentPages();
        source->releaseRowsBelow(keepFrom);
        const long after = residentPages();
        // A band of 256 rows is 786,432 bytes. The kernel updates its
        // resident counts in batches, so only most of them must show.
        EXPECT_GE(before - after, (256L * kSide * 3) / pageBytes / 2) << "rows below " << keepFrom;
        // A row 100 below keepFrom lies deep in the released band, and its channel 2 must read
        // zero.
        const unsigned char* gone = source->image()->pixel(0, keepFrom - 100);
        EXPECT_EQ(gone[2], 0) << "row " << keepFrom - 100 << " still holds its pixels";
    }
}

struct CornerCase {
    int column, row;
    int i, j;  // texel of the 6 x 6 bordered cell
    int sx, sy;
};

// The 12 x 12 picture in 4 x 4 cells, written out by hand.
TEST(TileSourceWithBorderHW, RingTexelsNamedOneByOne) {
    REQUIRE_GL_CONTEXT();
    // Cell (2, 0) texel (0, 5) is a corner whose neighbours x = 7 and y = 4 both exist, so it
    // takes (7, 4). Cell (0, 0) texel (0, 0) has no such neighbours and keeps (0, 0).
    const CornerCase cases[] = {
        {0, 0, 0, 0, 0, 0},    {1, 0, 0, 0, 4, 0},    {1, 1, 0, 0, 3, 3},   {1, 1, 5, 5, 8, 8},
        {1, 1, 0, 5, 3, 8},    {1, 1, 5, 0, 8, 3},    {2, 2, 5, 5, 11, 11}, {2, 0, 5, 0, 11, 0},
        {0, 2, 0, 5, 0, 11},   {2, 0, 0, 5, 7, 4},    {0, 1, 0, 3, 0, 6},   {2, 1, 5, 3, 11, 6},
        {1, 0, 2, 0, 5, 0},    {1, 2, 2, 5, 5, 11},   {1, 2, 2, 0, 5, 7},   {0, 0, 5, 5, 4, 4},
        {2, 2, 0, 0, 7, 7},    {2, 1, 0, 2, 7, 5},
    };
    TileSourceWithBorderHW source;
    source.setImage(coordinateImage(12, 12, 3));
    source.setTileSize(4, 4);
    for (const auto& c : cases) {
        std::unique_ptr<Tile> tile = createTileFrom(source, c.column, c.row);
        ASSERT_NE(tile, nullptr);
        const unsigned char* p = tile->image()->pixel(c.i, c.j);
        EXPECT_EQ(p[0], c.sx) << "cell " << c.column << "," << c.row << " texel " << c.i << "," << c.j;
        EXPECT_EQ(p[1], c.sy) << "cell " << c.column << "," << c.row << " texel " << c.i << "," << c.j;
    }
}

// Both ring columns of a picture one pixel wide repeat its only column.
TEST(BorderedSources, OnePixelWidePicture) {
    REQUIRE_GL_CONTEXT();
    // With one column the cell is 1 wide, and with the ring 3 wide.
    const ScopedTextureCaps powerOfTwoOnly(false);
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        auto source = sourceWith(mode, coordinateImage(1, 7, 3));
        source->setTileSize(4, 4);
        ASSERT_EQ(source->columns(), 1);
        EXPECT_EQ(source->columnWidth(0), 1);
        for (int row = 0; row < source->rows(); ++row) {
            const int y = source->tileY(row);
            const int h = source->rowHeight(row);
            // The bordered cell is built by hand: the pixel column goes into the middle column,
            // then fillBorder is called directly. Both ring columns must repeat column 0.
            Image cell(3, h + 2, 3, 4);
            cell.writeRect(1, 1, 1, h, source->image()->pixel(0, y), source->image()->stride);
            static_cast<TileSourceWithBorder&>(*source).fillBorder(cell, 0, y, 1, h);
            expectBorderedCell(cell, 0, y, 1, h, 1, 7);
            for (int j = 0; j < h + 2; ++j) {
                EXPECT_EQ(cell.pixel(0, j)[0], 0);
                EXPECT_EQ(cell.pixel(2, j)[0], 0);
            }
            std::unique_ptr<Tile> tile = createTileFrom(*source, 0, row);
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->width(), 4);
        }
    }
}

TEST(TileSource, SetTileCountDerivesTheTileSize) {
    auto plain = sourceWith(0, std::make_unique<Image>(1801, 345, 3, 1));
    // The tile size comes from (size + 1) / count. 1802 / 8 gives 225, so 8 columns end at
    // tileX(7) = 1575. 346 / 2 gives 173, so the second row is 345 − 173 = 172 high.
    plain->setTileCount(8, 2);
    EXPECT_EQ(plain->columns(), 8);
    EXPECT_EQ(plain->rows(), 2);
    EXPECT_EQ(plain->tileWidth(), 225);
    EXPECT_EQ(plain->tileHeight(), 173);
    EXPECT_EQ(plain->tileX(7), 1575);
    EXPECT_EQ(plain->tileY(1), 173);
    EXPECT_EQ(plain->rowHeight(1), 172);

    auto sw = sourceWith(1, std::make_unique<Image>(1801, 345, 3, 1));
    sw->setTileCount(8, 2);
    // The software pitch is two less than the derived size: 223 and 171.
    EXPECT_EQ(sw->tileWidth(), 223);
    EXPECT_EQ(sw->tileHeight(), 171);
}

// Counts set by hand can name cells that lie outside the picture, or leave a
// software-bordered source no pitch at all: those cells give no tile and
// nothing is read.
TEST(TileSource, CellsOutsideThePictureGiveNoTile) {
    REQUIRE_GL_CONTEXT();
    auto narrow = sourceWith(0, coordinateImage(3, 2, 3));
    // Columns 0..2 lie inside the 3-wide picture, and column 3 starts at x = 3, past its end. An
    // empty capture shows that no cut line was written for the refused cells.
    narrow->setTileCount(4, 1);  // tile width (3 + 1) / 4 = 1
    EXPECT_NE(createTileFrom(*narrow, 2, 0), nullptr);
    CapturedMessages captured("f");
    EXPECT_EQ(createTileFrom(*narrow, 3, 0), nullptr);
    EXPECT_EQ(createTileFrom(*narrow, 4, 0), nullptr);
    EXPECT_EQ(createTileFrom(*narrow, -1, 0), nullptr);
    EXPECT_TRUE(captured.messages().empty());

    // With zero counts the tile width is 0, and no cell yields a tile.
    narrow->setTileCount(0, 0);
    EXPECT_EQ(narrow->tileWidth(), 0);
    EXPECT_EQ(createTileFrom(*narrow, 0, 0), nullptr);

    auto sw = sourceWith(1, coordinateImage(4, 4, 3));
    // (4 + 1) / 2 = 2 is stored, and taking the ring off leaves a pitch of 0. setTileSize(2, 2)
    // also leaves pitch 0, which gives no columns.
    sw->setTileCount(2, 2);  // stored 2, pitch 0
    EXPECT_EQ(sw->tileWidth(), 0);
    EXPECT_EQ(createTileFrom(*sw, 0, 0), nullptr);
    sw->setTileSize(2, 2);
    EXPECT_EQ(sw->columns(), 0);
    EXPECT_EQ(createTileFrom(*sw, 0, 0), nullptr);
}

TEST(TileSource, ASecondImageReplacesTheFirst) {
    auto source = sourceWith(0, std::make_unique<Image>(10, 10, 3, 1));
    source->setTileSize(4, 4);
    // 10 at tile size 4 gives columns of 4, 4 and 2, so three of each.
    EXPECT_EQ(source->columns(), 3);
    EXPECT_EQ(source->rows(), 3);
    auto second = std::make_unique<Image>(20, 5, 1, 1);
    const Image* secondPixels = second.get();
    source->setImage(std::move(second));
    EXPECT_EQ(source->image(), secondPixels);
    EXPECT_EQ(source->imageWidth(), 20);
    EXPECT_EQ(source->imageHeight(), 5);
    EXPECT_EQ(source->components(), 1);
    // The grid for the 20x5 picture is read after setTileSize is called again: 5 columns and 2
    // rows.
    source->setTileSize(4, 4);
    EXPECT_EQ(source->columns(), 5);
    EXPECT_EQ(source->rows(), 2);
    source->releaseImage();
    EXPECT_EQ(source->image(), nullptr);
}

// ---- loading by name ----

// Writes an uncompressed TGA (type 3 grey for 1 component, type 2 otherwise)
// of the given size, bottom row first, and returns its path.
std::string writeTga(const std::string& path, int width, int height, int components) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "";
    // The 18-byte TGA header: byte 2 is the image type, bytes 12–15 give width and height low byte
    // first, and byte 16 gives bits per pixel. A descriptor of 0 puts the bottom row first.
    const unsigned char header[18] = {0,
                                      0,
                                      static_cast<unsigned char>(components == 1 ? 3 : 2),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      0,
                                      static_cast<unsigned char>(width & 0xFF),
                                      static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(height & 0xFF),
                                      static_cast<unsigned char>(height >> 8),
                                      static_cast<unsigned char>(8 * components),
                                      0};
    std::fwrite(header, 1, sizeof header, file);
    // Every pixel byte is 0x55. The load tests check only sizes and component counts.
    const std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * components, 0x55);
    std::fwrite(pixels.data(), 1, pixels.size(), file);
    std::fclose(file);
    return path;
}

class TileSourceLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place with a unique name and creates the directory. If it
        // fails, SetUp stops the test.
        char pattern[] = "/tmp/orbisk-tiles-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        dir_ = made;
    }
    void TearDown() override {
        // Each file made through tga() is removed before the directory, which must be empty to be
        // removed.
        for (const auto& path : files_) std::remove(path.c_str());
        std::remove(dir_.c_str());
    }
    std::string tga(const std::string& name, int width, int height, int components) {
        files_.push_back(writeTga(dir_ + "/" + name, width, height, components));
        return files_.back();
    }

    std::string dir_;
    std::vector<std::string> files_;
};

TEST_F(TileSourceLoad, ASecondLoadReplacesTheImage) {
    const std::string first = tga("first.tga", 30, 20, 3);
    const std::string second = tga("second.tga", 9, 40, 1);
    TileSource source;
    // 30x20 at tile size 8 gives 4 columns and 3 rows.
    ASSERT_TRUE(readIntoSource(source, first.c_str()));
    EXPECT_EQ(source.imageWidth(), 30);
    EXPECT_EQ(source.imageHeight(), 20);
    EXPECT_EQ(source.components(), 3);
    source.setTileSize(8, 8);
    EXPECT_EQ(source.columns(), 4);
    EXPECT_EQ(source.rows(), 3);

    // The second picture must replace the first completely: its 9x40 grey image gives 2 columns
    // and 5 rows.
    ASSERT_TRUE(readIntoSource(source, second.c_str()));
    ASSERT_NE(source.image(), nullptr);
    EXPECT_EQ(source.image()->width, 9);
    EXPECT_EQ(source.imageWidth(), 9);
    EXPECT_EQ(source.imageHeight(), 40);
    EXPECT_EQ(source.components(), 1);
    source.setTileSize(8, 8);
    EXPECT_EQ(source.columns(), 2);
    EXPECT_EQ(source.rows(), 5);
}

TEST(TileSource, LoadsTheEmbeddedPanorama) {
    TileSource source;
    // The same 1801x345 RGB picture that the grid tests use, which at 256 gives 8 x 2 cells.
    ASSERT_TRUE(readIntoSource(source, "#Test.jpg"));
    EXPECT_EQ(source.imageWidth(), 1801);
    EXPECT_EQ(source.imageHeight(), 345);
    EXPECT_EQ(source.components(), 3);
    source.setTileSize(256, 256);
    EXPECT_EQ(source.columns(), 8);
    EXPECT_EQ(source.rows(), 2);
}

TEST_F(TileSourceLoad, UnrecognisedOrUnreadableNamesLeaveNoImage) {
    const std::string good = tga("good.tga", 8, 8, 3);
    TileSource source;
    ASSERT_TRUE(readIntoSource(source, good.c_str()));
    // Neither the first bytes nor the extension name a format.
    const std::string unknown = dir_ + "/pano.bmp";
    // A .bmp name holding text that is no picture is matched by neither its first bytes nor its
    // extension.
    std::ofstream(unknown) << "BM not a picture";
    {
        CapturedMessages captured("f");
        ReadFailure failure;
        EXPECT_FALSE(readIntoSource(source, unknown.c_str(), &failure));
        // The message is compared exactly as the reader writes it.
        EXPECT_EQ(capturedLines(captured), Lines{"Unkown file format for " + unknown + "\n"});
        EXPECT_EQ(failure.kind, ReadFailureKind::UnknownFormat);
    }
    // A failed load leaves no image behind, even though one was loaded before.
    EXPECT_EQ(source.image(), nullptr);
    EXPECT_EQ(createTileFrom(source, 0, 0), nullptr);

    // Captures any messages the missing file produces; only the cleared image is checked.
    CapturedMessages captured;
    EXPECT_FALSE(readIntoSource(source, (dir_ + "/missing.tga").c_str()));
    EXPECT_EQ(source.image(), nullptr);
}

}  // namespace

namespace {

// The grid the GL thread is given, as a value: a 512 x 128 picture at tile
// size 64, plain (pitch 64) and with the software ring (pitch 62).
TEST(TileSourceGeometry, TheGridAsAValue) {
    const struct {
        int mode;
        GridGeometry want;
    } cases[] = {
        {0, {512, 128, 8, 2, 64, 64, 64, 64}},
        {1, {512, 128, 9, 3, 62, 62, 16, 4}},
        {2, {512, 128, 8, 2, 64, 64, 64, 64}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        std::unique_ptr<TileSource> source = c.mode == 0   ? std::make_unique<TileSource>()
                                             : c.mode == 1 ? std::unique_ptr<TileSource>(new TileSourceWithBorderSW)
                                                           : std::unique_ptr<TileSource>(new TileSourceWithBorderHW);
        source->setImage(std::make_unique<Image>(512, 128, 3, 1));
        source->setTileSize(64, 64);
        // geometry() returns the grid as a plain value, so it can be handed to another thread
        // without the source.
        const GridGeometry grid = source->geometry();
        EXPECT_EQ(grid.imageWidth, c.want.imageWidth);
        EXPECT_EQ(grid.imageHeight, c.want.imageHeight);
        EXPECT_EQ(grid.columns, c.want.columns);
        EXPECT_EQ(grid.rows, c.want.rows);
        EXPECT_EQ(grid.pitchX, c.want.pitchX);
        EXPECT_EQ(grid.pitchY, c.want.pitchY);
        EXPECT_EQ(grid.lastColumnWidth, c.want.lastColumnWidth);
        EXPECT_EQ(grid.lastRowHeight, c.want.lastRowHeight);
    }
}

}  // namespace
