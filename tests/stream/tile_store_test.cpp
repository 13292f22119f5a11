// The tile store: images back byte for byte in memory and from a file, the
// choice between them, the refusals, a file cut short behind the store's
// back, threads that put and read at once, and the resident memory of a
// store in a file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/disk_space.h"
#include "stream/tile_store.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// The store's messages give sizes in whole units of this; the disk refusal below rounds the need
// up to it.
constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// Counts the directory's own entries, not recursively; the tests use it to see that a store left
// exactly one file or none.
size_t entriesIn(const std::string& directory) {
    size_t count = 0;
    for (auto it = fs::directory_iterator(directory); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

// The byte at `index` of the image made from `seed`: every byte differs from
// its neighbours and from the same byte of other seeds, the row padding
// included.
unsigned char patternByte(unsigned seed, size_t index) {
    // Seed and index are each multiplied by an odd constant and xored, then the bits are folded
    // down by shifts and one more multiply, and the low byte is kept. The index is cut to 32 bits
    // first, so indices 2^32 apart give the same byte.
    uint32_t x = seed * 0x9e3779b9u ^ static_cast<uint32_t>(index) * 0x85ebca6bu;
    x ^= x >> 13;
    x *= 0xc2b2ae35u;
    return static_cast<unsigned char>(x ^ (x >> 16));
}

// Null when the Image reports itself invalid; otherwise every one of its byteCount bytes is set
// from patternByte, so the same arguments always give the same image.
std::unique_ptr<Image> patternImage(int width, int height, int components, int alignment, unsigned seed) {
    auto image = std::make_unique<Image>(width, height, components, alignment);
    if (!image->valid()) return nullptr;
    for (size_t i = 0; i < image->byteCount(); ++i) image->data[i] = patternByte(seed, i);
    return image;
}

// Empty when `image` is the one patternImage makes for these values, else
// what differs.
std::string differenceFromPattern(const Image* image, int width, int height, int components, int alignment,
                                  unsigned seed) {
    // A missing image is a difference, so a failed read can be passed straight in without a null
    // check by the caller.
    if (!image) return "no image";
    const auto expected = patternImage(width, height, components, alignment, seed);
    // The layout, stride included, is compared against a freshly made pattern first, so the byte
    // loop below only runs over two images of the same size and padding.
    if (image->width != width || image->height != height || image->components != components ||
        image->alignment != alignment || image->stride != expected->stride)
        return "sizes " + std::to_string(image->width) + "x" + std::to_string(image->height) + "x" +
               std::to_string(image->components) + " align " + std::to_string(image->alignment) + " stride " +
               std::to_string(image->stride);
    // Only the first differing byte is reported.
    for (size_t i = 0; i < expected->byteCount(); ++i)
        if (image->data[i] != expected->data[i]) return "byte " + std::to_string(i) + " differs";
    return {};
}

// An empty directory is used for stores meant to stay in memory and for the test that lets the
// environment choose the place.
TileStoreSettings settingsFor(int columns, int rows, int levels, uint64_t estimate, uint64_t budget,
                              const std::string& directory) {
    TileStoreSettings settings;
    settings.columns = columns;
    settings.rows = rows;
    settings.levels = levels;
    settings.estimatedBytes = estimate;
    settings.memoryBudget = budget;
    settings.directory = directory;
    return settings;
}

// The name of a test run with a store in a file (true) or in memory.
std::string storeKindName(const ::testing::TestParamInfo<bool>& run) { return run.param ? "File" : "Memory"; }

// ---------------------------------------------------------------------------
// Round trips, in memory and in a file

struct Shape {
    // The layout of one test image; alignment is the row alignment in bytes.
    int width, height, components, alignment;
};

// Single pixels, one-row and one-column images, and widths whose rows are padded at alignment 4:
// for 3x5 with one component a row holds 3 bytes and takes 4.
const Shape kShapes[] = {
    {1, 1, 1, 1},   {1, 1, 4, 4},   {3, 5, 1, 1},     {3, 5, 1, 4},     {3, 5, 3, 4},   {7, 2, 4, 1},
    {130, 67, 4, 4}, {130, 67, 1, 4}, {258, 258, 4, 4}, {257, 129, 3, 1}, {64, 1, 1, 1}, {1, 64, 1, 4},
};

// The parameter is true for a store in a file, false for one in memory.
class TileStoreRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(TileStoreRoundTrip, EveryImageComesBackAsItWasPut) {
    const bool inFile = GetParam();
    ScratchDirectory scratch;
    const int count = static_cast<int>(std::size(kShapes));
    // One column per shape, two levels: level 1 a shape further down the table.
    uint64_t total = 0;
    // Level 1 of column i uses the shape five places further on, wrapping: for i = 9 that is shape
    // 14 % 12 = 2. The sum of all 24 byte counts becomes the estimate.
    for (int i = 0; i < count; ++i)
        for (int level = 0; level < 2; ++level) {
            const Shape& s = kShapes[(i + level * 5) % count];
            total += patternImage(s.width, s.height, s.components, s.alignment, 0)->byteCount();
        }
    std::string failure;
    // A budget one byte below the estimate forces a file; a budget equal to it keeps the store in
    // memory, as the choice test below also shows.
    auto store = TileStore::create(settingsFor(count, 1, 2, total, inFile ? total - 1 : total, scratch.path()),
                                   &failure);
    ASSERT_TRUE(store) << failure;
    ASSERT_EQ(store->inMemory(), !inFile);

    for (int i = 0; i < count; ++i)
        for (int level = 0; level < 2; ++level) {
            const Shape& s = kShapes[(i + level * 5) % count];
            ASSERT_FALSE(store->has(i, 0, level));
            // The seed i * 2 + level differs for each of the 24 images, so a tile read back from
            // the wrong place would not match.
            ASSERT_TRUE(store->put(i, 0, level,
                                   patternImage(s.width, s.height, s.components, s.alignment, i * 2 + level),
                                   &failure))
                << failure;
            EXPECT_TRUE(store->has(i, 0, level));
        }
    // The stored bytes are the images' byteCounts, padding included.
    EXPECT_EQ(store->storedBytes(), total);

    // Read back in another order through one buffer, which must not carry
    // bytes of a larger tile into a smaller one.
    TileBuffer buffer;
    for (int i = count - 1; i >= 0; --i)
        for (int level = 1; level >= 0; --level) {
            const Shape& s = kShapes[(i + level * 5) % count];
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + "x" +
                         std::to_string(s.components) + " align " + std::to_string(s.alignment) + " level " +
                         std::to_string(level));
            const TileRead read = store->read(i, 0, level, buffer);
            ASSERT_EQ(read.status, TileReadStatus::Read) << read.failure;
            EXPECT_EQ(differenceFromPattern(read.image, s.width, s.height, s.components, s.alignment, i * 2 + level),
                      "");
        }
    // In memory nothing is read into the buffer.
    EXPECT_EQ(buffer.capacity() == 0, !inFile);
}

INSTANTIATE_TEST_SUITE_P(TileStoreIn, TileStoreRoundTrip, ::testing::Values(false, true),
                         storeKindName);

TEST(TileStore, ImageInMemoryIsTheOneThatWasPutNotACopy) {
    std::string failure;
    // Estimate and budget are both 100, so the store is in memory.
    auto store = TileStore::create(settingsFor(1, 1, 1, 100, 100, ""), &failure);
    ASSERT_TRUE(store) << failure;
    auto image = patternImage(5, 5, 4, 4, 1);
    const Image* put = image.get();
    ASSERT_TRUE(store->put(0, 0, 0, std::move(image), &failure)) << failure;
    TileBuffer buffer;
    EXPECT_EQ(store->read(0, 0, 0, buffer).image, put);
}

TEST(TileStore, ReusedBufferGrowsOnlyForALargerTile) {
    ScratchDirectory scratch;
    std::string failure;
    // A budget of 0 puts the store in a file whatever the estimate.
    auto store = TileStore::create(settingsFor(3, 1, 1, 1, 0, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;
    ASSERT_TRUE(store->put(0, 0, 0, patternImage(64, 64, 4, 4, 1), &failure)) << failure;
    ASSERT_TRUE(store->put(1, 0, 0, patternImage(16, 8, 1, 1, 2), &failure)) << failure;
    ASSERT_TRUE(store->put(2, 0, 0, patternImage(65, 64, 4, 4, 3), &failure)) << failure;
    TileBuffer buffer;
    const TileRead big = store->read(0, 0, 0, buffer);
    ASSERT_EQ(big.status, TileReadStatus::Read) << big.failure;
    const unsigned char* bytes = big.image->data.get();
    // 64 x 64 x 4 = 16384 bytes; the following 16 x 8 x 1 tile needs 128 bytes and reuses the same
    // memory, as the data pointer check shows.
    EXPECT_EQ(buffer.capacity(), 64u * 64u * 4u);
    const TileRead small = store->read(1, 0, 0, buffer);
    ASSERT_EQ(small.status, TileReadStatus::Read) << small.failure;
    EXPECT_EQ(differenceFromPattern(small.image, 16, 8, 1, 1, 2), "");
    EXPECT_EQ(small.image->data.get(), bytes);
    EXPECT_EQ(buffer.capacity(), 64u * 64u * 4u);
    const TileRead bigger = store->read(2, 0, 0, buffer);
    ASSERT_EQ(bigger.status, TileReadStatus::Read) << bigger.failure;
    EXPECT_EQ(differenceFromPattern(bigger.image, 65, 64, 4, 4, 3), "");
    // 65 x 64 x 4 = 16640 bytes, more than before, so the buffer grows to exactly that.
    EXPECT_EQ(buffer.capacity(), 65u * 64u * 4u);
}

// ---------------------------------------------------------------------------
// Memory or file

TEST(TileStore, EstimateAgainstBudgetChoosesMemoryOrAFileInTheDirectory) {
    ScratchDirectory scratch;
    // An estimate up to the budget stays in memory, any excess, even one byte, goes to a file; 0
    // against 0 is memory, and 6 GiB against 6 GiB shows the comparison is not held to 32 bits.
    const struct {
        uint64_t estimate, budget;
        bool inMemory;
    } cases[] = {
        {0, 0, true},
        {1000, 1000, true},
        {1001, 1000, false},
        {3 * kMegabyte, 2 * kMegabyte, false},
        {uint64_t{6} << 30, uint64_t{6} << 30, true},
        {1, 0, false},
    };
    // All cases share one directory; each store is destroyed at the end of its iteration, which
    // removes its file, so the count of entries is 0 or 1 per case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.estimate) + " against " + std::to_string(c.budget));
        std::string failure;
        auto store = TileStore::create(settingsFor(2, 2, 3, c.estimate, c.budget, scratch.path()), &failure);
        ASSERT_TRUE(store) << failure;
        EXPECT_EQ(store->inMemory(), c.inMemory);
        if (c.inMemory) {
            EXPECT_EQ(store->location(), "in memory");
            EXPECT_EQ(entriesIn(scratch.path()), 0u);
        } else {
            // The file is named after the directory, the process id and a further number.
            EXPECT_THAT(store->location(),
                        MatchesRegex(scratch.path() + "/orbisk-store-" + std::to_string(getpid()) + "-[0-9]+"));
            EXPECT_EQ(entriesIn(scratch.path()), 1u);
        }
    }
}

TEST(TileStore, FileIsReservedForTheEstimateAndRemovedWhenTheStoreGoes) {
    ScratchDirectory scratch;
    std::string failure;
    // An estimate of 3 MB against a budget of 1 MB puts the store in a file.
    auto store = TileStore::create(settingsFor(4, 4, 1, 3 * kMegabyte, kMegabyte, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;
    const std::string path = store->location();
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Only the owner may read and write the file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<uint64_t>(info.st_size), 3 * kMegabyte);
    // st_blocks counts 512-byte units, so the blocks allocated must cover the estimate; a sparse
    // file of that length would fail here.
    EXPECT_GE(static_cast<uint64_t>(info.st_blocks) * 512, 3 * kMegabyte) << "the space is not reserved";
    ASSERT_TRUE(store->put(1, 2, 0, patternImage(100, 100, 4, 4, 9), &failure)) << failure;
    // Dropping the store removes its file, even after a put has written to it.
    store.reset();
    EXPECT_NE(stat(path.c_str(), &info), 0);
    EXPECT_EQ(entriesIn(scratch.path()), 0u);
}

// Without a directory of its own the store goes where the environment says.
TEST(TileStore, FileGoesToTheCacheDirectoryOfTheEnvironment) {
    ScratchDirectory scratch;
    // The old value is copied into previous before setenv, since the pointer getenv returned need
    // not stay valid once the environment changes.
    const char* saved = std::getenv("XDG_CACHE_HOME");
    const std::string previous = saved ? saved : "";
    ASSERT_EQ(setenv("XDG_CACHE_HOME", (scratch.path() + "/cache").c_str(), 1), 0);
    std::string failure;
    auto store = TileStore::create(settingsFor(1, 1, 1, 10, 0, ""), &failure);
    // Restored right after create and before any assertion, so a failure here leaves the
    // environment as it was.
    if (saved)
        setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
    ASSERT_TRUE(store) << failure;
    // The test makes no cache directory, yet the file is expected beneath it, in an orbisk
    // directory.
    EXPECT_THAT(store->location(), MatchesRegex(scratch.path() + "/cache/orbisk/orbisk-store-[0-9]+-[0-9]+"));
}

// ---------------------------------------------------------------------------
// Refusals

TEST(TileStore, DiskWithoutSpaceForTheEstimateIsRefusedWithTheFigures) {
    ScratchDirectory scratch;
    const std::optional<uint64_t> free = freeDiskBytes(scratch.path());
    ASSERT_TRUE(free);
    // More than the disk has, by a margin that other writers on the machine
    // cannot close while the test runs.
    const uint64_t need = *free + (uint64_t{64} << 30) + 12345;
    std::string failure;
    EXPECT_FALSE(TileStore::create(settingsFor(8, 8, 8, need, kMegabyte, scratch.path()), &failure));
    // The need is rounded up to whole megabytes: a need of 1 MB and one byte is reported as 2 MB.
    const std::string prefix = "not enough disk space for the tile store: need " +
                               std::to_string((need + kMegabyte - 1) / kMegabyte) + " MB in " + scratch.path() + ", ";
    ASSERT_THAT(failure, MatchesRegex(prefix + "[0-9]+ MB free"));
    // stoll reads the leading digits and stops at the " MB free" that follows.
    const long long reported = std::stoll(failure.substr(prefix.size()));
    // The reported free space may differ from the figure taken before by up to 256 MB of other
    // writers' activity.
    EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(*free / kMegabyte), 256.0);
    EXPECT_EQ(entriesIn(scratch.path()), 0u) << "a refused store leaves no file";
}

TEST(TileStore, GridsAndDirectoriesThatCannotBeUsedAreRefused) {
    const struct {
        int columns, rows, levels;
        std::string directory;
        std::string reason;
    } cases[] = {
        {0, 1, 1, "/tmp", "the tile store's grid is empty"},
        {1, -1, 1, "/tmp", "the tile store's grid is empty"},
        {1, 1, 0, "/tmp", "the tile store's grid is empty"},
        {4096, 4096, 12, "/tmp", "the tile store cannot index 4096 x 4096 tiles of 12 levels"},
        {2048, 2048, 2, "/tmp", "the tile store cannot index 2048 x 2048 tiles of 2 levels"},
        {2048, 1024, 2, "/tmp", ""},
        // Products beyond 64 bits.
        {2147483647, 2147483647, 2147483647, "/tmp", "the tile store cannot index 2147483647 x 2147483647 tiles "
                                                     "of 2147483647 levels"},
        {1, 2, 2147483647, "/tmp", "the tile store cannot index 1 x 2 tiles of 2147483647 levels"},
        {131072, 131072, 1073741824, "/tmp", "the tile store cannot index 131072 x 131072 tiles of 1073741824 levels"},
        {2, 2, 2, "/proc/no-such-directory", "cannot make the tile store: cannot create a file in "
                                             "/proc/no-such-directory: No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string failure;
        // In memory, where the grid is the only thing to refuse; the file case names a directory.
        const uint64_t budget = c.directory == "/tmp" ? 100 : 10;
        const bool made = TileStore::create(settingsFor(c.columns, c.rows, c.levels, 100, budget, c.directory),
                                            &failure) != nullptr;
        EXPECT_EQ(made, c.reason.empty()) << c.reason;
        // The failure string must stay empty on success, so a successful create writes nothing
        // into it.
        EXPECT_EQ(failure, c.reason);
    }
}

class TileStorePutRefusals : public ::testing::TestWithParam<bool> {};

TEST_P(TileStorePutRefusals, PlacesOutsideTheGridTakenPlacesAndEmptyImagesAreRefused) {
    ScratchDirectory scratch;
    std::string failure;
    // Grid of 3 columns, 2 rows and 2 levels; a true parameter gives a budget of 0 and so a file.
    auto store = TileStore::create(settingsFor(3, 2, 2, 4000, GetParam() ? 0 : 4000, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;
    // The far corner of the grid, which is inside it; the case that puts there again is the
    // duplicate.
    ASSERT_TRUE(store->put(2, 1, 1, patternImage(4, 4, 1, 1, 1), &failure)) << failure;

    auto noData = std::make_unique<Image>(4, 4, 1, 1);
    noData->data.reset();
    // A stride of 15 is less than the 16 bytes a row of 4 pixels with 4 components needs.
    auto badStride = patternImage(4, 4, 4, 4, 1);
    badStride->stride = 15;
    struct {
        int column, row, level;
        std::unique_ptr<Image> image;
        std::string reason;
    } cases[] = {
        {3, 0, 0, patternImage(2, 2, 1, 1, 1), "tile (3, 0) level 0 is outside the tile store's grid"},
        {0, 2, 0, patternImage(2, 2, 1, 1, 1), "tile (0, 2) level 0 is outside the tile store's grid"},
        {0, 0, 2, patternImage(2, 2, 1, 1, 1), "tile (0, 0) level 2 is outside the tile store's grid"},
        {-1, 0, 0, patternImage(2, 2, 1, 1, 1), "tile (-1, 0) level 0 is outside the tile store's grid"},
        {2, 1, 1, patternImage(2, 2, 1, 1, 1), "tile (2, 1) level 1 is already in the tile store"},
        {0, 0, 0, nullptr, "tile (0, 0) level 0 has no picture to store"},
        {0, 0, 0, std::move(noData), "tile (0, 0) level 0 has no picture to store"},
        {0, 0, 0, std::move(badStride), "tile (0, 0) level 0 has no picture to store"},
    };
    // Each refused put must leave the store as it was.
    for (auto& c : cases) {
        failure.clear();
        EXPECT_FALSE(store->put(c.column, c.row, c.level, std::move(c.image), &failure));
        EXPECT_EQ(failure, c.reason);
    }
    // 16 bytes: only the 4 x 4 x 1 tile put before the refusals.
    EXPECT_EQ(store->storedBytes(), 16u);
    TileBuffer buffer;
    EXPECT_EQ(differenceFromPattern(store->read(2, 1, 1, buffer).image, 4, 4, 1, 1, 1), "");
    // A place never stored and a place outside the grid both read as NotStored, not as a failure.
    EXPECT_EQ(store->read(0, 0, 0, buffer).status, TileReadStatus::NotStored);
    EXPECT_EQ(store->read(5, 0, 0, buffer).status, TileReadStatus::NotStored);
    EXPECT_FALSE(store->has(5, 0, 0));
}

INSTANTIATE_TEST_SUITE_P(TileStoreIn, TileStorePutRefusals, ::testing::Values(false, true),
                         storeKindName);

TEST(TileStore, StoreInMemoryNeverGoesOverItsBudget) {
    std::string failure;
    // Estimate and budget of 3 MB keep the store in memory.
    auto store = TileStore::create(settingsFor(3, 1, 1, 3 * kMegabyte, 3 * kMegabyte, ""), &failure);
    ASSERT_TRUE(store) << failure;
    // 1024 x 512 x 4 bytes is 2 MB; a second one would make 4 MB.
    ASSERT_TRUE(store->put(0, 0, 0, patternImage(1024, 512, 4, 4, 1), &failure)) << failure;
    // The caller's estimate was short: the image that would pass the budget is refused.
    EXPECT_FALSE(store->put(1, 0, 0, patternImage(1024, 512, 4, 4, 2), &failure));
    EXPECT_EQ(failure, "the tile store would go over its memory budget of 3 MB");
    // 1024 x 256 x 4 bytes is 1 MB, bringing the total to exactly 3 MB, which is accepted: the
    // budget may be reached, not passed.
    ASSERT_TRUE(store->put(1, 0, 0, patternImage(1024, 256, 4, 4, 2), &failure)) << failure;
    EXPECT_EQ(store->storedBytes(), 3 * kMegabyte);
    EXPECT_FALSE(store->has(2, 0, 0));
}

// ---------------------------------------------------------------------------
// A file that fails

TEST(TileStore, FullDiskIsReservedForTheFirstStoreAndFailsOnlyThePutsBeyondIt) {
    // A file system of 1 MB.
    SmallFileSystem disk(uint64_t{1} << 20);
    if (!disk.mounted()) GTEST_SKIP() << "a small tmpfs cannot be mounted here (not root)";
    std::string failure;
    // Each store reckons with 600 KB: the first takes its space from the
    // disk, so the second cannot have it.
    auto first = TileStore::create(settingsFor(5, 1, 1, 600 * 1024, 0, disk.path()), &failure);
    ASSERT_TRUE(first) << failure;
    // The first store holds 600 KB of the 1 MB, leaving about 424 KB: the need of 600 KB is
    // reported rounded up to 1 MB, the free space rounded down to 0 MB.
    EXPECT_FALSE(TileStore::create(settingsFor(5, 1, 1, 600 * 1024, 0, disk.path()), &failure));
    EXPECT_EQ(failure, "not enough disk space for the tile store: need 1 MB in " + disk.path() + ", 0 MB free");

    // The caller reckoned short: 256 KB tiles, of which the disk holds four.
    for (int column = 0; column < 4; ++column)
        ASSERT_TRUE(first->put(column, 0, 0, patternImage(256, 256, 4, 4, column), &failure)) << failure;
    failure.clear();
    EXPECT_FALSE(first->put(4, 0, 0, patternImage(256, 256, 4, 4, 4), &failure));
    EXPECT_EQ(failure, "cannot keep tile (4, 0) level 0: cannot write to " + first->location() + ": " +
                           std::strerror(ENOSPC));
    // The failed put leaves no trace: the place reads as NotStored and only the four tiles count
    // as stored.
    EXPECT_FALSE(first->has(4, 0, 0));
    EXPECT_EQ(first->storedBytes(), uint64_t{4} * 256 * 256 * 4);
    TileBuffer buffer;
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(differenceFromPattern(first->read(column, 0, 0, buffer).image, 256, 256, 4, 4, column), "");
    EXPECT_EQ(first->read(4, 0, 0, buffer).status, TileReadStatus::NotStored);
}

TEST(TileStore, FileCutShortBehindTheStoresBackGivesAnErrorNotAPicture) {
    ScratchDirectory scratch;
    std::string failure;
    // A tiny estimate and no budget: a file. Each tile is 100 x 10 x 4 = 4000 bytes with no
    // padding, written at offsets 0, 4000 and 8000, as the messages below show.
    auto store = TileStore::create(settingsFor(3, 1, 1, 1, 0, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(store->put(i, 0, 0, patternImage(100, 10, 4, 4, i), &failure)) << failure;
    // The second tile loses its last byte, the third everything.
    ASSERT_EQ(truncate(store->location().c_str(), 2 * 4000 - 1), 0);
    TileBuffer buffer;
    EXPECT_EQ(differenceFromPattern(store->read(0, 0, 0, buffer).image, 100, 10, 4, 4, 0), "");
    const struct {
        int column;
        std::string reason;
    } cases[] = {
        {1, "cannot read tile (1, 0) level 0 back: cannot read " + store->location() +
                ": the file ends early: 4000 bytes at offset 4000 wanted, 3999 there"},
        {2, "cannot read tile (2, 0) level 0 back: cannot read " + store->location() +
                ": the file ends early: 4000 bytes at offset 8000 wanted, 0 there"},
    };
    for (const auto& c : cases) {
        const TileRead read = store->read(c.column, 0, 0, buffer);
        EXPECT_EQ(read.status, TileReadStatus::Failed);
        EXPECT_EQ(read.image, nullptr);
        EXPECT_EQ(read.failure, c.reason);
    }
    // After failed reads the first tile still comes back whole through the same buffer.
    EXPECT_EQ(differenceFromPattern(store->read(0, 0, 0, buffer).image, 100, 10, 4, 4, 0), "");
}

// ---------------------------------------------------------------------------
// Threads

// Two threads put the tiles of a grid while a third reads whatever is there,
// each check against the pattern the tile was made from.
class TileStoreThreads : public ::testing::TestWithParam<bool> {};

TEST_P(TileStoreThreads, ReadsWhileTwoThreadsPutSeeWholeTilesOnly) {
    ScratchDirectory scratch;
    // Tiles of side 32, 16 and 8 for levels 0, 1 and 2.
    constexpr int kColumns = 16, kRows = 8, kLevels = 3;
    // 16 x 8 x (1024 + 256 + 64) x 4 = 688128 bytes, exactly what all tiles take, so the stored
    // bytes must equal it at the end.
    const uint64_t estimate = uint64_t{kColumns} * kRows * (32 * 32 + 16 * 16 + 8 * 8) * 4;
    std::string failure;
    auto store = TileStore::create(
        settingsFor(kColumns, kRows, kLevels, estimate, GetParam() ? 0 : estimate, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;

    std::atomic<int> putFailures{0};
    // One thread takes the even rows and the other the odd ones, so no tile is put twice; no
    // failure string is passed.
    auto putter = [&](int firstRow) {
        for (int row = firstRow; row < kRows; row += 2)
            for (int column = 0; column < kColumns; ++column)
                for (int level = 0; level < kLevels; ++level) {
                    const int side = 32 >> level;
                    // column * 100 + row * 10 + level is distinct for every place, with rows below
                    // 10 and levels below 10.
                    if (!store->put(column, row, level, patternImage(side, side, 4, 4, column * 100 + row * 10 + level),
                                    nullptr))
                        ++putFailures;
                }
    };
    std::atomic<bool> putting{true};
    // wrong and reads are touched only by the reader thread and looked at after it is joined.
    std::vector<std::string> wrong;
    int reads = 0;
    std::thread reader([&] {
        TileBuffer buffer;
        for (bool last = false; !last;) {
            // putting is read before the pass begins, so the pass that sees it false starts after
            // both putters have finished and reads every tile, which gives at least 384 reads.
            last = !putting.load();
            for (int row = 0; row < kRows; ++row)
                for (int column = 0; column < kColumns; ++column)
                    for (int level = 0; level < kLevels; ++level) {
                        const TileRead read = store->read(column, row, level, buffer);
                        // A tile not yet put is skipped; any other outcome must be the whole
                        // pattern, and a failed read counts as wrong with its message.
                        if (read.status == TileReadStatus::NotStored) continue;
                        ++reads;
                        const int side = 32 >> level;
                        const std::string difference =
                            read.status == TileReadStatus::Read
                                ? differenceFromPattern(read.image, side, side, 4, 4, column * 100 + row * 10 + level)
                                : read.failure;
                        if (!difference.empty()) wrong.push_back(difference);
                    }
        }
    });
    std::thread even(putter, 0);
    std::thread odd(putter, 1);
    even.join();
    odd.join();
    // Set only after both putters are joined, so the reader's last pass sees the complete grid.
    putting = false;
    reader.join();

    EXPECT_EQ(putFailures.load(), 0);
    EXPECT_THAT(wrong, ::testing::IsEmpty());
    EXPECT_GE(reads, kColumns * kRows * kLevels) << "the last pass reads every tile";
    EXPECT_EQ(store->storedBytes(), estimate);
}

INSTANTIATE_TEST_SUITE_P(TileStoreIn, TileStoreThreads, ::testing::Values(false, true),
                         storeKindName);

// ---------------------------------------------------------------------------
// Resident memory

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer holds freed blocks in its quarantine (256 MB), so the
// resident size grows with every tile freed after its write.
constexpr bool kResidentSizeFollowsFrees = false;
#else
constexpr bool kResidentSizeFollowsFrees = true;
#endif

// Pages of this process in memory now, in bytes.
uint64_t residentBytes() {
    // Unreadable statm gives 0, which the test turns into a failure.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long size = 0, resident = 0;
    const int fields = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    // The second field of statm counts resident pages, turned into bytes by the page size.
    return fields == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

// A store in a file keeps its index and nothing of the pictures: 256 MB of
// tiles put (each made, handed over and freed, as the load does) leave the
// process's resident memory where it was, give or take the allocator's
// slack.
TEST(TileStore, StoreInAFileKeepsTheResidentMemoryFlat) {
    if (!kResidentSizeFollowsFrees) GTEST_SKIP() << "freed memory stays resident in this build";
    ScratchDirectory scratch;
    constexpr int kColumns = 16, kRows = 4;
    // 1024 x 1024 x 4 bytes is 4 MB a tile; 64 tiles make 256 MB, and a budget of a quarter of
    // that forces a file.
    const uint64_t tileBytes = 1024 * 1024 * 4;
    const uint64_t estimate = tileBytes * kColumns * kRows;
    std::string failure;
    auto store = TileStore::create(settingsFor(kColumns, kRows, 1, estimate, estimate / 4, scratch.path()), &failure);
    ASSERT_TRUE(store) << failure;
    const uint64_t before = residentBytes();
    ASSERT_GT(before, 0u);
    uint64_t peak = before;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            auto tile = std::make_unique<Image>(1024, 1024, 4, 4);
            ASSERT_TRUE(tile->valid());
            // column * 16 + row is at most 15 x 16 + 3 = 243, so it fits a byte and differs for
            // every tile.
            std::memset(tile->data.get(), column * 16 + row, tile->byteCount());
            ASSERT_TRUE(store->put(column, row, 0, std::move(tile), &failure)) << failure;
            // Sampled after every put, so a peak between tiles is caught.
            peak = std::max(peak, residentBytes());
        }
    EXPECT_EQ(store->storedBytes(), estimate);
    // Growth must stay below 64 MB while 256 MB of pictures pass through the store.
    EXPECT_LT(peak - before, 64 * kMegabyte) << "resident memory grew by " << (peak - before) / kMegabyte << " MB";
    // And the tiles are there: a few read back.
    TileBuffer buffer;
    for (const auto& [column, row] : {std::pair{0, 0}, std::pair{15, 3}, std::pair{7, 2}}) {
        const TileRead read = store->read(column, row, 0, buffer);
        ASSERT_EQ(read.status, TileReadStatus::Read) << read.failure;
        // The first and last bytes check the fill value of the tile read back.
        EXPECT_EQ(read.image->data[0], column * 16 + row);
        EXPECT_EQ(read.image->data[read.image->byteCount() - 1], column * 16 + row);
    }
}

}  // namespace
