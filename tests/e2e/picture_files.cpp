#include "tests/e2e/picture_files.h"

#include <cmath>

#include "tests/image/image_fixtures.h"
#include "tests/support/rgb_jpeg_file.h"

void syntheticColour(int x, int y, int width, int height, int variant, unsigned char rgb[3]) {
    // Variant 0 is the original; bit 0 mirrors it left to right, bit 1 top
    // to bottom, so every variant has the same detail for the view's fit.
    if (variant & 1) x = width - 1 - x;
    if (variant & 2) y = height - 1 - y;
    rgb[0] = static_cast<unsigned char>(x * 255 / (width - 1));
    rgb[1] = static_cast<unsigned char>(y * 255 / (height - 1));  // y from the top
    rgb[2] = static_cast<unsigned char>(128 + 90 * std::sin(x / 6.0) * std::cos(y / 5.0));
}

bool writeJpeg(const std::string& path, int width, int height, int variant) {
    return writeRgbJpegFile(path.c_str(), width, height, 95, [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x)
            syntheticColour(x, y, width, height, variant, &row[static_cast<size_t>(x) * 3]);
    });
}

bool writeTga(const std::string& path, int width, int height, int variant) {
    TgaHeader header;
    header.width = width;
    header.height = height;
    Bytes pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    // Rows bottom-up, each pixel blue, green, red.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            unsigned char rgb[3];
            syntheticColour(x, y, width, height, variant, rgb);
            pixels.insert(pixels.end(), {rgb[2], rgb[1], rgb[0]});
        }
    return writeBytes(path, makeTga(header, pixels));
}

