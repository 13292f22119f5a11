/*
 * Turns the rows libjpeg decodes into picture pixels: CMYK becomes RGB by scaling each colour
 * ink's complement by black's, and place copies a row pixel by pixel to wherever the placement
 * puts it. The constructor settles direct mode once, for rows needing neither conversion nor
 * rearrangement.
 */
#include "image/jpeg_row_output.h"

#include <cstring>

void jpegCmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            // Rounds to the nearest value: ink 255 with k 128 gives (32640 + 127) / 255 = 128.
            rgb[c] = static_cast<unsigned char>((ink * k + 127) / 255);
        }
    }
}

JpegRowOutput::JpegRowOutput(Image& image, const PixelPlacement& placement, int fileWidth, int decodedComponents,
                             bool cmyk, bool invertedInks)
    : image_(image),
      placement_(placement),
      fileWidth_(fileWidth),
      decodedComponents_(decodedComponents),
      cmyk_(cmyk),
      inverted_(invertedInks),
      direct_(!cmyk && placement.rowsStayRows() && placement.stepAlongRow(image) == image.components) {}

void JpegRowOutput::place(int y, const unsigned char* decoded, unsigned char* rgb) const {
    const unsigned char* in = decoded;
    if (cmyk_) {
        jpegCmykToRgb(decoded, rgb, fileWidth_, inverted_);
        in = rgb;
    }
    const int components = image_.components;
    const ptrdiff_t step = placement_.stepAlongRow(image_);
    unsigned char* out = placement_.address(image_, 0, y);
    // Pixels are copied one at a time because the step along a placed row need not equal the
    // pixel's bytes.
    for (int x = 0; x < fileWidth_; ++x, in += components, out += step)
        std::memcpy(out, in, static_cast<size_t>(components));
}
