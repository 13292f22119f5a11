#pragma once
// Reader for uncompressed TGA pictures: true colour (type 2) or grey scale
// (type 3) with 8, 24 or 32 bits per pixel.
#include "image/image_reader.h"

class TgaReader final : public ImageReader {
public:
    // The picture with 1, 3 or 4 components (luminance; red, green, blue;
    // plus alpha), bottom row first. No image for a file too short for its
    // header or its pixel block, a colour-mapped or run-length coded file
    // ("%s is not a  *.tga File\n", 'f'), or sizes that are zero or too large
    // for a signed 32-bit byte count. A depth other than 8, 24 or 32 ends the
    // program with exit code 1; so does a picture that cannot be allocated,
    // after "not enough Memory!\n" in the "Info" box.
    std::unique_ptr<Image> read(DataSource& source, DecodeObserver* observer = nullptr) override;
};
