#pragma once
// Reader for JPEG pictures, decoded by libjpeg from any DataSource.
#include "image/image_reader.h"

class JpegReader final : public ImageReader {
public:
    // Fills the sink's picture, bottom row first: 1 component for grey scale, otherwise 3
    // (red, green, blue; CMYK and YCCK files are converted), its XMP packet
    // in Image::xmp. Progress goes to debugOutput 'f'. Data the library
    // rejects gives DecoderFatal with the library's message; a picture that
    // cannot be allocated OutOfMemory; sizes whose byte count exceeds a
    // signed 32-bit int TooLarge, and sizes a Huffman-coded file is too
    // short for Damaged, both before anything is set aside for the picture;
    // an unusual number of channels Unsupported; a stop Stopped.
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) override;
};
