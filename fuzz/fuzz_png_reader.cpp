// Feeds arbitrary bytes to the PNG reader as an in-memory file, whole and row by row.
#include <cstddef>
#include <cstdint>

#include "image/data_source.h"
#include "image/png_reader.h"
#include "fuzz/row_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.png", data, size);
    ReadFailure failure;
    PngReader().read(source, &failure);
    // The same bytes again, row by row where the reader can.
    MemoryDataSource again("fuzz.png", data, size);
    FuzzRowSink rows;
    PngReader().readInto(again, rows, nullptr);
    return 0;
}
