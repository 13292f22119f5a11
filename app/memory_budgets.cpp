// The memory budgets the program runs with, and their figures.
#include "app/memory_budgets.h"

#include "app/program_options.h"
#include "app/view_state.h"
#include "viewer/zylinder_viewer.h"
#include "diag/message_output.h"
#include "platform/memory_info.h"
#include "tiles/texture_bytes.h"
#include "tiles/video_memory.h"

// The budgets of the process (app/memory_budgets.h).
MemoryBudgets memoryBudgets{textureBudget(0, std::nullopt, false, std::nullopt), storeBudget(0, std::nullopt)};

void decideMemoryBudgets() {
    const MemoryInfo memory = readMemoryInfo();
    const VideoMemory video = queryVideoMemory();
    // The texture budget weighs the option, the video bytes, a software renderer and total system
    // memory; the store budget only the option and memory available now.
    memoryBudgets.texture = textureBudget(options.textureMemoryMb, video.bytes, video.software, memory.totalBytes);
    memoryBudgets.store = storeBudget(options.cacheMb, memory.availableBytes);
    // When the driver gave no video memory size, the trace says "not told".
    debugOutput('t', "Video memory: %s (%s)%s\n", video.bytes ? megabytesText(*video.bytes).c_str() : "not told",
                videoMemoryQueryName(video.query), video.software ? ", software renderer" : "");
}

MemoryFigures currentMemoryFigures() {
    MemoryFigures figures;
    figures.texture = memoryBudgets.texture;
    figures.textureBytes = textureBytesHeld();
    figures.store = memoryBudgets.store;
    // A panorama streamed from its levels keeps them in its store; any
    // other has none.
    const Panorama* shown = viewer ? viewer->shown() : nullptr;
    // A missing camera, panorama or supply leaves the store figures as an empty file name and zero
    // bytes.
    const TextureSupply* supply = shown ? shown->textureSupply() : nullptr;
    figures.storeFile = supply ? supply->storeFile() : std::string();
    figures.storeBytes = supply ? supply->storeBytes() : 0;
    return figures;
}

void traceMemoryFigures() {
    // Returns before gathering any figures when the 't' category is off.
    if (!isDebugEnabled('t')) return;
    const MemoryFigures figures = currentMemoryFigures();
    debugOutput('t', "%s", memoryTraceTextures(figures).c_str());
    debugOutput('t', "%s", memoryTraceStore(figures).c_str());
}
