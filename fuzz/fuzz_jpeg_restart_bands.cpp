// Feeds arbitrary bytes to the finder of a JPEG file's restart bands and to
// the reader's decoding in bands, for a picture read whole and for one taken
// row by row, and holds the bands to the one-pass decode: whenever both read
// a picture, the pictures are the same bytes, and the rows a sink is handed
// are the same rows, as many, ending the same way.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "image/data_source.h"
#include "image/jpeg_reader.h"
#include "image/jpeg_restart_bands.h"
#include "image/picture_sink.h"

namespace {

// Pictures above this many pixels are not decoded: a header of a few bytes
// may declare gigabytes, which would only measure the allocator and the clock.
constexpr unsigned long long kMaxPixels = 1ull << 20;

unsigned long long declaredPixels(const JpegRestartLayout& layout) {
    return static_cast<unsigned long long>(layout.width) * static_cast<unsigned long long>(layout.height);
}

// The bands must cover the picture's rows once, from the top down, each
// fed bytes inside the file.
void checkBands(const JpegRestartLayout& layout, size_t size, int threads) {
    int next = 0;
    for (const JpegBand& band : planJpegBands(layout, threads)) {
        if (band.firstRow != next || band.endRow <= band.firstRow || band.decodeFirstRow > band.firstRow ||
            band.decodeFirstRow + band.decodeHeight < band.endRow || band.dataStart > band.dataEnd ||
            band.dataEnd > size)
            std::abort();
        next = band.endRow;
    }
    if (next != 0 && next != layout.height) std::abort();
    // Bands for a picture taken row by row: the same, each within its bound.
    const size_t rowBytes = static_cast<size_t>(layout.width) * 3;
    next = 0;
    for (const JpegBand& band : planJpegRowBands(layout, rowBytes, threads)) {
        if (band.firstRow != next || band.endRow <= band.firstRow || band.decodeFirstRow > band.firstRow ||
            band.decodeFirstRow + band.decodeHeight < band.endRow || band.dataStart > band.dataEnd ||
            band.dataEnd > size || static_cast<size_t>(band.endRow - band.firstRow) * rowBytes > kJpegRowBandMostBytes)
            std::abort();
        next = band.endRow;
    }
    if (next != 0 && next != layout.height) std::abort();
}

// Takes a picture row by row and keeps every row it is handed, in order.
class KeepingRowSink final : public PictureSink {
public:
    Image* startPicture(int, int, int) override { return nullptr; }
    bool takesRows(int, int, int) const override { return true; }
    bool startRows(int width, int, int components) override {
        row.assign(static_cast<size_t>(width) * static_cast<size_t>(components), 0);
        return true;
    }
    unsigned char* nextRow() override { return row.data(); }
    bool rowWritten() override {
        rows.insert(rows.end(), row.begin(), row.end());
        return true;
    }

    std::vector<unsigned char> row;
    std::vector<unsigned char> rows;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const JpegRestartLayout layout = findJpegRestartLayout(data, size);
    for (int threads : {2, 3, 7}) checkBands(layout, size, threads);
    // Only pictures the bands take are worth two decodes.
    if (!layout.usable || declaredPixels(layout) > kMaxPixels) return 0;
    MemoryDataSource once("fuzz.jpg", data, size);
    const std::unique_ptr<Image> reference = JpegReader(1).read(once);
    MemoryDataSource banded("fuzz.jpg", data, size);
    const std::unique_ptr<Image> picture = JpegReader(3).read(banded);
    if (!reference != !picture) std::abort();
    if (reference && (reference->byteCount() != picture->byteCount() ||
                      std::memcmp(reference->data.get(), picture->data.get(), reference->byteCount()) != 0))
        std::abort();
    MemoryDataSource onceByRows("fuzz.jpg", data, size);
    KeepingRowSink referenceRows;
    const bool referenceRead = JpegReader(1).readInto(onceByRows, referenceRows);
    MemoryDataSource bandedByRows("fuzz.jpg", data, size);
    KeepingRowSink rows;
    const bool read = JpegReader(3).readInto(bandedByRows, rows);
    if (referenceRead != read || referenceRows.rows != rows.rows) std::abort();
    return 0;
}
