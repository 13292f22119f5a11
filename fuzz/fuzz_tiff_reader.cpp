// Feeds arbitrary bytes to the TIFF reader as an in-memory file.
#include <cstddef>
#include <cstdint>

#include "image/data_source.h"
#include "image/tiff_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.tiff", data, size);
    ReadFailure failure;
    TiffReader().read(source, &failure);
    return 0;
}
