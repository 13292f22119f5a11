#pragma once
// Turning a TIFF's decoded samples into the Image's 8-bit pixels.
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
