#pragma once
// One OpenGL texture made from a picture of any size, with a CPU copy of its
// pixels for part of its life. Where the driver takes textures of any side
// (textureCaps) the picture keeps its size, up to 1024 texels a side; for
// other drivers it is scaled to power-of-two sides.
//
// Life: construct; create(image); download(...); discard() once no further
// upload is planned. Each drawing: set the texture environment mode the tile
// was uploaded for (envMode; it belongs to the texture unit, not the
// texture), then bind(), applyTextureMatrix(), geometry with texture
// coordinates 0..1 across the tile, unbind(). All GL work needs the window's
// context current.
#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/image.h"
#include "tiles/texture_caps.h"

// Smallest power of two that is at least n, from 4 up to 512; 1024 for every
// n above 512.
int textureSizeFor(int n);

// The texture side a tile gives a picture side of n (at least 1): n itself up
// to 1024 where the driver takes any side, else textureSizeFor(n); 1024 for
// every n above.
int textureSideFor(int n);

// textureSideFor for a driver with the capabilities `caps`: pure, so that a
// worker thread can foresee a tile's size without asking GL.
int textureSideFor(int n, const TextureCaps& caps);

// Whether `filter` reads mipmap levels (GL_*_MIPMAP_*).
bool isMipmapFilter(GLint filter);

class Tile {
public:
    Tile() = default;
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;
    // Deletes the texture, then frees the CPU copy (both trace lines).
    virtual ~Tile();

    // Uploads the CPU copy as a new texture with border 0 (the hardware-border
    // tile passes 1). Needs the CPU copy: without it nothing happens.
    virtual void download(GLint envMode, GLint filter, GLint wrap);
    // The texture environment mode given to the last download, for whoever
    // draws the tile to set; GL_MODULATE (GL's own start value) before.
    GLint envMode() const { return envMode_; }
    // Binds the texture (0 when there is none) to GL_TEXTURE_2D.
    virtual void bind();
    // Undoes what bind did beyond the binding; nothing here.
    virtual void unbind();
    // Maps texture coordinates 0..1 onto the tile's content; nothing here.
    virtual void applyTextureMatrix();
    // Generates a new texture name and uploads the CPU copy with `border`;
    // records envMode (the unit's mode is not touched). `filter` minifies; a
    // mipmap filter (GL_LINEAR_MIPMAP_LINEAR) also uploads the levels (those
    // of makeMipmapLevels, made here if it has not run), magnifies with its
    // base filter, and turns GL_CLAMP into GL_CLAMP_TO_EDGE. A 1 x 1 tile
    // and a texture the driver keeps a border for use the base filter.
    // Earlier names are not deleted: call del() first to re-upload. Without
    // a CPU copy of (width + 2 border) x (height + 2 border) nothing happens.
    // Where the driver drops a texture border, the content alone is uploaded
    // and GL_CLAMP becomes GL_CLAMP_TO_EDGE, so the tile draws the same.
    virtual void download(GLint envMode, GLint filter, GLint wrap, int border);

    // Replaces the CPU copy with a copy of `source` (the caller keeps it),
    // scaled to power-of-two sides where needed. Never deletes a texture.
    // False, and no CPU copy, when `source` holds no pixels or the memory
    // for the copy cannot be had: the caller decides what that means.
    bool create(const Image& source);
    // As create(const Image&), but takes `source` over (null is a failure):
    // it becomes the CPU copy itself when its sides are already powers of
    // two, so the pixels are not copied again; otherwise it is scaled and
    // freed.
    bool create(std::unique_ptr<Image> source);
    // Deletes the texture (if any); the CPU copy stays.
    void del();
    // Frees the CPU copy and its mipmap levels (if any); the texture stays.
    void discard();
    // Makes the mipmap levels of the texture the CPU copy becomes (for the
    // hardware-border tile, of its content) for a later download with a
    // mipmap filter, which would otherwise make them itself. CPU work only:
    // callable from any thread while no other touches the tile. False
    // without a CPU copy or memory for the levels.
    bool makeMipmapLevels();
    // Takes over `levels` in place of makeMipmapLevels: they must have been
    // made by mipmapLevels from the very image that became the CPU copy,
    // with its inset (a worker makes them while the picture decodes).
    void adoptMipmapLevels(std::vector<std::unique_ptr<Image>> levels);
    // Lays the CPU copy out so that the texels of its mipmap levels average
    // the same blocks of the picture as the levels of the whole picture do,
    // given that the content's first pixel is picture pixel (contentX,
    // contentY): a view that minifies the panorama then shows the same
    // picture whatever the tiles' border mode. Before download, with the CPU
    // copy; nothing here, where the content starts at a multiple of the tile
    // size and the levels already fall on the picture's.
    virtual void alignLevels(int contentX, int contentY);

    GLuint textureId() const { return textureId_; }
    // The bytes the texture takes in the driver's memory, every level
    // uploaded counted (tiles/texture_bytes.h); 0 without a texture.
    uint64_t textureBytes() const { return textureBytes_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int components() const { return components_; }
    // The CPU copy, or null.
    const Image* image() const { return image_.get(); }

protected:
    // Makes the CPU copy from `source` at textureSideFor of its sides, and
    // takes width, height and components from it. False, with no CPU copy
    // and the sizes left as they were, when `source` has no pixels or the
    // memory for the copy cannot be had.
    bool copyImage(const Image& source);
    bool copyImage(std::unique_ptr<Image> source);
    // The CPU copy of `source` at newWidth x newHeight: `owned` itself (which
    // must hold `source`, or be null) when the sizes already match, else an
    // exact copy, or a scaled one when they differ. Null when `source` has
    // no pixels or the memory for the copy cannot be had.
    std::unique_ptr<Image> fittedCopy(const Image& source, std::unique_ptr<Image> owned, int newWidth,
                                      int newHeight);
    // A new image of newWidth x newHeight (alignment 4) scaled from `source`
    // with gluScaleImage; the unpack alignment is set for the source and put
    // back to 4 afterwards. Null when the memory cannot be had.
    std::unique_ptr<Image> copyWithResize(const Image& source, int newWidth, int newHeight);
    // GL_LUMINANCE for 1 component, GL_RGBA for 4, GL_RGB for anything else.
    static GLenum formatFor(int components);

    GLuint textureId_ = 0;
    uint64_t textureBytes_ = 0;  // counted in textureBytesHeld while the texture lives
    GLint envMode_ = GL_MODULATE;
    int width_ = 0;
    int height_ = 0;
    int components_ = 3;
    std::unique_ptr<Image> image_;
    std::vector<std::unique_ptr<Image>> levels_;  // level 1 down, from makeMipmapLevels
    // The last mipmap level uploaded, for a copy laid out by alignLevels
    // whose smaller levels would no longer fall on the picture's blocks; -1
    // for every level down to 1 x 1.
    int lastLevel_ = -1;
};
