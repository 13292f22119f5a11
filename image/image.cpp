/*
 * Allocates and copies the pixel buffers of Image, whose rows lie stride bytes apart, stride being
 * width times components rounded up to the alignment. When a size is not positive or the total
 * would pass the int range, stride is 0 and no buffer is made. A failed allocation leaves data
 * null. Copies duplicate the pixels and the XMP.
 */
#include "image/image.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

// Row stride for the sizes, or 0 when the image would not fit a signed
// 32-bit byte count (or a size is not positive).
int strideFor(int width, int height, int components, int alignment) {
    if (width <= 0 || height <= 0 || components <= 0 || alignment <= 0) return 0;
    const long long kMax = std::numeric_limits<int>::max();
    const long long row = static_cast<long long>(width) * components;
    // Rounds up to a multiple of the alignment: width 10 with 3 components and alignment 4 gives
    // row 30 and stride 32.
    const long long stride = (row + alignment - 1) / alignment * alignment;
    // Done in long long, where stride * height cannot overflow because both factors are at most
    // INT_MAX.
    if (stride > kMax || stride * height > kMax) return 0;
    return static_cast<int>(stride);
}

}  // namespace

Image::Image(int w, int h, int comps, int align)
    : width(w), height(h), components(comps), stride(strideFor(w, h, comps, align)), alignment(align) {
    if (stride > 0) data.reset(new (std::nothrow) unsigned char[byteCount()]);
}

Image::Image(const Image& other)
    : width(other.width),
      height(other.height),
      components(other.components),
      stride(other.stride),
      alignment(other.alignment),
      xmp(other.xmp) {
    if (other.data && stride > 0) {
        data.reset(new (std::nothrow) unsigned char[byteCount()]);
        if (data) std::memcpy(data.get(), other.data.get(), byteCount());
    }
}

Image& Image::operator=(const Image& other) {
    if (this == &other) return *this;
    // The old buffer is freed before the new one is taken; if that allocation fails, the sizes are
    // copied but data stays null.
    data.reset();
    width = other.width;
    height = other.height;
    components = other.components;
    alignment = other.alignment;
    xmp = other.xmp;
    stride = strideFor(width, height, components, alignment);
    if (other.data && stride > 0) {
        data.reset(new (std::nothrow) unsigned char[byteCount()]);
        if (data) std::memcpy(data.get(), other.data.get(), byteCount());
    }
    return *this;
}

size_t Image::byteCount() const {
    return stride > 0 && height > 0 ? static_cast<size_t>(stride) * static_cast<size_t>(height) : 0;
}

void Image::writeRect(int x, int y, int w, int h, const unsigned char* src, int srcStride) {
    // The source rows are srcStride apart, which may differ from this image's stride; only span
    // bytes of each row are copied.
    const size_t span = static_cast<size_t>(w) * static_cast<size_t>(components);
    for (int r = 0; r < h; ++r)
        std::memcpy(pixel(x, y + r), src + static_cast<ptrdiff_t>(r) * srcStride, span);
}

void Image::writeRow(int x, int y, int count, const unsigned char* src) {
    std::memcpy(pixel(x, y), src, static_cast<size_t>(count) * static_cast<size_t>(components));
}

void Image::writeColumn(int x, int y, int count, const unsigned char* src, int srcStep) {
    const size_t bytes = static_cast<size_t>(components);
    for (int i = 0; i < count; ++i) std::memcpy(pixel(x, y + i), src + static_cast<ptrdiff_t>(i) * srcStep, bytes);
}
