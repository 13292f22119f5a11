// Feeds arbitrary bytes to the PNG reader as an in-memory file.
#include <cstddef>
#include <cstdint>

#include "image/data_source.h"
#include "image/png_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.png", data, size);
    ReadFailure failure;
    PngReader().read(source, &failure);
    return 0;
}
