#pragma once
// The two memory budgets of a panorama: the bytes of textures it may hold
// (the texture budget) and the bytes of tiles the store may keep in memory
// before it moves to a file (the store budget). Pure decisions from the
// options and the figures the driver and the system gave; 64-bit bytes
// throughout, MB meaning 2^20 bytes.
#include <cstdint>
#include <optional>
#include <string>

constexpr uint64_t kMegabyte = uint64_t{1} << 20;

// The smallest texture budget, in MB: the coarse level the streaming code
// keeps of every panorama is at most 2048 texels high and chosen to fit half
// the budget; 16 MB holds it and the tiles of a view beside it.
constexpr int kTextureBudgetFloorMb = 16;
// The largest automatic texture budget: 1 GiB.
constexpr uint64_t kTextureBudgetCap = 1024 * kMegabyte;
// The automatic texture budget where the driver tells nothing of its memory
// and the renderer is not a software one: what an old card without these
// queries could hold.
constexpr uint64_t kTextureBudgetUnknown = 256 * kMegabyte;
// The automatic store budget where the system tells nothing of the memory
// available.
constexpr uint64_t kStoreBudgetUnknown = 512 * kMegabyte;

// Where a budget came from.
enum class BudgetSource {
    Option,          // -texmem or -cache
    VideoMemory,     // a quarter of the driver's video memory, at most kTextureBudgetCap
    SystemMemory,    // a software renderer: a quarter of the system's memory, at most kTextureBudgetCap
    AvailableMemory, // half the memory available at start
    Unknown,         // no figure: a fixed amount
};

struct MemoryBudget {
    uint64_t bytes = 0;
    BudgetSource source = BudgetSource::Unknown;
    // The figure it was taken from, in bytes (video, system or available
    // memory); 0 for an option or no figure.
    uint64_t fromBytes = 0;
};

// The texture budget: `optionMb` MB when given (above 0); otherwise a
// quarter of the driver's `videoMemoryBytes` or, for a `software` renderer,
// of the `systemMemoryBytes` (its textures live there), at most
// kTextureBudgetCap and at least kTextureBudgetFloorMb MB;
// kTextureBudgetUnknown when the figure it needs is missing.
MemoryBudget textureBudget(int optionMb, std::optional<uint64_t> videoMemoryBytes, bool software,
                           std::optional<uint64_t> systemMemoryBytes);

// The store budget: `optionMb` MB when given (above 0); otherwise half the
// `availableBytes` at start; kStoreBudgetUnknown when that is missing.
MemoryBudget storeBudget(int optionMb, std::optional<uint64_t> availableBytes);

// `bytes` in MB for people: "1024 MB", "0.5 MB", "1.3 MB" (one decimal
// below 10 MB, whole MB above), "0 MB".
std::string megabytesText(uint64_t bytes);

// Where the budget came from, for the system report and the trace: "from
// -texmem", "a quarter of the video memory, 8192 MB", ...; `option` names
// the option.
std::string budgetSourceText(const MemoryBudget& budget, const char* option);
