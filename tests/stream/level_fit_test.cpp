// The coarse level and the budget fit against numbers worked out by hand.
#include "stream/level_fit.h"

#include <gtest/gtest.h>

#include <vector>

#include "stream_test_scenes.h"

namespace {

GridGeometry gridOf(int width, int height, int pitch) {
    Scene scene{};
    scene.pictureWidth = width;
    scene.pictureHeight = height;
    scene.tilePitch = pitch;
    return ::gridOf(scene);
}

constexpr std::uint64_t kMiB = 1024u * 1024u;

struct PyramidCase {
    int width, height, level;
    std::uint64_t bytes;
};

TEST(TilePyramid, BytesFromALevelDown) {
    const PyramidCase cases[] = {
        // 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1 texels.
        {256, 256, 0, 87381u * 4},
        // 1024 + 256 + 64 + 16 + 4 + 1.
        {256, 256, 3, 1365u * 4},
        // 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
        {256, 64, 3, 343u * 4},
        // 29x32, 14x16, 7x8, 3x4, 1x2, 1x1: an odd side rounds down.
        {232, 256, 3, 1223u * 4},
        // Beyond the last level: the 1 x 1.
        {256, 256, 12, 4},
        {1, 1, 0, 4},
        {0, 5, 0, 0},
    };
    for (const PyramidCase& c : cases)
        EXPECT_EQ(pyramidBytes(c.width, c.height, c.level), c.bytes) << c.width << "x" << c.height << " from " << c.level;
}

struct CoarseCase {
    const char* what;
    int width, height;
    std::uint64_t budget;
    bool fits;
    int level;
    std::uint64_t bytes;
};

TEST(CoarseLevel, FinestThatFitsHalfTheBudget) {
    // 40000 x 8000 in 256-pixel tiles: 157 x 32 tiles, the last column 64
    // wide, the top row 64 high. Level 2 is 31 x 64 + 16 = 2000 texels high
    // but takes 4836 x 21844 + 187 x 5468 + 1364 = 106661464 bytes; level 3
    // 4836 x 5460 + 187 x 1372 + 340 = 26661464; level 4 4836 x 1364 +
    // 187 x 348 + 84 = 6661464; at level 8 every tile is 1 x 1: 5024 x 4.
    // 65000 x 16000: 254 x 63 tiles, the last column 232 wide, the top row
    // 128 high; level 3 (62 x 32 + 16 = 2000 high) takes 15686 x 5460 +
    // 62 x 4892 + 253 x 2732 + 2444 = 86642504 bytes.
    const CoarseCase cases[] = {
        {"40000 x 8000, 64 MB", 40000, 8000, 64 * kMiB, true, 3, 26661464u},
        {"40000 x 8000, 16 MB", 40000, 8000, 16 * kMiB, true, 4, 6661464u},
        {"40000 x 8000, 1 GiB: no taller than 2048", 40000, 8000, 1024 * kMiB, true, 2, 106661464u},
        {"40000 x 8000, just the 1 x 1s", 40000, 8000, 2u * 5024u * 4u, true, 8, 5024u * 4u},
        {"40000 x 8000, less than the 1 x 1s", 40000, 8000, 2u * 5024u * 4u - 1u, false, 0, 0},
        {"65000 x 16000, 1 GiB", 65000, 16000, 1024 * kMiB, true, 3, 86642504u},
    };
    for (const CoarseCase& c : cases) {
        const std::optional<CoarseLevel> coarse = coarseLevel(gridOf(c.width, c.height, 256), c.budget);
        ASSERT_EQ(coarse.has_value(), c.fits) << c.what;
        if (!coarse) continue;
        EXPECT_EQ(coarse->level, c.level) << c.what;
        EXPECT_EQ(coarse->bytes, c.bytes) << c.what;
    }
    EXPECT_FALSE(coarseLevel(GridGeometry{}, 1024 * kMiB).has_value());
}

TEST(CoarseLevel, TakesTheBytesItIsGiven) {
    // Three bytes a texel: level 3 of the 40000 x 8000 grid takes
    // 26661464 x 3 / 4 = 19996098 bytes, within half of 40 MB (20971520),
    // where four bytes a texel need level 4.
    const TileBytes threeBytes = [](int w, int h, int level) { return pyramidBytes(w, h, level) / 4 * 3; };
    const std::optional<CoarseLevel> coarse = coarseLevel(gridOf(40000, 8000, 256), 40 * kMiB, threeBytes);
    ASSERT_TRUE(coarse.has_value());
    EXPECT_EQ(coarse->level, 3);
    EXPECT_EQ(coarse->bytes, 19996098u);
    EXPECT_EQ(coarseLevel(gridOf(40000, 8000, 256), 40 * kMiB)->level, 4);
}

struct FitCase {
    const char* what;
    std::uint64_t budget;
    int coarse;
    std::vector<int> levels;  // of the tiles nearest first
    std::uint64_t bytes;
    bool coarsened;
};

TEST(BudgetFit, CoarsensFarthestFirstRoundByRound) {
    // Four 256 x 256 tiles needed at level 0, at distances 0 to 3 from the
    // centre: 349524 bytes each at level 0, 87380 at 1, 21844 at 2.
    const GridGeometry grid = gridOf(1024, 256, 256);
    std::vector<TileNeed> needs;
    for (int i = 0; i < 4; ++i) needs.push_back(TileNeed{i, 0, 0, static_cast<double>(i)});
    const FitCase cases[] = {
        {"everything fits", 4u * 349524u, 8, {0, 0, 0, 0}, 4u * 349524u, false},
        {"the farthest one level", 1200000u, 8, {0, 0, 0, 1}, 3u * 349524u + 87380u, true},
        {"all but the nearest", 800000u, 8, {0, 1, 1, 1}, 349524u + 3u * 87380u, true},
        {"a second round", 100000u, 8, {2, 2, 2, 2}, 4u * 21844u, true},
        {"the coarse level costs nothing", 50000u, 3, {2, 2, 3, 3}, 2u * 21844u, true},
        {"nothing left", 0u, 3, {3, 3, 3, 3}, 0u, true},
        {"needed at the coarse level already", 0u, 0, {0, 0, 0, 0}, 0u, false},
    };
    for (const FitCase& c : cases) {
        const BudgetFit fit = fitToBudget(needs, grid, c.budget, c.coarse);
        ASSERT_EQ(fit.tiles.size(), needs.size()) << c.what;
        for (size_t i = 0; i < needs.size(); ++i) {
            EXPECT_EQ(fit.tiles[i].column, needs[i].column) << c.what;
            EXPECT_EQ(fit.tiles[i].level, c.levels[i]) << c.what << ", tile " << i;
        }
        EXPECT_EQ(fit.bytes, c.bytes) << c.what;
        EXPECT_EQ(fit.coarsened, c.coarsened) << c.what;
    }
}

TEST(BudgetFit, AViewOfALargePanoramaWithinWhatTheCoarseLevelLeaves) {
    // The 40000 x 8000 cylinder with 64 MB: level 3 is resident; the start
    // view in a 1920 x 1080 window needs level 2 at its centre.
    for (const Scene& scene : levelScenes()) {
        if (scene.pictureWidth != 40000 || scene.sphere) continue;
        const GridGeometry grid = ::gridOf(scene);
        const std::optional<CoarseLevel> coarse = coarseLevel(grid, 64 * kMiB);
        ASSERT_TRUE(coarse.has_value());
        const std::vector<TileNeed> needs = tilesForView(viewOf(scene), surfaceOf(scene), grid);
        const std::uint64_t left = 64 * kMiB - coarse->bytes;
        const BudgetFit fit = fitToBudget(needs, grid, left, coarse->level);
        EXPECT_LE(fit.bytes, left) << scene.what;
        std::uint64_t total = 0;
        for (size_t i = 0; i < needs.size(); ++i) {
            EXPECT_GE(fit.tiles[i].level, needs[i].level) << scene.what;
            if (fit.tiles[i].level < coarse->level)
                total += pyramidBytes(tileWidthOf(grid, needs[i].column), tileHeightOf(grid, needs[i].row),
                                      fit.tiles[i].level);
        }
        EXPECT_EQ(total, fit.bytes) << scene.what;
    }
}

}  // namespace
