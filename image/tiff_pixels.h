#pragma once
// Turning a TIFF's decoded samples into the Image's 8-bit pixels, and
// putting them where the file's Orientation tag says they belong.
#include <cstddef>
#include <cstdint>

#include "image/image.h"

// What one file pixel holds and what the Image pixel becomes.
struct TiffPixelFormat {
    enum class Layout { Grey, GreyAlpha, Rgb, RgbAlpha, Palette };
    Layout layout = Layout::Grey;
    bool sixteenBits = false;
    bool minIsWhite = false;        // grey 0 is white
    bool associatedAlpha = false;   // colours premultiplied by alpha
    const uint16_t* palette[3] = {nullptr, nullptr, nullptr};  // 256 entries each, for Palette
    // Components of the Image: 1 for Grey, 3 for Rgb and Palette, 4 otherwise.
    int components() const;
    // Samples of the file used per pixel: 1, 2, 3 or 4.
    int samplesUsed() const;
};

// Converts `count` file pixels: sample s of pixel i is read from
// channels[s] + i * step samples (of 1 or 2 bytes, native order). Pixel i is
// written at out + i * outStep bytes.
void convertTiffPixels(const TiffPixelFormat& format, const unsigned char* const channels[4], int step, int count,
                       unsigned char* out, ptrdiff_t outStep);

// Where file pixels land in the upright picture for an orientation (1 to 8,
// anything else taken as 1). The file is width x height as stored.
class TiffPlacement {
public:
    TiffPlacement(int orientation, int fileWidth, int fileHeight);
    // Sizes of the upright picture: the file's, or swapped for 5 to 8.
    int uprightWidth() const { return uprightWidth_; }
    int uprightHeight() const { return uprightHeight_; }
    // True when every file row lands on one Image row (orientations 1 to 4).
    bool rowsStayRows() const { return orientation_ <= 4; }
    // The Image row file row `y` lands on, for orientations 1 to 4.
    int imageRowOf(int y) const;
    // Address in `image` of file pixel (x, y), and the byte step to file
    // pixel (x + 1, y).
    unsigned char* address(const Image& image, int x, int y) const;
    ptrdiff_t stepAlongRow(const Image& image) const;

private:
    int orientation_;
    int fileWidth_, fileHeight_;
    int uprightWidth_, uprightHeight_;
};
