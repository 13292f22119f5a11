/*
 * Colour-codes each pixel's column or row and decodes a colour back into a position: green's ramp
 * gives a coarse place, and whichever triangle wave is far from a turn gives the fine one.
 */
#include "tests/viewer/position_code.h"

#include <cmath>

namespace {

// Odd values 1..255, rising over even 128-pixel bands and falling over odd ones.
unsigned char wave(int position) {
    const int value = 2 * (position % 128) + 1;
    return static_cast<unsigned char>((position / 128) % 2 == 0 ? value : 256 - value);
}

}  // namespace

std::unique_ptr<Image> positionCodedPicture(CodedAxis axis, int width, int height) {
    auto image = std::make_unique<Image>(width, height, 3, 1);
    const int length = axis == CodedAxis::Column ? width : height;
    for (int fromTop = 0; fromTop < height; ++fromTop) {
        // Rows count from the top but are stored from the bottom.
        unsigned char* row = image->pixel(0, height - 1 - fromTop);
        for (int x = 0; x < width; ++x) {
            const int position = axis == CodedAxis::Column ? x : fromTop;
            row[3 * x] = wave(position);
            row[3 * x + 1] = static_cast<unsigned char>(position * 256 / length);
            row[3 * x + 2] = wave(position + 64);
        }
    }
    return image;
}

double decodePosition(const unsigned char* rgb, int length) {
    const double coarse = (rgb[1] + 0.5) * length / 256.0;
    const bool redFar = rgb[0] >= 64 && rgb[0] < 192;
    const double value = redFar ? rgb[0] : rgb[2];
    const double shift = redFar ? 0.0 : -64.0;
    double best = -1e9;
    // E.g. position 10 of 256: blue 149 gives 10.5 in band 0 and 117.5 in band 1; green's 10.5
    // picks band 0.
    for (int band = -1; band * 128 <= length; ++band) {
        const double within = (band % 2 + 2) % 2 == 0 ? (value - 1.0) / 2.0 : (255.0 - value) / 2.0;
        const double candidate = 128.0 * band + within + shift + 0.5;
        if (std::fabs(candidate - coarse) < std::fabs(best - coarse)) best = candidate;
    }
    return best;
}
