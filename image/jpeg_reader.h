#pragma once
// Reader for JPEG pictures, decoded by libjpeg from any DataSource.
#include "image/image_reader.h"

class JpegReader final : public ImageReader {
public:
    // Decodes on `threads` threads where the file's restart markers allow
    // it; 0 for as many as the machine has cores, 1 for one pass always.
    explicit JpegReader(int threads = 0) : threads_(threads) {}

    // Fills the sink's picture, bottom row first: 1 component for grey scale, otherwise 3
    // (red, green, blue; CMYK and YCCK files are converted), its XMP packet
    // in Image::xmp. Progress goes to debugOutput 'f'. Data the library
    // rejects gives DecoderFatal with the library's message; a picture that
    // cannot be allocated OutOfMemory; sizes whose byte count exceeds a
    // signed 32-bit int TooLarge, and sizes a Huffman-coded file is too
    // short for Damaged, both before anything is set aside for the picture;
    // an unusual number of channels Unsupported; a stop Stopped.
    // A file whose restart markers fall at the starts of MCU rows is
    // decoded in bands on several threads, byte for byte as in one pass,
    // whether read whole or taken row by row (then in bands of bounded
    // height, image/jpeg_row_bands.h);
    // the bands' rows still reach the sink from the top down, on the
    // calling thread, and the sink's stopRequested is asked from the band
    // threads too. A file whose markers are damaged, or whose data makes
    // libjpeg warn in a band, is decoded in one pass (rows already handed
    // on are not written again).
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) override;

private:
    int threads_;
};
