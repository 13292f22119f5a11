// The worker that reads, copies and levels streamed tiles ahead of their
// upload: what it hands over is the store's cell with the levels of its
// content, it prepares only what is asked for, and what it cannot read it
// leaves to the GL thread. No GL: the worker never calls it.
#include "stream/upload_preparer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "viewer/tile_source_factory.h"

namespace {

// Waits (at most a few seconds, for a loaded machine) until the preparer
// holds `count` prepared tiles; false when it never does.
bool waitForReady(const UploadPreparer& preparer, size_t count) {
    for (int i = 0; i < 5000; ++i) {
        if (preparer.readyCount() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A cell of width x height RGBA pixels whose bytes follow from their place
// and `seed`.
std::unique_ptr<Image> patternCell(int width, int height, unsigned seed) {
    auto image = std::make_unique<Image>(width, height, 4, 4);
    for (size_t i = 0; i < image->byteCount(); ++i)
        image->data[i] = static_cast<unsigned char>((i * 7u + seed * 131u + i / 97u) & 0xffu);
    return image;
}

std::unique_ptr<TileStore> storeOf(int columns, int rows, bool inFile, const std::string& directory) {
    TileStoreSettings settings;
    settings.columns = columns;
    settings.rows = rows;
    settings.levels = 2;
    settings.estimatedBytes = 16u << 20;
    settings.memoryBudget = inFile ? 0 : 16u << 20;
    settings.directory = directory;
    std::string failure;
    auto store = TileStore::create(settings, &failure);
    EXPECT_TRUE(store) << failure;
    return store;
}

struct PreparedCase {
    const char* what;
    bool inFile;
    int borderMode;  // 1: the ring is in the levels; 2: the ring is the texture's border, outside them
    bool levels;
};

class UploadPreparerTest : public ::testing::TestWithParam<PreparedCase> {};

TEST_P(UploadPreparerTest, APreparedTileIsTheStoresCellWithTheLevelsOfWhatTheTileUploads) {
    const PreparedCase c = GetParam();
    ScratchDirectory dir;
    auto store = storeOf(2, 1, c.inFile, dir.path());
    ASSERT_TRUE(store);
    // A 64-pixel cell with its ring of one pixel.
    const int side = 66;
    const auto kept = patternCell(side, side, 5);
    std::string failure;
    ASSERT_TRUE(store->put(1, 0, 1, std::make_unique<Image>(*kept), &failure)) << failure;
    TextureCaps caps;
    caps.nonPowerOfTwo = true;
    caps.edgeClamp = true;
    UploadPreparer preparer(*store, makeTileSource(c.borderMode), c.levels ? &caps : nullptr);
    preparer.prepare({TileLevelKey{1, 0, 1}});
    ASSERT_TRUE(waitForReady(preparer, 1));
    std::unique_ptr<PreparedTile> tile = preparer.take(TileLevelKey{1, 0, 1});
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->column, 1);
    EXPECT_EQ(tile->row, 0);
    EXPECT_EQ(tile->level, 1);
    ASSERT_TRUE(tile->cell && tile->cell->valid());
    TileBuffer buffer;
    EXPECT_NE(tile->cell.get(), store->read(1, 0, 1, buffer).image) << "the tile has a copy of its own";
    ASSERT_EQ(tile->cell->byteCount(), kept->byteCount());
    EXPECT_EQ(std::memcmp(tile->cell->data.get(), kept->data.get(), kept->byteCount()), 0);
    if (!c.levels) {
        EXPECT_TRUE(tile->levels.empty());
        return;
    }
    // Level 1 halves what the texture's level 0 holds: the whole cell where
    // the ring is drawn from the texture, the content alone where the ring
    // is the texture's border.
    const int inset = c.borderMode == 2 ? 1 : 0;
    const int base = side - 2 * inset;
    ASSERT_FALSE(tile->levels.empty());
    const Image& half = *tile->levels.front();
    ASSERT_EQ(half.width, base / 2);
    ASSERT_EQ(half.height, base / 2);
    for (const auto& [x, y] : {std::pair<int, int>{0, 0}, {7, 3}, {base / 2 - 1, base / 2 - 1}})
        for (int k = 0; k < 4; ++k) {
            const int sum = kept->pixel(inset + 2 * x, inset + 2 * y)[k] + kept->pixel(inset + 2 * x + 1, inset + 2 * y)[k] +
                            kept->pixel(inset + 2 * x, inset + 2 * y + 1)[k] +
                            kept->pixel(inset + 2 * x + 1, inset + 2 * y + 1)[k];
            EXPECT_NEAR(half.pixel(x, y)[k], sum / 4.0, 1.0) << x << "," << y << " component " << k;
        }
}

INSTANTIATE_TEST_SUITE_P(Stores, UploadPreparerTest,
                         ::testing::Values(PreparedCase{"memory_ring_in_levels", false, 1, true},
                                           PreparedCase{"file_ring_in_levels", true, 1, true},
                                           PreparedCase{"file_ring_as_border", true, 2, true},
                                           PreparedCase{"memory_no_levels", false, 1, false}),
                         [](const ::testing::TestParamInfo<PreparedCase>& param) { return param.param.what; });

// Only the tiles asked for last are prepared and kept, at most kAhead.
TEST(UploadPreparer, PreparesAndKeepsOnlyTheTilesAskedForLast) {
    ScratchDirectory dir;
    const int count = static_cast<int>(UploadPreparer::kAhead) + 4;
    auto store = storeOf(count, 1, false, dir.path());
    ASSERT_TRUE(store);
    std::string failure;
    std::vector<TileLevelKey> keys;
    for (int column = 0; column < count; ++column) {
        ASSERT_TRUE(store->put(column, 0, 0, patternCell(18, 18, static_cast<unsigned>(column)), &failure)) << failure;
        keys.push_back(TileLevelKey{column, 0, 0});
    }
    UploadPreparer preparer(*store, makeTileSource(1), nullptr);
    preparer.prepare(keys);
    ASSERT_TRUE(waitForReady(preparer, UploadPreparer::kAhead));
    // The tiles beyond the first kAhead were not asked for.
    EXPECT_EQ(preparer.readyCount(), UploadPreparer::kAhead);
    EXPECT_FALSE(preparer.take(keys[UploadPreparer::kAhead]));
    // Asked for fewer, the others go.
    preparer.prepare({keys[1], keys[3]});
    EXPECT_EQ(preparer.readyCount(), 2u);
    EXPECT_FALSE(preparer.take(keys[0]));
    std::unique_ptr<PreparedTile> third = preparer.take(keys[3]);
    ASSERT_TRUE(third);
    const auto expected = patternCell(18, 18, 3);
    ASSERT_TRUE(third->cell);
    EXPECT_EQ(std::memcmp(third->cell->data.get(), expected->data.get(), expected->byteCount()), 0);
    // Taken is gone.
    EXPECT_FALSE(preparer.take(keys[3]));
    EXPECT_EQ(preparer.readyCount(), 1u);
}

// A tile the store has not is never ready, and the worker goes on with the
// next one.
TEST(UploadPreparer, ATileTheStoreHasNotIsLeftToTheCaller) {
    ScratchDirectory dir;
    auto store = storeOf(2, 1, true, dir.path());
    ASSERT_TRUE(store);
    std::string failure;
    ASSERT_TRUE(store->put(1, 0, 0, patternCell(18, 18, 9), &failure)) << failure;
    UploadPreparer preparer(*store, makeTileSource(1), nullptr);
    preparer.prepare({TileLevelKey{0, 0, 0}, TileLevelKey{1, 0, 0}});
    ASSERT_TRUE(waitForReady(preparer, 1));
    EXPECT_FALSE(preparer.take(TileLevelKey{0, 0, 0}));
    EXPECT_TRUE(preparer.take(TileLevelKey{1, 0, 0}));
}

// Destroyed while it works, the preparer stops and joins its worker.
TEST(UploadPreparer, EndsWhileItWorks) {
    ScratchDirectory dir;
    auto store = storeOf(8, 1, true, dir.path());
    ASSERT_TRUE(store);
    std::string failure;
    std::vector<TileLevelKey> keys;
    for (int column = 0; column < 8; ++column) {
        ASSERT_TRUE(store->put(column, 0, 0, patternCell(514, 514, 1), &failure)) << failure;
        keys.push_back(TileLevelKey{column, 0, 0});
    }
    TextureCaps caps;
    caps.nonPowerOfTwo = true;
    for (int round = 0; round < 4; ++round) {
        UploadPreparer preparer(*store, makeTileSource(1), &caps);
        preparer.prepare(keys);
        ASSERT_TRUE(waitForReady(preparer, 1));
        std::unique_ptr<PreparedTile> first = preparer.take(keys[0]);
        ASSERT_TRUE(first);
        EXPECT_FALSE(first->levels.empty());
        // The others are still being prepared as the preparer goes.
    }
}

}  // namespace
