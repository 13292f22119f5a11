// The memory lines of the system report and of the 't' trace.
#include <gtest/gtest.h>

#include "stream/memory_report.h"

namespace {

constexpr uint64_t MB = uint64_t{1} << 20;

// storeFile and storeBytes keep their defaults, which the report shows as an in-memory store of 0
// MB.
MemoryFigures sample() {
    MemoryFigures f;
    f.texture = MemoryBudget{1024 * MB, BudgetSource::VideoMemory, 8192 * MB};
    f.textureBytes = 12897484;
    f.store = MemoryBudget{3000 * MB, BudgetSource::AvailableMemory, 6000 * MB};
    return f;
}

TEST(MemoryReport, FourLinesInTheReportsStyle) {
    // Lines are joined by CR LF with none after the last, and labels and values are split by tabs;
    // 12897484 bytes is 12.3 MB, written whole as 12 MB because it is at least 10 MB.
    EXPECT_EQ(memoryReportText(sample()),
              "Texture budget:\t1024 MB\t(video memory 8192 MB)\r\n"
              "Textures held:\t12 MB\t(12897484 bytes)\r\n"
              "Store budget:\t3000 MB\t(available at start 6000 MB)\r\n"
              "Tile store:\t\tin memory, 0 MB");
}

TEST(MemoryReport, OptionsAndAStoreFile) {
    MemoryFigures f = sample();
    f.texture = MemoryBudget{64 * MB, BudgetSource::Option, 0};
    f.store = MemoryBudget{300 * MB, BudgetSource::Option, 0};
    f.textureBytes = 0;
    f.storeFile = "/tmp/orbisk-store-1234";
    f.storeBytes = 2500 * MB;
    EXPECT_EQ(memoryReportText(f),
              "Texture budget:\t64 MB\t(from -texmem)\r\n"
              "Textures held:\t0 MB\t(0 bytes)\r\n"
              "Store budget:\t300 MB\t(from -cache)\r\n"
              "Tile store:\t\t/tmp/orbisk-store-1234, 2500 MB");
}

TEST(MemoryTrace, TwoLinesOfTheSameFigures) {
    MemoryFigures f = sample();
    f.texture = MemoryBudget{512 * MB, BudgetSource::SystemMemory, 2048 * MB};
    f.textureBytes = 3961056;
    // Each trace line ends with a lone LF, and below 10 MB the figure keeps tenths: 3961056 bytes
    // gives 3.8 MB.
    EXPECT_EQ(memoryTraceTextures(f),
              "Panorama memory: texture budget 512 MB (software renderer, system memory 2048 MB), textures held 3.8 MB "
              "(3961056 bytes)\n");
    EXPECT_EQ(memoryTraceStore(f),
              "Panorama memory: store budget 3000 MB (available at start 6000 MB), tile store in memory, 0 MB\n");
}

}  // namespace
