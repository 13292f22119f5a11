// The CPU box filter that makes a tile's mipmap levels.
#include "tiles/mipmap_levels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/tiles/tile_test_support.h"

namespace {

using Sizes = std::vector<std::pair<int, int>>;

Sizes levelSizes(const std::vector<std::unique_ptr<Image>>& levels) {
    Sizes sizes;
    for (const auto& level : levels) sizes.emplace_back(level->width, level->height);
    return sizes;
}

struct SizeCase {
    int width, height, inset;
    Sizes sizes;
};

// OpenGL's level sizes: half of the level above, rounded down, at least 1.
TEST(MipmapLevels, HalveEachSideDownToOneByOne) {
    const SizeCase cases[] = {
        {8, 4, 0, {{4, 2}, {2, 1}, {1, 1}}},
        {9, 89, 0, {{4, 44}, {2, 22}, {1, 11}, {1, 5}, {1, 2}, {1, 1}}},
        {258, 258, 1, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {3, 1, 0, {{1, 1}}},
        {1, 1, 0, {}},
        {3, 3, 1, {}},
        {2, 2, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " inset " + std::to_string(c.inset));
        auto image = coordinateImage(c.width, c.height, 3, 1);
        const auto levels = mipmapLevels(*image, c.inset);
        EXPECT_EQ(levelSizes(levels), c.sizes);
        for (const auto& level : levels) {
            EXPECT_EQ(level->components, 3);
            EXPECT_EQ(level->alignment, 4);
        }
    }
}

// Each texel is the rounded mean of the 2 x 2 texels above it.
TEST(MipmapLevels, AverageTwoByTwoTexels) {
    Image image(4, 2, 4, 4);
    const unsigned char values[2][4] = {{0, 250, 10, 20}, {249, 1, 31, 41}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) image.pixel(x, y)[c] = static_cast<unsigned char>(values[y][x] + c);
    const auto levels = mipmapLevels(image, 0);
    ASSERT_EQ(levelSizes(levels), (Sizes{{2, 1}, {1, 1}}));
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(levels[0]->pixel(0, 0)[c], 125 + c);  // (0 + 250 + 249 + 1 + 4c) / 4
        EXPECT_EQ(levels[0]->pixel(1, 0)[c], 26 + c);   // (10 + 20 + 31 + 41 + 4c) / 4 = 25.5 + c, rounded up
        EXPECT_EQ(levels[1]->pixel(0, 0)[c], 76 + c);   // (125 + 26 + 2c) / 2 = 75.5 + c, rounded up
    }
}

// A side of one texel averages along the other side only.
TEST(MipmapLevels, OneTexelHighAveragesAlongTheRow) {
    Image image(4, 1, 1, 1);
    const unsigned char row[4] = {10, 20, 100, 201};
    for (int x = 0; x < 4; ++x) image.pixel(x, 0)[0] = row[x];
    const auto levels = mipmapLevels(image, 0);
    ASSERT_EQ(levelSizes(levels), (Sizes{{2, 1}, {1, 1}}));
    EXPECT_EQ(levels[0]->pixel(0, 0)[0], 15);
    EXPECT_EQ(levels[0]->pixel(1, 0)[0], 151);  // 150.5 rounded up
    EXPECT_EQ(levels[1]->pixel(0, 0)[0], 83);
}

// The inset leaves the ring out: a ring of 255 around zeros gives zeros.
TEST(MipmapLevels, InsetLeavesTheRingOut) {
    Image image(6, 6, 1, 4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) image.pixel(x, y)[0] = (x == 0 || y == 0 || x == 5 || y == 5) ? 255 : 0;
    const auto levels = mipmapLevels(image, 1);
    ASSERT_EQ(levelSizes(levels), (Sizes{{2, 2}, {1, 1}}));
    for (const auto& level : levels)
        for (int y = 0; y < level->height; ++y)
            for (int x = 0; x < level->width; ++x) EXPECT_EQ(level->pixel(x, y)[0], 0);
}

}  // namespace
