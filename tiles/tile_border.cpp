#include "tiles/tile_border.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "diag/message_output.h"
#include "tiles/texture_caps.h"

void TileWithBorderHW::download(GLint envMode, GLint filter, GLint wrap) {
    Tile::download(envMode, filter, wrap, 1);
}

bool TileWithBorderHW::create(const Image& image, int border) { return fitBordered(image, nullptr, border); }

bool TileWithBorderHW::create(std::unique_ptr<Image> image, int border) {
    if (!image) return false;
    const Image& pixels = *image;
    return fitBordered(pixels, std::move(image), border);
}

bool TileWithBorderHW::fitBordered(const Image& image, std::unique_ptr<Image> owned, int border) {
    // OpenGL knows texture borders of one texel or none.
    assert(border == 0 || border == 1);
    const int ring = std::clamp(border, 0, 1);
    const int w = textureSideFor(image.width - 2 * ring);
    const int h = textureSideFor(image.height - 2 * ring);
    // `image` may be `owned`, which the copy frees once it has scaled it.
    const int components = image.components;
    // Scaling the whole image, ring included, keeps the ring one texel wide
    // around the power-of-two content.
    std::unique_ptr<Image> copy = fittedCopy(image, std::move(owned), w + 2 * ring, h + 2 * ring);
    if (!copy) return false;
    image_ = std::move(copy);
    border_ = ring;
    components_ = components;
    width_ = w;
    height_ = h;
    debugOutput('t', "TileWithBorderHW::create(%dx%dx%1d)\n", width_, height_, components_);
    return true;
}

void TileWithBorderSW::download(GLint envMode, GLint filter, GLint wrap) {
    Tile::download(envMode, filter, wrap, 0);
}

void TileWithBorderSW::bind() {
    Tile::bind();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void TileWithBorderSW::unbind() {
    Tile::unbind();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void TileWithBorderSW::applyTextureMatrix() {
    if (border_ <= 0 || borderedWidth_ <= 2 * border_ || borderedHeight_ <= 2 * border_) return;
    glMatrixMode(GL_TEXTURE);
    // The factors use the sizes before power-of-two scaling: scaling moves
    // the content's edges in proportion, so they stay right either way.
    const float w = static_cast<float>(layoutWidth_);
    const float h = static_cast<float>(layoutHeight_);
    glTranslatef(static_cast<float>(contentLeft_) / w, static_cast<float>(contentBottom_) / h, 0.0f);
    glScalef(static_cast<float>(borderedWidth_ - 2 * border_) / w, static_cast<float>(borderedHeight_ - 2 * border_) / h,
             1.0f);
    glMatrixMode(GL_MODELVIEW);
}

namespace {

// The largest power of two that is at most n (n at least 1).
int powerOfTwoAtMost(int n) {
    int p = 1;
    while (p <= n / 2) p *= 2;
    return p;
}

int trailingZeros(int n) {
    int count = 0;
    while (n > 0 && n % 2 == 0) {
        n /= 2;
        ++count;
    }
    return count;
}

// The texel of a side of `size` texels that stands for `at` beyond it: the
// side mirrored about its first and last texels (which are not repeated),
// clamped where it is too short to mirror that far. A level texel that takes
// in texels beyond the ring then averages texels alike to the picture's
// there: repeating the ring instead would tint every tile edge of a
// minified view with the ring's colour.
int mirrored(int at, int size) {
    if (at < 0) at = -at;
    if (at >= size) at = 2 * (size - 1) - at;
    return std::clamp(at, 0, size - 1);
}

// `at` modulo `block`, from 0 to block - 1 for any sign.
int remainder(int at, int block) { return ((at % block) + block) % block; }

}  // namespace

void TileWithBorderSW::alignLevels(int contentX, int contentY) {
    if (!image_ || !image_->valid() || border_ <= 0) return;
    // A copy scaled to power-of-two sides has no texel of its own on the
    // picture's grid; such drivers draw it as before.
    if (image_->width != borderedWidth_ || image_->height != borderedHeight_ || !textureCaps().nonPowerOfTwo) return;
    const int block = std::min(kLevelBlock, powerOfTwoAtMost(std::min(borderedWidth_, borderedHeight_)));
    if (block < 2) return;
    // The copy's first texel is picture pixel (contentX - border, ...); it
    // moves right and up by the pixels its block starts before it.
    const int left = remainder(contentX - border_, block);
    const int bottom = remainder(contentY - border_, block);
    const long long wide = (static_cast<long long>(left) + borderedWidth_ + block - 1) / block * block;
    const long long high = (static_cast<long long>(bottom) + borderedHeight_ + block - 1) / block * block;
    if (wide > 1 << 20 || high > 1 << 20) return;
    const Image& cell = *image_;
    std::unique_ptr<Image> laid(new (std::nothrow) Image(static_cast<int>(wide), static_cast<int>(high),
                                                         cell.components, 4));
    // Without the memory the copy stays as it is: drawn right, only less
    // alike the other modes when zoomed out.
    if (!laid || !laid->valid()) return;
    const size_t c = static_cast<size_t>(cell.components);
    for (int y = 0; y < laid->height; ++y) {
        const int from = mirrored(y - bottom, cell.height);
        unsigned char* row = laid->pixel(0, y);
        const unsigned char* source = cell.pixel(0, from);
        std::memcpy(row + static_cast<size_t>(left) * c, source, static_cast<size_t>(cell.width) * c);
        for (int x = 0; x < laid->width; ++x) {
            if (x == left) x = left + cell.width;
            if (x >= laid->width) break;
            std::memcpy(row + static_cast<size_t>(x) * c, cell.pixel(mirrored(x - left, cell.width), from), c);
        }
    }
    image_ = std::move(laid);
    width_ = image_->width;
    height_ = image_->height;
    contentLeft_ = left + border_;
    contentBottom_ = bottom + border_;
    layoutWidth_ = width_;
    layoutHeight_ = height_;
    // Levels made from the copy before are no longer its own.
    levels_.clear();
    // Both sides are multiples of the block, so at least its levels stay.
    lastLevel_ = std::min(trailingZeros(width_), trailingZeros(height_));
}

bool TileWithBorderSW::create(const Image& image, int border) {
    if (!copyImage(image)) return false;
    border_ = std::max(border, 0);
    borderedWidth_ = image.width;
    borderedHeight_ = image.height;
    resetLayout();
    debugOutput('t', "TileWithBorderSW::create(%d x %d x %d)\n", width_, height_, components_);
    return true;
}

bool TileWithBorderSW::create(std::unique_ptr<Image> image, int border) {
    if (!image) return false;
    const int borderedWidth = image->width;
    const int borderedHeight = image->height;
    if (!copyImage(std::move(image))) return false;
    border_ = std::max(border, 0);
    borderedWidth_ = borderedWidth;
    borderedHeight_ = borderedHeight;
    resetLayout();
    debugOutput('t', "TileWithBorderSW::create(%d x %d x %d)\n", width_, height_, components_);
    return true;
}

void TileWithBorderSW::resetLayout() {
    contentLeft_ = border_;
    contentBottom_ = border_;
    layoutWidth_ = borderedWidth_;
    layoutHeight_ = borderedHeight_;
    lastLevel_ = -1;
}
