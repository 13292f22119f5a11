#include "image/pixel_placement.h"

PixelPlacement::PixelPlacement(int orientation, int fileWidth, int fileHeight)
    : orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      fileWidth_(fileWidth),
      fileHeight_(fileHeight) {
    const bool swapped = orientation_ >= 5;
    uprightWidth_ = swapped ? fileHeight : fileWidth;
    uprightHeight_ = swapped ? fileWidth : fileHeight;
}

int PixelPlacement::imageRowOf(int y) const {
    // Orientations 1 and 2 keep the file's first row at the top, 3 and 4 at
    // the bottom; the Image counts rows from the bottom.
    return orientation_ <= 2 ? fileHeight_ - 1 - y : y;
}

unsigned char* PixelPlacement::address(const Image& image, int x, int y) const {
    // Upright column and row (from the top) of file pixel (x, y).
    int column = x, rowFromTop = y;
    switch (orientation_) {
        case 1: break;
        case 2: column = fileWidth_ - 1 - x; break;
        case 3: column = fileWidth_ - 1 - x; rowFromTop = fileHeight_ - 1 - y; break;
        case 4: rowFromTop = fileHeight_ - 1 - y; break;
        case 5: column = y; rowFromTop = x; break;
        case 6: column = fileHeight_ - 1 - y; rowFromTop = x; break;
        case 7: column = fileHeight_ - 1 - y; rowFromTop = fileWidth_ - 1 - x; break;
        case 8: column = y; rowFromTop = fileWidth_ - 1 - x; break;
    }
    return image.pixel(column, uprightHeight_ - 1 - rowFromTop);
}

ptrdiff_t PixelPlacement::stepAlongRow(const Image& image) const {
    const ptrdiff_t pixel = image.components;
    const ptrdiff_t row = image.stride;
    switch (orientation_) {
        case 1:
        case 4: return pixel;
        case 2:
        case 3: return -pixel;
        case 5:
        case 6: return -row;  // along the file row is down the picture
        default: return row;  // 7 and 8: up the picture
    }
}
