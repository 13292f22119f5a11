/*
 * Sizes texture levels by internal format and keeps one process-wide byte count that textures add
 * to and release from.
 */
#include "tiles/texture_bytes.h"

namespace {

// The one count of the process.
uint64_t held = 0;

}  // namespace

uint64_t textureTexelBytes(GLenum internalFormat) {
    switch (internalFormat) {
        case GL_LUMINANCE:
        case GL_ALPHA:
        case GL_INTENSITY:
        // Plain component counts 1 and 2, which OpenGL also takes as internal formats.
        case 1:
            return 1;
        case GL_LUMINANCE_ALPHA:
        case 2:
            return 2;
        default:
            return 4;
    }
}

uint64_t textureLevelBytes(GLenum internalFormat, int width, int height) {
    if (width < 1 || height < 1) return 0;
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * textureTexelBytes(internalFormat);
}

void addTextureBytes(uint64_t bytes) { held += bytes; }

// Clamped at zero: releasing 10 bytes while 6 are held leaves 0.
void releaseTextureBytes(uint64_t bytes) { held -= bytes < held ? bytes : held; }

uint64_t textureBytesHeld() { return held; }
