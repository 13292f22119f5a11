// The texture and store budgets: the option, the driver's and the system's
// figures, the cap, the floor and the missing figures, as tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "stream/memory_budget.h"

namespace {

// Both units are binary, so 1000 * MB in the tables is 1,048,576,000 bytes and a quarter of it is
// exactly 250 * MB.
constexpr uint64_t MB = uint64_t{1} << 20;
constexpr uint64_t GB = uint64_t{1} << 30;
// An empty optional stands for a figure that could not be read; for the texture budget it leads to
// the 256 MB Unknown row unless an option is given.
const std::optional<uint64_t> kNone;

struct TextureCase {
    const char* label;
    int optionMb;
    std::optional<uint64_t> video;   // the driver's figure
    bool software;
    std::optional<uint64_t> system;  // MemTotal
    uint64_t bytes;
    BudgetSource source;
    // The figure the budget was derived from, which is 0 whenever the option decides or no usable
    // figure exists.
    uint64_t fromBytes;
};

// The rows fix the rules: a positive option is taken as MB with no cap; otherwise a quarter of the
// driver's figure, rounded down and kept between a 16 MB floor and a 1 GB cap; with a software
// renderer the system figure replaces the driver's; a missing figure gives 256 MB. Example: 1000 *
// MB + 3 bytes over 4 rounds down to 250 * MB, and 32 MB gives 8 MB, raised to 16 MB.
const TextureCase kTextureCases[] = {
    {"option wins over the driver", 64, 8 * GB, false, 16 * GB, 64 * MB, BudgetSource::Option, 0},
    {"option wins on a software renderer", 16, 8 * GB, true, 16 * GB, 16 * MB, BudgetSource::Option, 0},
    {"option above the cap is taken", 4096, 2 * GB, false, 16 * GB, 4 * GB, BudgetSource::Option, 0},
    {"largest option in 64 bits", 2147483647, kNone, false, kNone, 2147483647ull * MB, BudgetSource::Option, 0},
    {"a quarter of 2 GB of video memory", 0, 2 * GB, false, 64 * GB, 512 * MB, BudgetSource::VideoMemory, 2 * GB},
    {"a quarter of 8 GB is above the cap", 0, 8 * GB, false, 4 * GB, 1 * GB, BudgetSource::VideoMemory, 8 * GB},
    {"exactly 4 GB gives the cap", 0, 4 * GB, false, kNone, 1 * GB, BudgetSource::VideoMemory, 4 * GB},
    {"a quarter of 1000 MB", 0, 1000 * MB, false, kNone, 250 * MB, BudgetSource::VideoMemory, 1000 * MB},
    {"odd bytes are rounded down", 0, 1000 * MB + 3, false, kNone, 250 * MB, BudgetSource::VideoMemory,
     1000 * MB + 3},
    {"32 MB card stays at the floor", 0, 32 * MB, false, kNone, 16 * MB, BudgetSource::VideoMemory, 32 * MB},
    {"a 96 TB figure still caps", 0, 96ull * 1024 * GB, false, kNone, 1 * GB, BudgetSource::VideoMemory,
     96ull * 1024 * GB},
    {"software: the system memory, not the driver's", 0, 512 * MB, true, 2 * GB, 512 * MB,
     BudgetSource::SystemMemory, 2 * GB},
    {"software with 16 GB caps", 0, 24 * GB, true, 16 * GB, 1 * GB, BudgetSource::SystemMemory, 16 * GB},
    {"software without MemTotal", 0, 24 * GB, true, kNone, 256 * MB, BudgetSource::Unknown, 0},
    {"no driver figure", 0, kNone, false, 16 * GB, 256 * MB, BudgetSource::Unknown, 0},
    {"nothing at all", 0, kNone, false, kNone, 256 * MB, BudgetSource::Unknown, 0},
    {"negative option is not given", -5, 2 * GB, false, kNone, 512 * MB, BudgetSource::VideoMemory, 2 * GB},
};

TEST(TextureBudget, Table) {
    for (const TextureCase& c : kTextureCases) {
        // All rows run inside one test, so the label tags each failed expectation with its row.
        SCOPED_TRACE(c.label);
        const MemoryBudget budget = textureBudget(c.optionMb, c.video, c.software, c.system);
        EXPECT_EQ(budget.bytes, c.bytes);
        EXPECT_EQ(budget.source, c.source);
        EXPECT_EQ(budget.fromBytes, c.fromBytes);
    }
}

struct StoreCase {
    const char* label;
    int optionMb;
    std::optional<uint64_t> available;
    uint64_t bytes;
    BudgetSource source;
    uint64_t fromBytes;
};

// A positive option is taken even above the memory; otherwise half the available figure, rounded
// down with no floor or cap (1001 gives 500; 0 gives 0 but still counts as AvailableMemory); no
// figure gives 512 MB.
const StoreCase kStoreCases[] = {
    {"option", 300, 6 * GB, 300 * MB, BudgetSource::Option, 0},
    {"option of one MB", 1, kNone, 1 * MB, BudgetSource::Option, 0},
    {"option far above the memory", 2147483647, 1 * GB, 2147483647ull * MB, BudgetSource::Option, 0},
    {"half of 6 GB available", 0, 6 * GB, 3 * GB, BudgetSource::AvailableMemory, 6 * GB},
    {"half of an odd count", 0, 1001, 500, BudgetSource::AvailableMemory, 1001},
    {"half of 200 GB: no cap", 0, 200 * GB, 100 * GB, BudgetSource::AvailableMemory, 200 * GB},
    {"nothing available", 0, 0, 0, BudgetSource::AvailableMemory, 0},
    {"no figure", 0, kNone, 512 * MB, BudgetSource::Unknown, 0},
};

TEST(StoreBudget, Table) {
    for (const StoreCase& c : kStoreCases) {
        SCOPED_TRACE(c.label);
        const MemoryBudget budget = storeBudget(c.optionMb, c.available);
        EXPECT_EQ(budget.bytes, c.bytes);
        EXPECT_EQ(budget.source, c.source);
        EXPECT_EQ(budget.fromBytes, c.fromBytes);
    }
}

// Tenths below 10 MB, whole MB from there up, halves rounding up, and the smallest non-zero counts
// show as 0.1 MB. Example: 3961056 bytes is 3.78 MB, so 3.8; 10 * MB - 1 rounds to 10.0 and is
// written whole; UINT64_MAX is just under 2^44 MB and rounds up to it.
TEST(MegabytesText, TenthsBelowTenWholeAbove) {
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 MB"},
        {1, "0.1 MB"},
        {MB / 20 - 1, "0.1 MB"},
        {MB / 2, "0.5 MB"},
        {MB, "1 MB"},
        {MB + MB / 10, "1.1 MB"},
        {3961056, "3.8 MB"},
        {10 * MB - 1, "10 MB"},
        {10 * MB, "10 MB"},
        {10 * MB + MB / 2 - 1, "10 MB"},
        {10 * MB + MB / 2, "11 MB"},
        {1 * GB, "1024 MB"},
        {UINT64_MAX, "17592186044416 MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(megabytesText(c.bytes), c.text) << c.bytes;
}

// Only the Option source uses the option name passed in; the others name their source and write
// fromBytes in whole MB, so 8 * GB becomes 8192 MB.
TEST(BudgetSourceText, NamesWhereTheBudgetCameFrom) {
    const struct {
        MemoryBudget budget;
        const char* option;
        const char* text;
    } cases[] = {
        {{64 * MB, BudgetSource::Option, 0}, "-texmem", "from -texmem"},
        {{300 * MB, BudgetSource::Option, 0}, "-cache", "from -cache"},
        {{GB, BudgetSource::VideoMemory, 8 * GB}, "-texmem", "video memory 8192 MB"},
        {{GB, BudgetSource::SystemMemory, 16 * GB}, "-texmem", "software renderer, system memory 16384 MB"},
        {{3 * GB, BudgetSource::AvailableMemory, 6 * GB}, "-cache", "available at start 6144 MB"},
        {{256 * MB, BudgetSource::Unknown, 0}, "-texmem", "no memory figure"},
    };
    for (const auto& c : cases) EXPECT_EQ(budgetSourceText(c.budget, c.option), c.text);
}

}  // namespace
