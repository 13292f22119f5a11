// Pages of small cells: how many cells a page holds, and a block of cells
// copied into its page equals the block cut as one cell, ring included.
#include "tiles/tile_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "tests/tiles/tile_test_support.h"
#include "tiles/cell_cut.h"

namespace {

struct PerPageCase {
    int pitch;
    int cells;
};

TEST(TilePage, CellsPerPageSide) {
    const PerPageCase cases[] = {{-1, 1}, {0, 1}, {1, 256}, {2, 128}, {4, 64}, {6, 42},  {8, 32},
                                 {14, 18}, {30, 8}, {62, 4}, {64, 4}, {65, 1}, {126, 1}, {1024, 1}};
    for (const auto& c : cases) EXPECT_EQ(cellsPerPageSide(c.pitch), c.cells) << "pitch " << c.pitch;
}

struct BlockCase {
    int ring;
    int pictureWidth, pictureHeight;
    int pitch;                 // of the cells
    int blockX, blockY;        // the block's first pixel
    int blockColumns, blockRows;  // cells in the block
};

// Every cell of the block cut with its ring and copied into a page gives the
// page the block itself would be cut into, whichever edges of the picture
// the block touches.
TEST(TilePage, ABlockOfCellsCopiedInIsTheBlockCutAsOneCell) {
    const BlockCase cases[] = {
        {0, 40, 24, 4, 8, 4, 4, 3},   // inside, plain
        {1, 40, 24, 4, 8, 4, 4, 3},   // inside, ringed
        {1, 40, 24, 4, 0, 0, 3, 2},   // at the picture's lower left corner
        {1, 42, 26, 4, 32, 16, 3, 3},  // at the upper right, partial cells
        {1, 9, 5, 2, 0, 0, 5, 3},     // the whole picture
        {0, 9, 5, 2, 0, 0, 5, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("ring " + std::to_string(c.ring) + ", block at " + std::to_string(c.blockX) + "," +
                     std::to_string(c.blockY) + " of " + std::to_string(c.pictureWidth) + "x" +
                     std::to_string(c.pictureHeight));
        const auto picture = coordinateImage(c.pictureWidth, c.pictureHeight, 3);
        const int x1 = std::min(c.pictureWidth, c.blockX + c.blockColumns * c.pitch);
        const int y1 = std::min(c.pictureHeight, c.blockY + c.blockRows * c.pitch);
        const auto expected = cutCell(*picture, c.blockX, c.blockY, x1 - c.blockX, y1 - c.blockY, c.ring);
        ASSERT_NE(expected, nullptr);
        Image page(expected->width, expected->height, expected->components, 4);
        std::memset(page.data.get(), 0x5A, page.byteCount());
        for (int row = 0; row < c.blockRows; ++row)
            for (int column = 0; column < c.blockColumns; ++column) {
                const int x = c.blockX + column * c.pitch;
                const int y = c.blockY + row * c.pitch;
                if (x >= x1 || y >= y1) continue;
                const int w = std::min(c.pitch, x1 - x);
                const int h = std::min(c.pitch, y1 - y);
                const auto cell = cutCell(*picture, x, y, w, h, c.ring);
                ASSERT_NE(cell, nullptr);
                PageEdges edges;
                edges.left = column == 0;
                edges.right = x + w == x1;
                edges.bottom = row == 0;
                edges.top = y + h == y1;
                ASSERT_TRUE(copyCellIntoPage(page, *cell, x - c.blockX, y - c.blockY, c.ring, edges));
            }
        int wrong = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (std::memcmp(page.pixel(x, y), expected->pixel(x, y), static_cast<size_t>(page.components)) != 0 &&
                    ++wrong <= 5)
                    ADD_FAILURE() << "page texel " << x << "," << y << " differs";
        EXPECT_EQ(wrong, 0);
    }
}

TEST(TilePage, ACellThatDoesNotFitIsRefused) {
    const auto picture = coordinateImage(16, 16, 3);
    const auto cell = cutCell(*picture, 0, 0, 4, 4, 1);
    ASSERT_NE(cell, nullptr);
    Image page(10, 10, cell->components, 4);
    const PageEdges all{true, true, true, true};
    EXPECT_TRUE(copyCellIntoPage(page, *cell, 4, 4, 1, all));
    EXPECT_FALSE(copyCellIntoPage(page, *cell, 5, 4, 1, all));
    EXPECT_FALSE(copyCellIntoPage(page, *cell, 4, 5, 1, all));
    EXPECT_FALSE(copyCellIntoPage(page, *cell, -1, 0, 1, all));
    EXPECT_FALSE(copyCellIntoPage(page, *cell, 0, 0, 2, all));
    Image narrow(10, 10, 1, 4);
    EXPECT_FALSE(copyCellIntoPage(narrow, *cell, 0, 0, 1, all)) << "components differ";
}

}  // namespace
