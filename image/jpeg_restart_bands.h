#pragma once
// Bands of a JPEG file that can be decoded apart from each other, on threads
// of their own. A restart marker resets the entropy decoder, so the data
// after one can be decoded without what came before; when the markers fall
// at the starts of MCU rows, the picture parts into bands of whole rows.
// Only files decoded in one pass qualify: baseline or extended sequential,
// Huffman-coded, 8 bits, every component in one scan, a restart interval
// that is whole MCU rows or a whole fraction of one.
#include <cstddef>
#include <string>
#include <vector>

// Where a file's restart intervals lie, as one pass over its bytes found them.
struct JpegRestartLayout {
    bool usable = false;          // the bands below may be planned
    bool hasRestarts = false;     // the file declares a restart interval
    std::string whyNot;           // when not usable: the reason, for the trace
    int width = 0;                // the frame's pixels
    int height = 0;
    int mcuHeight = 0;            // pixel rows of an MCU row
    int mcuRows = 0;
    // Some component is upsampled vertically, which looks at the chroma rows
    // on either side of a band's edge: bands then decode an MCU row more
    // above and below.
    bool verticalContext = false;
    size_t heightOffset = 0;      // the frame header's two bytes of height
    size_t scanStart = 0;         // the first entropy-coded byte
    size_t scanEnd = 0;           // the end-of-image marker after the scan
    int boundaryStep = 0;         // MCU rows from one interval starting a row to the next
    // [i]: the first byte of the interval that starts MCU row i * boundaryStep.
    std::vector<size_t> boundaries;
};

// Reads the markers of the `size` bytes at `bytes` up to the scan, then the
// entropy-coded data once, checking that the restart markers come in the
// count and order the interval and the picture's size require. Never reads
// outside the bytes; an unusable layout (with its reason) for anything it
// does not take, including every damaged file.
JpegRestartLayout findJpegRestartLayout(const unsigned char* bytes, size_t size);

// One band: the picture rows it delivers and what its decoder is fed.
struct JpegBand {
    int firstRow = 0;         // pixel rows [firstRow, endRow) of the file, from the top
    int endRow = 0;
    int decodeFirstRow = 0;   // the row its decoding starts at (above firstRow by the overlap)
    int decodeHeight = 0;     // the rows its decoder is told the picture has
    size_t dataStart = 0;     // its entropy-coded bytes, from the start of an interval
    size_t dataEnd = 0;       // up to a restart marker or the end of the scan
};

// Cuts a usable layout into bands for `threads` threads: about two bands a
// thread, none shorter than 16 MCU rows unless the picture is, from the top
// down. Fewer than two bands (one row, or not usable) means none: an empty
// list.
std::vector<JpegBand> planJpegBands(const JpegRestartLayout& layout, int threads);

// Bands of a picture taken row by row (image/picture_sink.h), whose rows
// wait in memory until every row above them has been handed on: their
// height is bounded whatever the picture's, about kJpegRowBandBytes of
// decoded rows and kJpegRowBandFewestMcuRows to kJpegRowBandMostMcuRows MCU
// rows (shorter where two a thread can be had; taller by up to a restart
// interval), never more than kJpegRowBandMostBytes.
constexpr size_t kJpegRowBandBytes = 16u << 20;
constexpr size_t kJpegRowBandMostBytes = 64u << 20;
constexpr int kJpegRowBandFewestMcuRows = 8;
constexpr int kJpegRowBandMostMcuRows = 48;

// Cuts a usable layout into bands for a picture taken row by row, its
// decoded rows `rowBytes` long, for `threads` threads, from the top down.
// None (an empty list, the reason in *whyNot when given) for a layout not
// usable, a picture of too few rows, or restart intervals so many rows high
// that a band would pass kJpegRowBandMostBytes.
std::vector<JpegBand> planJpegRowBands(const JpegRestartLayout& layout, size_t rowBytes, int threads,
                                       std::string* whyNot = nullptr);
