/*
 * Cuts a rectangle of a picture into a new cell image, widening three-byte pixels to four with an
 * opaque alpha, and for ring 1 surrounds it with a one-pixel ring. Every pixel copy goes through
 * convertPixels, and insidePicture guards both cutCell and writeRing. cutCell fills the inside row
 * by row and then calls writeRing. writeRing reads only the picture, so it can also refill the
 * ring of a cell made elsewhere.
 */
#include "tiles/cell_cut.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// Copies `count` pixels; 3 to 4 components adds an opaque alpha, any other
// pair must be equal.
void convertPixels(const unsigned char* from, int fromComponents, unsigned char* to, int toComponents, int count) {
    // Same layout: one plain copy of count times components bytes.
    if (fromComponents == toComponents) {
        std::memcpy(to, from, static_cast<size_t>(count) * static_cast<size_t>(fromComponents));
        return;
    }
    // Four bytes at a time, the fourth (the next pixel's red) replaced by the
    // alpha; the last pixel byte by byte, so nothing past the row is read.
    static const uint32_t keep = [] {
        // Built from bytes, so the cleared byte is the fourth in memory on either byte order.
        const unsigned char bytes[4] = {0xFF, 0xFF, 0xFF, 0x00};
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
    }();
    static const uint32_t opaque = ~keep;
    int i = 0;
    // Runs count - 1 times: for count 3 it reads bytes 0..3 and 3..6, and the pixel at bytes 6..8
    // is left for the tail.
    for (; i + 1 < count; ++i) {
        uint32_t word;
        std::memcpy(&word, from, 4);
        word = (word & keep) | opaque;
        std::memcpy(to, &word, 4);
        from += 3;
        to += 4;
    }
    // Also the only path for count 1; count 0 writes nothing.
    if (i < count) {
        to[0] = from[0];
        to[1] = from[1];
        to[2] = from[2];
        to[3] = 0xFF;
    }
}

bool layoutsMeet(int pictureComponents, int cellComponents) {
    // A cell holds either the picture's own component count or the widened one.
    return cellComponents == pictureComponents || cellComponents == cellComponentsFor(pictureComponents);
}

bool insidePicture(const Image& picture, int x, int y, int w, int h) {
    // Written as x <= width - w so that x + w cannot overflow int.
    return picture.valid() && w > 0 && h > 0 && x >= 0 && y >= 0 && x <= picture.width - w &&
           y <= picture.height - h;
}

}  // namespace

// Only 3 changes (to 4); 1, 2 and 4 are returned as they are.
int cellComponentsFor(int components) { return components == 3 ? 4 : components; }

std::unique_ptr<Image> cutCell(const Image& picture, int x, int y, int w, int h, int ring) {
    if (ring != 0 && ring != 1) return nullptr;
    if (!insidePicture(picture, x, y, w, h)) return nullptr;
    // A one-component picture can be nearly INT_MAX pixels wide; the ring
    // must not take the cell's side past it. Image checks the byte count.
    if (w > INT_MAX - 2 || h > INT_MAX - 2) return nullptr;
    std::unique_ptr<Image> cell(new (std::nothrow)
                                    Image(w + 2 * ring, h + 2 * ring, cellComponentsFor(picture.components), 4));
    // Null from nothrow new, or an Image whose own size check failed.
    if (!cell || !cell->valid()) return nullptr;
    for (int row = 0; row < h; ++row)
        convertPixels(picture.pixel(x, y + row), picture.components, cell->pixel(ring, ring + row), cell->components,
                      w);
    // On a failed ring the unique_ptr frees the half-filled cell.
    if (ring == 1 && !writeRing(picture, *cell, x, y, w, h)) return nullptr;
    return cell;
}

bool writeRing(const Image& picture, Image& cell, int x, int y, int w, int h) {
    if (!insidePicture(picture, x, y, w, h) || !cell.valid()) return false;
    // The cell must be exactly two pixels wider and taller than the rectangle.
    if (cell.width - 2 != w || cell.height - 2 != h || !layoutsMeet(picture.components, cell.components)) return false;

    const int from = picture.components;
    const int to = cell.components;
    const bool hasLeft = x > 0;
    const bool hasRight = x + w < picture.width;
    const bool hasBelow = y > 0;
    const bool hasAbove = y + h < picture.height;
    // A missing neighbour falls back to the rectangle's own edge: for x 0 and w 10, left is 0, so
    // picture column 0 is repeated in ring column 0.
    const int left = hasLeft ? x - 1 : x;
    const int right = hasRight ? x + w : x + w - 1;
    const int below = hasBelow ? y - 1 : y;
    const int above = hasAbove ? y + h : y + h - 1;

    for (int row = 0; row < h; ++row) {
        // Ring columns 0 and w + 1, beside each content row.
        convertPixels(picture.pixel(left, y + row), from, cell.pixel(0, 1 + row), to, 1);
        convertPixels(picture.pixel(right, y + row), from, cell.pixel(w + 1, 1 + row), to, 1);
    }
    // Ring rows 0 (from row y - 1) and h + 1 (from row y + h) span only cell columns 1..w; the
    // corners follow.
    convertPixels(picture.pixel(x, below), from, cell.pixel(1, 0), to, w);
    convertPixels(picture.pixel(x, above), from, cell.pixel(1, h + 1), to, w);

    const unsigned char* lowerLeft = hasLeft && hasBelow ? picture.pixel(x - 1, y - 1) : picture.pixel(x, y);
    const unsigned char* lowerRight =
        hasBelow && hasRight ? picture.pixel(x + w, y - 1) : picture.pixel(x + w - 1, y);
    const unsigned char* upperLeft =
        hasLeft && hasAbove ? picture.pixel(x - 1, y + h) : picture.pixel(x, y + h - 1);
    const unsigned char* upperRight =
        hasRight && hasAbove ? picture.pixel(x + w, y + h) : picture.pixel(x + w - 1, y + h - 1);
    convertPixels(lowerLeft, from, cell.pixel(0, 0), to, 1);
    convertPixels(lowerRight, from, cell.pixel(w + 1, 0), to, 1);
    convertPixels(upperLeft, from, cell.pixel(0, h + 1), to, 1);
    convertPixels(upperRight, from, cell.pixel(w + 1, h + 1), to, 1);
    return true;
}
