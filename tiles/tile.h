#pragma once
// One OpenGL texture made from a picture of any size, scaled to power-of-two
// sides where needed, with a CPU copy of its pixels for part of its life.
//
// Life: construct; create(image); download(...); discard() once no further
// upload is planned. Each drawing: bind(), applyTextureMatrix(), geometry with
// texture coordinates 0..1 across the tile, unbind(). All GL work needs the
// window's context current.
#include <GL/gl.h>

#include <memory>

#include "image/image.h"

// Smallest power of two that is at least n, from 4 up to 512; 1024 for every
// n above 512.
int textureSizeFor(int n);

class Tile {
public:
    Tile() = default;
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;
    // Deletes the texture, then frees the CPU copy (both trace lines).
    virtual ~Tile();

    // Uploads the CPU copy as a new texture with border 0 (the hardware-border
    // tile passes 1). The CPU copy must exist.
    virtual void download(GLint envMode, GLint filter, GLint wrap);
    // Binds the texture (0 when there is none) to GL_TEXTURE_2D.
    virtual void bind();
    // Undoes what bind did beyond the binding; nothing here.
    virtual void unbind();
    // Maps texture coordinates 0..1 onto the tile's content; nothing here.
    virtual void applyTextureMatrix();
    // Generates a new texture name and uploads the CPU copy with `border`.
    // Earlier names are not deleted: call del() first to re-upload.
    virtual void download(GLint envMode, GLint filter, GLint wrap, int border);

    // Replaces the CPU copy with a copy of `source` (the caller keeps it),
    // scaled to power-of-two sides where needed. Never deletes a texture.
    void create(const Image& source);
    // Deletes the texture (if any); the CPU copy stays.
    void del();
    // Frees the CPU copy (if any); the texture stays.
    void discard();

    GLuint textureId() const { return textureId_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int components() const { return components_; }
    // The CPU copy, or null.
    const Image* image() const { return image_.get(); }

protected:
    void copyImage(const Image& source);
    // A new image of newWidth x newHeight (alignment 4) scaled from `source`
    // with gluScaleImage; the unpack alignment is set for the source and put
    // back to 4 afterwards.
    std::unique_ptr<Image> copyWithResize(const Image& source, int newWidth, int newHeight);
    static GLenum formatFor(int components);

    GLuint textureId_ = 0;
    int width_ = 0;
    int height_ = 0;
    int components_ = 3;
    std::unique_ptr<Image> image_;
};
