#pragma once
// The program's own count of the bytes its textures take in the driver's
// memory: every level of every texture it uploads, at the bytes a texel of
// the level's internal format takes there. The one count of the process;
// main thread, like all GL work.
#include <GL/gl.h>

#include <cstdint>

// The bytes a texel of `internalFormat` takes where the driver keeps it: 1
// for GL_LUMINANCE (and GL_ALPHA, GL_INTENSITY), 2 for GL_LUMINANCE_ALPHA, 4
// for GL_RGB and GL_RGBA (three bytes are padded to four, as drivers store
// them); 4 for any other format.
uint64_t textureTexelBytes(GLenum internalFormat);

// The bytes of one level of `width` x `height` texels (border included) of
// `internalFormat`; 0 for a side below 1.
uint64_t textureLevelBytes(GLenum internalFormat, int width, int height);

// Counts `bytes` of textures made.
void addTextureBytes(uint64_t bytes);
// Counts `bytes` of textures deleted (never below 0).
void releaseTextureBytes(uint64_t bytes);
// The bytes of the textures the program holds now.
uint64_t textureBytesHeld();
