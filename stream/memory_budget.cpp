#include "stream/memory_budget.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace {

uint64_t optionBytes(int optionMb) { return static_cast<uint64_t>(optionMb) * kMegabyte; }

}  // namespace

MemoryBudget textureBudget(int optionMb, std::optional<uint64_t> videoMemoryBytes, bool software,
                           std::optional<uint64_t> systemMemoryBytes) {
    if (optionMb > 0) return MemoryBudget{optionBytes(optionMb), BudgetSource::Option, 0};
    // A software renderer's textures take the system's memory, whatever
    // figure its driver gives.
    const std::optional<uint64_t> memory = software ? systemMemoryBytes : videoMemoryBytes;
    if (!memory) return MemoryBudget{kTextureBudgetUnknown, BudgetSource::Unknown, 0};
    // The rest of the card holds the frame buffers, other programs' textures
    // and the driver's own; and no view needs more than the cap.
    const uint64_t floor = static_cast<uint64_t>(kTextureBudgetFloorMb) * kMegabyte;
    const uint64_t bytes = std::max(floor, std::min(kTextureBudgetCap, *memory / 4));
    return MemoryBudget{bytes, software ? BudgetSource::SystemMemory : BudgetSource::VideoMemory, *memory};
}

MemoryBudget storeBudget(int optionMb, std::optional<uint64_t> availableBytes) {
    if (optionMb > 0) return MemoryBudget{optionBytes(optionMb), BudgetSource::Option, 0};
    // The other half stays for the decoder, the textures a software
    // renderer keeps in memory, and the rest of the machine.
    if (!availableBytes) return MemoryBudget{kStoreBudgetUnknown, BudgetSource::Unknown, 0};
    return MemoryBudget{*availableBytes / 2, BudgetSource::AvailableMemory, *availableBytes};
}

std::string megabytesText(uint64_t bytes) {
    char text[32];
    const uint64_t whole = bytes / kMegabyte;
    const uint64_t rest = bytes % kMegabyte;
    if (whole >= 10) {
        std::snprintf(text, sizeof text, "%" PRIu64 " MB", whole + (rest >= kMegabyte / 2 ? 1 : 0));
        return text;
    }
    // Below 10 MB a tenth of a MB still tells something; the rest is below
    // 2^20, so ten times it stays far inside 64 bits.
    uint64_t tenths = whole * 10 + (rest * 10 + kMegabyte / 2) / kMegabyte;
    if (tenths == 0 && bytes > 0) tenths = 1;
    if (tenths % 10 == 0)
        std::snprintf(text, sizeof text, "%" PRIu64 " MB", tenths / 10);
    else
        std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 " MB", tenths / 10, tenths % 10);
    return text;
}

std::string budgetSourceText(const MemoryBudget& budget, const char* option) {
    switch (budget.source) {
        case BudgetSource::Option: return std::string("from ") + (option ? option : "the option");
        case BudgetSource::VideoMemory: return "video memory " + megabytesText(budget.fromBytes);
        case BudgetSource::SystemMemory: return "software renderer, system memory " + megabytesText(budget.fromBytes);
        case BudgetSource::AvailableMemory: return "available at start " + megabytesText(budget.fromBytes);
        case BudgetSource::Unknown: break;
    }
    return "no memory figure";
}
