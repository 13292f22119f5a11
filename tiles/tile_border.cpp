#include "tiles/tile_border.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "diag/message_output.h"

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
    const float wb = static_cast<float>(borderedWidth_);
    const float hb = static_cast<float>(borderedHeight_);
    const float ring = static_cast<float>(2 * border_);
    glTranslatef(0.5f, 0.5f, 0.0f);
    glScalef((wb - ring) / wb, (hb - ring) / hb, 1.0f);
    glTranslatef(-0.5f, -0.5f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
}

bool TileWithBorderSW::create(const Image& image, int border) {
    if (!copyImage(image)) return false;
    border_ = std::max(border, 0);
    borderedWidth_ = image.width;
    borderedHeight_ = image.height;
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
    debugOutput('t', "TileWithBorderSW::create(%d x %d x %d)\n", width_, height_, components_);
    return true;
}
