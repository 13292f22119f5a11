// Feeds arbitrary bytes to the TIFF reader as an in-memory file, whole and row by row.
#include <cstddef>
#include <cstdint>

#include "image/data_source.h"
#include "image/tiff_reader.h"
#include "fuzz/row_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.tiff", data, size);
    ReadFailure failure;
    TiffReader().read(source, &failure);
    // The same bytes again, row by row where the reader can.
    MemoryDataSource again("fuzz.tiff", data, size);
    FuzzRowSink rows;
    TiffReader().readInto(again, rows, nullptr);
    return 0;
}
