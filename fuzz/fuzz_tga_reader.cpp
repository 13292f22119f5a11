// Feeds arbitrary bytes to the TGA reader as an in-memory file.
#include <cstddef>
#include <cstdint>

#include "image/data_source.h"
#include "image/tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.tga", data, size);
    TgaReader().read(source);
    return 0;
}
