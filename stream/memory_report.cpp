/*
 * Builds the system report's four lines and the trace's two from one MemoryFigures, each budget
 * given in MB beside where it came from, named by the option that sets it. storePlace and heldText
 * are shared by both forms, so the report and the trace word the store and the held bytes alike.
 */
#include "stream/memory_report.h"

#include <cinttypes>
#include <cstdio>

namespace {

std::string storePlace(const MemoryFigures& f) {
    return (f.storeFile.empty() ? std::string("in memory") : f.storeFile) + ", " + megabytesText(f.storeBytes);
}

// The held bytes exactly as well: the figure a budget is checked against.
std::string heldText(uint64_t bytes, const char* open, const char* close) {
    char exact[48];
    // For 12897484 bytes with "\t(" and ")" this gives "\t(12897484 bytes)", put after "12.3 MB",
    // so rounding in MB never hides how near the budget the figure is.
    std::snprintf(exact, sizeof exact, "%s%" PRIu64 " bytes%s", open, bytes, close);
    return megabytesText(bytes) + exact;
}

}  // namespace

std::string memoryReportText(const MemoryFigures& f) {
    return "Texture budget:\t" + megabytesText(f.texture.bytes) + "\t(" + budgetSourceText(f.texture, "-texmem") +
           ")\r\nTextures held:\t" + heldText(f.textureBytes, "\t(", ")") + "\r\nStore budget:\t" +
           megabytesText(f.store.bytes) + "\t(" + budgetSourceText(f.store, "-cache") + ")\r\nTile store:\t\t" +
           storePlace(f);
}

std::string memoryTraceTextures(const MemoryFigures& f) {
    return "Panorama memory: texture budget " + megabytesText(f.texture.bytes) + " (" +
           budgetSourceText(f.texture, "-texmem") + "), textures held " + heldText(f.textureBytes, " (", ")") + "\n";
}

std::string memoryTraceStore(const MemoryFigures& f) {
    return "Panorama memory: store budget " + megabytesText(f.store.bytes) + " (" +
           budgetSourceText(f.store, "-cache") + "), tile store " + storePlace(f) + "\n";
}
