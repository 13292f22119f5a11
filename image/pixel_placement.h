#pragma once
// Where a file's pixels land in the upright picture, for the eight
// orientations of the TIFF and Exif Orientation tag: 1 stored upright, 2
// mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 to
// 8 the same four with rows and columns exchanged (6: the file's first
// column is the scene's top, so the file is turned a quarter clockwise to
// stand upright, as a camera held on its side writes it).
#include <cstddef>

#include "image/image.h"

// Where file pixels land in the upright picture for an orientation (1 to 8,
// anything else taken as 1). The file is width x height as stored.
class PixelPlacement {
public:
    PixelPlacement(int orientation, int fileWidth, int fileHeight);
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
