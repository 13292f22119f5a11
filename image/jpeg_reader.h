#pragma once
// Reader for JPEG pictures, decoded by libjpeg from any DataSource.
#include "image/image_reader.h"

class JpegReader final : public ImageReader {
public:
    // The picture, bottom row first: 1 component for grey scale, otherwise 3
    // (red, green, blue; CMYK and YCCK files are converted). Progress goes to
    // debugOutput 'f'. Data the library rejects ends the program with the
    // library's message on stderr and exit code 1; so does a picture that
    // cannot be allocated, after "not enough Memory!\n" in the "Info" box.
    // Sizes whose byte count exceeds a signed 32-bit int give no image.
    std::unique_ptr<Image> read(DataSource& source, DecodeObserver* observer = nullptr) override;
};
