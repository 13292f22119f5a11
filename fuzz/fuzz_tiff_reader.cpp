// Feeds arbitrary bytes to the TIFF reader as an in-memory file, whole and
// row by row, in one pass and on several threads, and holds the threads to
// the one pass: both read the picture or neither does, and then the same
// bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/data_source.h"
#include "image/tiff_reader.h"
#include "fuzz/row_sink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryDataSource source("fuzz.tiff", data, size);
    ReadFailure failure;
    const std::unique_ptr<Image> once = TiffReader(1).read(source, &failure);
    MemoryDataSource threaded("fuzz.tiff", data, size);
    const std::unique_ptr<Image> picture = TiffReader(3).read(threaded);
    if (!once != !picture) std::abort();
    if (once && (once->byteCount() != picture->byteCount() ||
                 std::memcmp(once->data.get(), picture->data.get(), once->byteCount()) != 0))
        std::abort();
    // The same bytes again, row by row where the reader can.
    for (int threads : {1, 3}) {
        MemoryDataSource again("fuzz.tiff", data, size);
        FuzzRowSink rows;
        TiffReader(threads).readInto(again, rows, nullptr);
    }
    return 0;
}
