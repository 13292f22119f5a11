#pragma once
// The memory figures of a panorama as the system report and the 't' trace
// give them: the two budgets and where they came from, the texture bytes
// held, and the tile store.
#include <cstdint>
#include <string>

#include "stream/memory_budget.h"

struct MemoryFigures {
    MemoryBudget texture;       // the texture budget
    uint64_t textureBytes = 0;  // the bytes of textures held now
    MemoryBudget store;         // the store budget
    // The tile store: the file it went to, empty while it is in memory, and
    // the bytes it holds.
    std::string storeFile;
    uint64_t storeBytes = 0;
};

// The system report's lines, joined by "\r\n" with none after the last:
// "Texture budget:\t1024 MB\t(video memory 8192 MB)",
// "Textures held:\t12.3 MB\t(12897484 bytes)", "Store budget:\t3000 MB\t(available at start
// 6000 MB)", "Tile store:\tin memory, 0 MB" (or the file's path).
std::string memoryReportText(const MemoryFigures& figures);

// The 't' trace's two lines, each ended by "\n": "Panorama memory: texture
// budget ..., textures held ...\n" and "Panorama memory: store budget ...,
// tile store ...\n".
std::string memoryTraceTextures(const MemoryFigures& figures);
std::string memoryTraceStore(const MemoryFigures& figures);
