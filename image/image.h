#pragma once
// A decoded picture: 8-bit components (1 luminance, 3 RGB, 4 RGBA), rows of
// `stride` bytes aligned to `alignment`, row 0 at the bottom of the picture.
#include <cstddef>
#include <memory>
#include <string>

class Image {
public:
    // Allocates width x height pixels, rows aligned to `alignment` (1 or 4).
    // When the sizes are not positive, the byte count does not fit a signed
    // 32-bit int, or memory runs out, `data` is null: check valid().
    Image(int width, int height, int components, int alignment);
    Image(const Image& other);             // deep copy
    Image& operator=(const Image& other);  // deep copy, taking the source's sizes
    ~Image() = default;

    bool valid() const { return data != nullptr; }
    // Bytes in `data`: stride x height.
    size_t byteCount() const;
    // Address of pixel (x, y); no bounds check.
    unsigned char* pixel(int x, int y) const {
        return data.get() + static_cast<size_t>(y) * static_cast<size_t>(stride) +
               static_cast<size_t>(x) * static_cast<size_t>(components);
    }

    // Copies h rows of w pixels from `src` (rows `srcStride` bytes apart) to
    // the rectangle at (x, y). No bounds check.
    void writeRect(int x, int y, int w, int h, const unsigned char* src, int srcStride);
    // Copies `count` packed pixels from `src` to the row starting at (x, y).
    void writeRow(int x, int y, int count, const unsigned char* src);
    // Copies `count` pixels, `srcStep` bytes apart in `src`, to the column
    // starting at (x, y) and going up.
    void writeColumn(int x, int y, int count, const unsigned char* src, int srcStep);

    int width = 0;
    int height = 0;
    int components = 0;
    int stride = 0;
    int alignment = 1;
    std::unique_ptr<unsigned char[]> data;
    // The picture's XMP packet as the file holds it (UTF-8 XML), or empty.
    // The readers fill it; the viewer reads panorama metadata from it.
    std::string xmp;
};
