#include "tiles/tile_border.h"

#include <GL/gl.h>

#include <algorithm>
#include <cassert>
#include <utility>

#include "diag/message_output.h"

void TileWithBorderHW::download(GLint envMode, GLint filter, GLint wrap) {
    Tile::download(envMode, filter, wrap, 1);
}

void TileWithBorderHW::create(const Image& image, int border) { fitBordered(image, nullptr, border); }

void TileWithBorderHW::create(std::unique_ptr<Image> image, int border) {
    if (!image) errorOutput("not enough Memory!\n");
    const Image& pixels = *image;
    fitBordered(pixels, std::move(image), border);
}

void TileWithBorderHW::fitBordered(const Image& image, std::unique_ptr<Image> owned, int border) {
    // OpenGL knows texture borders of one texel or none.
    assert(border == 0 || border == 1);
    border_ = std::clamp(border, 0, 1);
    components_ = image.components;
    width_ = textureSideFor(image.width - 2 * border_);
    height_ = textureSideFor(image.height - 2 * border_);
    // Scaling the whole image, ring included, keeps the ring one texel wide
    // around the power-of-two content.
    image_ = fittedCopy(image, std::move(owned), width_ + 2 * border_, height_ + 2 * border_);
    debugOutput('t', "TileWithBorderHW::create(%dx%dx%1d)\n", width_, height_, components_);
}

void TileWithBorderSW::download(GLint envMode, GLint filter, GLint wrap) {
    Tile::download(envMode, filter, wrap, 0);
}

void TileWithBorderSW::bind() {
    Tile::bind();
    glGetIntegerv(GL_MATRIX_MODE, &callerMatrixMode_);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(static_cast<GLenum>(callerMatrixMode_));
}

void TileWithBorderSW::unbind() {
    Tile::unbind();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(callerMatrixMode_));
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
    glMatrixMode(static_cast<GLenum>(callerMatrixMode_));
}

void TileWithBorderSW::create(const Image& image, int border) {
    border_ = std::max(border, 0);
    borderedWidth_ = image.width;
    borderedHeight_ = image.height;
    copyImage(image);
    debugOutput('t', "TileWithBorderSW::create(%d x %d x %d)\n", width_, height_, components_);
}

void TileWithBorderSW::create(std::unique_ptr<Image> image, int border) {
    if (!image) errorOutput("not enough Memory!\n");
    border_ = std::max(border, 0);
    borderedWidth_ = image->width;
    borderedHeight_ = image->height;
    copyImage(std::move(image));
    debugOutput('t', "TileWithBorderSW::create(%d x %d x %d)\n", width_, height_, components_);
}
