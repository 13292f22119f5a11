#pragma once
// Reader for TIFF and BigTIFF pictures, decoded by libtiff from any
// DataSource one strip or tile at a time.
#include "image/image_reader.h"

class TiffReader final : public ImageReader {
public:
    // Decodes on up to `threads` threads wherever the file and its source
    // allow it; 0 for as many as the machine has cores, where the picture is
    // large and compressed enough for threads to gain; 1 for one pass always.
    explicit TiffReader(int threads = 0) : threads_(threads) {}

    // The first page of the file, upright as its Orientation tag says, bottom
    // row first (a picture stored upright row by row, top row first, into a
    // sink that takes rows): grey (min-is-black or min-is-white) gives 1 component, RGB,
    // palette and YCbCr JPEG 3, and grey or RGB with an alpha channel 4
    // (red, green, blue, alpha; associated alpha is divided out). 8 or 16
    // bits a sample (16-bit samples keep their high byte); strips or tiles;
    // contiguous or separate planes; every compression libtiff decodes. Tag
    // 700 (XMP) goes to Image::xmp. libtiff prints nothing; no image, with
    // the cause in `failure`: an empty, cut-short or damaged file (Damaged);
    // a sample format, depth, colour space or compression it cannot show
    // (Unsupported); a row, or a whole picture held in one piece, beyond a
    // signed 32-bit byte count (TooLarge) or sizes
    // beyond what the file's bytes can expand to (Damaged, refused before
    // anything is allocated); a picture that cannot be allocated
    // (OutOfMemory). A file cut short is refused, never shown half-empty.
    // A picture of several strips or rows of tiles whose source reads at
    // any position (a file, a block in memory; not a pipe) is decoded on
    // several threads, each through a libtiff handle of its own,
    // byte for byte as in one pass: its rows still reach the sink from the
    // top down on the calling thread, a damaged strip fails as it would in
    // one pass, and the sink's stopRequested is asked from every thread.
    // Left to choose (threads 0), the reader does so for compressed files
    // above a megabyte of decoded samples.
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) override;

private:
    int threads_;
};
