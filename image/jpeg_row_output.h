#pragma once
// Where the rows libjpeg decodes go in the picture a sink lent: straight in
// when a file row is a picture row as it is, otherwise through a row of its
// own, CMYK turned into RGB on the way, put in place pixel by pixel. Every
// file row touches only its own pixels, so threads may place different rows
// at once.
#include <cstddef>

#include "image/image.h"
#include "image/pixel_placement.h"

// Writes one row of RGB from `width` pixels of CMYK. Files with an Adobe
// marker (so every file libjpeg writes in CMYK or YCCK) hold the inks
// inverted, 255 for none; others hold them plain.
void jpegCmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted);

class JpegRowOutput {
public:
    // `image` (not owned, kept alive by the caller) is the file's picture
    // of `fileWidth` pixels a row turned upright by `placement`; libjpeg
    // gives `decodedComponents` samples a pixel, `cmyk` ones (4) turned into
    // RGB, their inks inverted when `invertedInks` (an Adobe marker).
    JpegRowOutput(Image& image, const PixelPlacement& placement, int fileWidth, int decodedComponents, bool cmyk,
                  bool invertedInks);
    // True when libjpeg may write file rows straight into the picture.
    bool direct() const { return direct_; }
    // Where file row `y` starts in the picture: libjpeg's target when direct().
    unsigned char* rowAddress(int y) const { return placement_.address(image_, 0, y); }
    // Bytes of the row libjpeg writes when not direct().
    size_t decodedRowBytes() const { return static_cast<size_t>(fileWidth_) * static_cast<size_t>(decodedComponents_); }
    // Puts `decoded` (one row as libjpeg gives it) in place as file row `y`;
    // `rgb` holds a row of RGB for the conversion of CMYK (may be null
    // otherwise). Not for direct() outputs.
    void place(int y, const unsigned char* decoded, unsigned char* rgb) const;
    const PixelPlacement& placement() const { return placement_; }

private:
    Image& image_;
    const PixelPlacement placement_;
    const int fileWidth_;
    const int decodedComponents_;
    const bool cmyk_;
    const bool inverted_;
    const bool direct_;
};
