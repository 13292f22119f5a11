#pragma once
// Small helpers shared by the tile tests: pictures whose pixels name their
// own coordinates, the level-0 parameters GL reports for the bound texture,
// and the trace lines a test provoked.
#include <GL/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "image/image.h"
#include "tests/support/captured_messages.h"
#include "tiles/texture_caps.h"

// For a test's duration the tiles take the path of a driver with or without
// textures of any side (the rest as this machine's); needs a current context.
class ScopedTextureCaps {
public:
    explicit ScopedTextureCaps(bool nonPowerOfTwo) : saved_(textureCaps()) {
        TextureCaps caps = queryTextureCaps();
        caps.nonPowerOfTwo = nonPowerOfTwo;
        setTextureCaps(caps);
    }
    explicit ScopedTextureCaps(const TextureCaps& caps) : saved_(textureCaps()) { setTextureCaps(caps); }
    ScopedTextureCaps(const ScopedTextureCaps&) = delete;
    ScopedTextureCaps& operator=(const ScopedTextureCaps&) = delete;
    ~ScopedTextureCaps() { setTextureCaps(saved_); }

private:
    TextureCaps saved_;
};

// The value pixel (x, y) of a coordinate picture holds in component c: x and
// y (low bytes) in the first two, a fixed tag after them. A 1-component
// picture holds x + 16 y.
inline unsigned char coordinateValue(int x, int y, int c, int components) {
    if (components == 1) return static_cast<unsigned char>(x + 16 * y);
    if (c == 0) return static_cast<unsigned char>(x);
    if (c == 1) return static_cast<unsigned char>(y);
    return static_cast<unsigned char>(0xA0 + c);
}

inline std::unique_ptr<Image> coordinateImage(int width, int height, int components, int alignment = 1) {
    auto image = std::make_unique<Image>(width, height, components, alignment);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) image->pixel(x, y)[c] = coordinateValue(x, y, c, components);
    return image;
}

// A picture of one colour; `rgba` gives as many components as the picture has.
inline std::unique_ptr<Image> solidImage(int width, int height, int components, const unsigned char* rgba) {
    auto image = std::make_unique<Image>(width, height, components, 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) image->pixel(x, y)[c] = rgba[c];
    return image;
}

struct TextureLevel {
    GLint width, height, border, internalFormat;
};

// What GL reports for level 0 of the texture bound to GL_TEXTURE_2D.
inline TextureLevel boundTextureLevel() {
    TextureLevel level{-1, -1, -1, -1};
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &level.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &level.height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_BORDER, &level.border);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &level.internalFormat);
    return level;
}

inline std::vector<std::string> capturedLines(const CapturedMessages& captured) {
    std::vector<std::string> lines;
    for (const auto& m : captured.messages()) lines.push_back(m.text);
    return lines;
}
