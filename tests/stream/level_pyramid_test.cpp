// The levels built row by row against the levels of the whole picture: each
// level made here by a plain 2 x 2 box filter over the whole level above,
// and each cell cut from that whole level with the program's cell cut, so
// that only the pyramid's banding is under test.
#include "stream/level_pyramid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <tuple>

#include "tiles/cell_cut.h"

namespace {

Image randomPicture(int width, int height, int components, unsigned seed) {
    Image picture(width, height, components, 1);
    std::mt19937 random(seed);
    for (size_t i = 0; i < picture.byteCount(); ++i) picture.data[i] = static_cast<unsigned char>(random());
    return picture;
}

// The level below `above`: every texel the rounded mean of the 2 x 2 texels
// above it; an odd side's last row or column left out.
Image halve(const Image& above) {
    Image level(above.width / 2, above.height / 2, above.components, 1);
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x)
            for (int c = 0; c < above.components; ++c) {
                const unsigned sum = above.pixel(2 * x, 2 * y)[c] + above.pixel(2 * x + 1, 2 * y)[c] +
                                     above.pixel(2 * x, 2 * y + 1)[c] + above.pixel(2 * x + 1, 2 * y + 1)[c];
                level.pixel(x, y)[c] = static_cast<unsigned char>((sum + 2) / 4);
            }
    return level;
}

bool samePixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.components != b.components) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.pixel(0, y), b.pixel(0, y), static_cast<size_t>(a.width) * a.components) != 0) return false;
    return true;
}

// Feeds `picture` top row first, one row at a time, and gathers every cell.
std::map<std::tuple<int, int, int>, std::unique_ptr<Image>> feed(LevelPyramid& pyramid, const Image& picture) {
    std::map<std::tuple<int, int, int>, std::unique_ptr<Image>> cells;
    for (int y = picture.height - 1; y >= 0; --y) {
        EXPECT_TRUE(pyramid.addRow(picture.pixel(0, y))) << "row " << y;
        for (PyramidCell& cell : pyramid.takeCells()) {
            const auto key = std::make_tuple(cell.level, cell.column, cell.row);
            EXPECT_EQ(cells.count(key), 0u) << "cell cut twice";
            cells[key] = std::move(cell.pixels);
        }
    }
    return cells;
}

struct PyramidCase {
    int width, height, components, pitch, ring, lastLevel;
};

class LevelPyramidCases : public ::testing::TestWithParam<PyramidCase> {};

TEST_P(LevelPyramidCases, EveryCellEqualsTheCellOfTheWholeLevel) {
    const PyramidCase c = GetParam();
    const Image picture = randomPicture(c.width, c.height, c.components, 7u + static_cast<unsigned>(c.width));
    LevelPyramid pyramid(c.width, c.height, c.components, c.pitch, c.ring, c.lastLevel);
    ASSERT_TRUE(pyramid.valid());
    auto cells = feed(pyramid, picture);
    EXPECT_TRUE(pyramid.finished());
    EXPECT_EQ(pyramid.rowsTaken(), c.height);
    EXPECT_FALSE(pyramid.addRow(picture.pixel(0, 0))) << "a row past the picture is refused";

    Image level = picture;
    size_t expected = 0;
    for (int k = 0; k <= c.lastLevel; ++k) {
        if (k > 0) level = halve(level);
        // Every level at half the pitch of the one above, at least 1.
        const int pitch = std::max(1, c.pitch / (1 << k));
        const int columns = (level.width + pitch - 1) / pitch;
        const int rows = (level.height + pitch - 1) / pitch;
        const LevelSize size = levelSize(c.width, c.height, c.pitch, k);
        EXPECT_EQ(size.width, level.width);
        EXPECT_EQ(size.height, level.height);
        EXPECT_EQ(size.pitch, pitch);
        EXPECT_EQ(size.columns, columns);
        EXPECT_EQ(size.rows, rows);
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column) {
                const int x = column * pitch, y = row * pitch;
                const auto want = cutCell(level, x, y, std::min(pitch, level.width - x),
                                          std::min(pitch, level.height - y), c.ring);
                ASSERT_TRUE(want);
                const auto found = cells.find(std::make_tuple(k, column, row));
                ASSERT_NE(found, cells.end()) << "level " << k << " cell " << column << "," << row << " missing";
                EXPECT_TRUE(samePixels(*found->second, *want))
                    << "level " << k << " cell " << column << "," << row << " differs";
                ++expected;
            }
    }
    EXPECT_EQ(cells.size(), expected) << "no cell beyond the levels' grids";
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, LevelPyramidCases,
    ::testing::Values(PyramidCase{64, 32, 3, 16, 1, 3},    // even sides, RGB widened
                      PyramidCase{67, 45, 3, 16, 1, 5},    // odd sides at every level, down to the deepest
                      PyramidCase{67, 45, 3, 16, 0, 2},    // plain cells
                      PyramidCase{50, 37, 1, 8, 1, 4},     // grey
                      PyramidCase{41, 30, 4, 8, 1, 3},     // RGBA
                      PyramidCase{33, 70, 3, 7, 1, 3},     // a pitch that is not a power of two
                      PyramidCase{33, 70, 3, 7, 0, 3},
                      PyramidCase{20, 9, 3, 1, 1, 1},      // cells of one pixel
                      PyramidCase{100, 5, 3, 64, 1, 2},    // lower than a cell
                      PyramidCase{9, 200, 3, 16, 1, 3},    // taller than wide
                      PyramidCase{1, 1, 3, 4, 1, 0}));     // a single pixel

TEST(LevelPyramid, TheTopRowOfCellsLeavesBeforeTheRowsBelowCome) {
    const int pitch = 16;
    const Image picture = randomPicture(48, 160, 3, 3);
    LevelPyramid pyramid(48, 160, 3, pitch, 1, 1);
    ASSERT_TRUE(pyramid.valid());
    // The top row of level-0 cells needs its content and the ring row below.
    for (int y = 159; y > 160 - pitch - 1; --y) {
        ASSERT_TRUE(pyramid.addRow(picture.pixel(0, y)));
        EXPECT_TRUE(pyramid.takeCells().empty()) << "cut before its ring row came, at row " << y;
    }
    ASSERT_TRUE(pyramid.addRow(picture.pixel(0, 160 - pitch - 1)));
    const std::vector<PyramidCell> cells = pyramid.takeCells();
    ASSERT_EQ(cells.size(), 3u);
    for (const PyramidCell& cell : cells) {
        EXPECT_EQ(cell.level, 0);
        EXPECT_EQ(cell.row, 9);
    }
}

TEST(LevelPyramid, ItsMemoryDoesNotGrowWithThePicturesHeight) {
    LevelPyramid low(256, 1000, 3, 64, 1, 3);
    LevelPyramid tall(256, 1000000, 3, 64, 1, 3);
    ASSERT_TRUE(low.valid());
    ASSERT_TRUE(tall.valid());
    EXPECT_EQ(low.bandBytes(), tall.bandBytes());
    // Each level's band: (its pitch + 2) rows of its width, four-byte
    // aligned; the pitch halves with the level.
    EXPECT_EQ(tall.bandBytes(), 66 * 768 + 34 * 384 + 18 * 192 + 10 * 96);
}

TEST(LevelPyramid, RowsAreWrittenInPlace) {
    const Image picture = randomPicture(30, 20, 3, 5);
    LevelPyramid pyramid(30, 20, 3, 8, 1, 1);
    ASSERT_TRUE(pyramid.valid());
    for (int y = 19; y >= 0; --y) {
        unsigned char* row = pyramid.nextRow();
        ASSERT_NE(row, nullptr);
        std::memcpy(row, picture.pixel(0, y), 90);
        ASSERT_TRUE(pyramid.commitRow());
    }
    EXPECT_EQ(pyramid.nextRow(), nullptr);
    EXPECT_FALSE(pyramid.commitRow());
    EXPECT_TRUE(pyramid.finished());
    // Level 0: 30 x 20 at pitch 8; level 1: 15 x 10 at pitch 4.
    EXPECT_EQ(pyramid.takeCells().size(), 4u * 3u + 4u * 3u);
}

TEST(LevelPyramid, RefusesSizesItCannotBuild) {
    struct Refused {
        int width, height, components, pitch, ring, lastLevel;
    };
    const Refused cases[] = {
        {0, 10, 3, 8, 1, 0},   {10, 0, 3, 8, 1, 0},  {10, 10, 2, 8, 1, 0},       {10, 10, 5, 8, 1, 0},
        {10, 10, 3, 0, 1, 0},  {10, 10, 3, 8, 2, 0}, {10, 10, 3, 8, -1, 0},      {10, 10, 3, 8, 1, -1},
        {10, 10, 3, 8, 1, 4},  // 10 >> 4 is no pixel
        {1 << 30, 4, 4, 8, 1, 0},  // a band past what an Image holds
        {10, 10, 3, 2147483647, 1, 0},
    };
    for (const Refused& c : cases) {
        LevelPyramid pyramid(c.width, c.height, c.components, c.pitch, c.ring, c.lastLevel);
        EXPECT_FALSE(pyramid.valid()) << c.width << "x" << c.height << " c" << c.components << " p" << c.pitch
                                      << " r" << c.ring << " l" << c.lastLevel;
        EXPECT_EQ(pyramid.nextRow(), nullptr);
    }
    EXPECT_EQ(deepestLevel(10, 10), 3);
    // 1030 pixels at pitch 256: the fifth column's 6 pixels are 3 on level
    // 1 (515 at pitch 128), 1 on level 2 (257 at 64), none on level 3 (128
    // at 32).
    EXPECT_EQ(deepestLevelOfCell(1030, 512, 256, 4, 0, 5), 2);
    EXPECT_EQ(deepestLevelOfCell(1030, 512, 256, 3, 1, 5), 5);
    EXPECT_EQ(deepestLevelOfCell(1030, 512, 256, 5, 0, 5), -1);
    EXPECT_EQ(deepestLevel(65000, 16000), 13);
    EXPECT_EQ(deepestLevel(0, 5), -1);
}

}  // namespace
