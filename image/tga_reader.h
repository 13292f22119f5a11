#pragma once
// Reader for uncompressed TGA pictures: true colour (type 2) or grey scale
// (type 3) with 8, 24 or 32 bits per pixel.
#include "image/image_reader.h"

class TgaReader final : public ImageReader {
public:
    // Fills the sink's picture: 1, 3 or 4 components (luminance; red, green, blue;
    // plus alpha), bottom row first. No image, with the cause in `failure`,
    // for: a file too short for its header or its pixel block (Damaged); a
    // colour-mapped or run-length coded file ("%s is not a  *.tga File\n",
    // 'f'), or a depth other than 8, 24 or 32 (Unsupported); zero sizes
    // (Damaged) or sizes too large for a signed 32-bit byte count
    // (TooLarge); a picture that cannot be allocated (OutOfMemory); a stop
    // asked for by the sink (Stopped). Rows are read and reported one
    // at a time.
    bool readInto(DataSource& source, PictureSink& sink, ReadFailure* failure = nullptr) override;
};
