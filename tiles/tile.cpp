#include "tiles/tile.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "diag/message_output.h"
#include "tiles/mipmap_levels.h"
#include "tiles/texture_bytes.h"
#include "tiles/texture_caps.h"

namespace {

bool hasPixels(const Image* image) { return image && image->valid(); }

// Uploads the inside of the CPU copy, skipping the ring of `border` texels,
// as a texture without border. Used when the driver took a bordered upload
// but dropped the border: what it kept is then not to be trusted, while the
// content alone is exactly the texture a bordered tile addresses.
void uploadContentOnly(GLenum format, int width, int height, int border, const Image& copy) {
    glPixelStorei(GL_UNPACK_ROW_LENGTH, copy.width);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, border);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, border);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                 copy.data.get());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Uploads levels 1 and down; every level has 4-byte rows. Returns the bytes
// they take in the driver's memory.
uint64_t uploadLevels(GLenum format, const std::vector<std::unique_ptr<Image>>& levels) {
    GLint level = 1;
    uint64_t bytes = 0;
    for (const auto& image : levels) {
        glTexImage2D(GL_TEXTURE_2D, level++, static_cast<GLint>(format), image->width, image->height, 0, format,
                     GL_UNSIGNED_BYTE, image->data.get());
        bytes += textureLevelBytes(format, image->width, image->height);
    }
    return bytes;
}

// The filter without its mipmap part: the magnification filter of a
// mipmapped tile, and its minification filter where no levels are built.
GLint baseFilter(GLint filter) {
    switch (filter) {
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR:
        return GL_NEAREST;
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_LINEAR:
        return GL_LINEAR;
    default:
        return filter;
    }
}

void setWrap(GLint wrap) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

int textureSizeFor(int n) {
    int size = 4;
    while (size < n) {
        if (size >= 512) return 1024;
        size *= 2;
    }
    return size;
}

int textureSideFor(int n) { return textureSideFor(n, textureCaps()); }

int textureSideFor(int n, const TextureCaps& caps) {
    if (n > 1024) return 1024;
    if (caps.nonPowerOfTwo) return n < 1 ? 1 : n;
    return textureSizeFor(n);
}

bool isMipmapFilter(GLint filter) { return baseFilter(filter) != filter; }

Tile::~Tile() {
    del();
    discard();
}

void Tile::download(GLint envMode, GLint filter, GLint wrap) { download(envMode, filter, wrap, 0); }

void Tile::bind() { glBindTexture(GL_TEXTURE_2D, textureId_); }

void Tile::unbind() {}

void Tile::applyTextureMatrix() {}

void Tile::download(GLint envMode, GLint filter, GLint wrap, int border) {
    assert(image_ && image_->valid() && "download needs the CPU copy");
    if (!image_ || !image_->valid()) return;
    const int uploadWidth = width_ + 2 * border;
    const int uploadHeight = height_ + 2 * border;
    assert(image_->width == uploadWidth && image_->height == uploadHeight);
    if (image_->width != uploadWidth || image_->height != uploadHeight) return;

    const TextureCaps& caps = textureCaps();
    // Levels from our own box filter (measured several times faster on the
    // GL thread than the driver's generation, and makeable off it). A
    // texture that keeps a GL border gets none: its levels would need
    // borders of their own.
    bool mipmapped = isMipmapFilter(filter) && (!levels_.empty() || makeMipmapLevels());
    envMode_ = envMode;
    glGenTextures(1, &textureId_);
    glBindTexture(GL_TEXTURE_2D, textureId_);
    debugOutput('t', "Tile::download(id=%d)", static_cast<int>(textureId_));
    // Both filters before the upload: the driver sizes the texture's storage
    // by them (all levels for a mipmap filter, one otherwise).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmapped ? filter : baseFilter(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, baseFilter(filter));
    setWrap(wrap);

    // Every copy this program makes has 4-byte rows, GL's default; a copy
    // taken over unchanged from a reader may not, and must not be misread.
    const bool ownAlignment = image_->alignment != 4;
    if (ownAlignment) glPixelStorei(GL_UNPACK_ALIGNMENT, image_->alignment);
    const GLenum format = formatFor(components_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), uploadWidth, uploadHeight, border, format,
                 GL_UNSIGNED_BYTE, image_->data.get());
    // A texture name given before without del() stays with the driver, and
    // so do its bytes in the count: only this texture's are ours to release.
    textureBytes_ = textureLevelBytes(format, uploadWidth, uploadHeight);
    bool edgeTexelsRepeat = false;
    if (border > 0) {
        GLint kept = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &kept);
        if (kept != border) {
            uploadContentOnly(format, width_, height_, border, *image_);
            textureBytes_ = textureLevelBytes(format, width_, height_);
            // Without its border, GL_CLAMP would filter the edge texels
            // against the constant border colour and draw a dark seam
            // between tiles; repeating the edge texels is the nearest the
            // driver can come to the ring.
            edgeTexelsRepeat = true;
        } else {
            mipmapped = false;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, baseFilter(filter));
        }
    }
    // Each smaller level's edge texel covers more of the picture, and GL_CLAMP
    // would blend it half with the border colour: a dark line along every
    // tile edge, growing as the view zooms out. Repeating the edge texel
    // keeps the level's own colour there.
    if (mipmapped) edgeTexelsRepeat = true;
    if (edgeTexelsRepeat && wrap == GL_CLAMP && caps.edgeClamp) setWrap(GL_CLAMP_TO_EDGE);
    if (ownAlignment) glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (mipmapped && lastLevel_ >= 0) {
        if (levels_.size() > static_cast<size_t>(lastLevel_)) levels_.resize(static_cast<size_t>(lastLevel_));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()));
    }
    if (mipmapped) textureBytes_ += uploadLevels(format, levels_);
    levels_.clear();
    addTextureBytes(textureBytes_);
    debugOutput('t', " finished\n");
}

bool Tile::create(const Image& source) {
    discard();
    if (!copyImage(source)) return false;
    debugOutput('t', "Tile::create(%dx%dx%1d)\n", width_, height_, components_);
    return true;
}

bool Tile::create(std::unique_ptr<Image> source) {
    discard();
    if (!copyImage(std::move(source))) return false;
    debugOutput('t', "Tile::create(%dx%dx%1d)\n", width_, height_, components_);
    return true;
}

void Tile::del() {
    debugOutput('t', "Tile::del(id=%d)\n", static_cast<int>(textureId_));
    glDeleteTextures(1, &textureId_);
    if (textureId_ != 0) releaseTextureBytes(textureBytes_);
    textureId_ = 0;
    textureBytes_ = 0;
}

void Tile::discard() {
    debugOutput('t', "Tile::discard(id=%d)\n", static_cast<int>(textureId_));
    image_.reset();
    levels_.clear();
}

bool Tile::makeMipmapLevels() {
    levels_.clear();
    if (!image_ || !image_->valid()) return false;
    // The hardware-border tile's copy holds the ring around the content;
    // its levels are those of the content, which is what level 0 holds
    // where the driver drops the border.
    const int inset = (image_->width - width_) / 2;
    levels_ = mipmapLevels(*image_, inset);
    return !levels_.empty();
}

void Tile::adoptMipmapLevels(std::vector<std::unique_ptr<Image>> levels) { levels_ = std::move(levels); }

void Tile::alignLevels(int, int) {}

bool Tile::copyImage(const Image& source) {
    if (!hasPixels(&source)) return false;
    const int w = textureSideFor(source.width);
    const int h = textureSideFor(source.height);
    std::unique_ptr<Image> copy = fittedCopy(source, nullptr, w, h);
    if (!copy) return false;
    image_ = std::move(copy);
    width_ = w;
    height_ = h;
    components_ = image_->components;
    return true;
}

bool Tile::copyImage(std::unique_ptr<Image> source) {
    if (!hasPixels(source.get())) return false;
    const Image& pixels = *source;
    const int w = textureSideFor(pixels.width);
    const int h = textureSideFor(pixels.height);
    std::unique_ptr<Image> copy = fittedCopy(pixels, std::move(source), w, h);
    if (!copy) return false;
    image_ = std::move(copy);
    width_ = w;
    height_ = h;
    components_ = image_->components;
    return true;
}

std::unique_ptr<Image> Tile::fittedCopy(const Image& source, std::unique_ptr<Image> owned, int newWidth,
                                        int newHeight) {
    assert(!owned || owned.get() == &source);
    if (!hasPixels(&source)) return nullptr;
    std::unique_ptr<Image> copy;
    if (source.width != newWidth || source.height != newHeight)
        copy = copyWithResize(source, newWidth, newHeight);
    else if (owned)
        copy = std::move(owned);
    else
        copy.reset(new (std::nothrow) Image(source));
    if (!hasPixels(copy.get())) return nullptr;
    return copy;
}

std::unique_ptr<Image> Tile::copyWithResize(const Image& source, int newWidth, int newHeight) {
    std::unique_ptr<Image> scaled(new (std::nothrow) Image(newWidth, newHeight, source.components, 4));
    if (!hasPixels(&source) || !hasPixels(scaled.get())) return nullptr;
    glPixelStorei(GL_UNPACK_ALIGNMENT, source.alignment);
    const GLint result = gluScaleImage(formatFor(source.components), source.width, source.height,
                                       GL_UNSIGNED_BYTE, source.data.get(), newWidth, newHeight,
                                       GL_UNSIGNED_BYTE, scaled->data.get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // GLU fails only for want of memory here: the sizes and formats are ours.
    if (result != 0) return nullptr;
    debugOutput('t', "Tile::copyWithResize(resizing from %dx%d to %dx%d)\n", source.width, source.height,
                newWidth, newHeight);
    return scaled;
}

GLenum Tile::formatFor(int components) {
    switch (components) {
    case 1:
        return GL_LUMINANCE;
    case 4:
        return GL_RGBA;
    default:
        return GL_RGB;
    }
}
