#pragma once
// What the OpenGL driver can do with tile textures, found out once: whether
// a tile can keep its own size, whether edges can be clamped to the edge
// texels, and whether filtering costs the CPU.
#include <GL/gl.h>

struct TextureCaps {
    // Textures of any side (OpenGL 2.0 or GL_ARB_texture_non_power_of_two):
    // partial tiles are uploaded as they are instead of being resampled.
    bool nonPowerOfTwo = false;
    // GL_CLAMP_TO_EDGE (OpenGL 1.2 or a *_texture_edge_clamp extension).
    bool edgeClamp = false;
    // The pixels are shaded on the CPU (Mesa's llvmpipe, softpipe or the old
    // software rasterizer), where every texture lookup costs frame rate.
    bool softwareRenderer = false;
};

// The capabilities the strings of glGetString tell of (any may be null).
TextureCaps textureCapsFrom(const char* version, const char* renderer, const char* extensions);

// The minifying filter of filtered tiles, which have mipmap levels: blending
// two levels (GL_LINEAR_MIPMAP_LINEAR) where the hardware does it at no
// cost; one level (GL_LINEAR_MIPMAP_NEAREST) on a software renderer, where
// the second level's lookup slows a zoomed-out view by a quarter, and the
// box-filtered level alone already keeps it free of moiré.
GLint mipmapFilterFor(const TextureCaps& caps);

// The capabilities of the driver behind the current context, asked of GL on
// the first call with a current context and kept for the process; without
// a context, and before that call, none.
const TextureCaps& textureCaps();

// Makes textureCaps return `caps` from now on: lets tests take the path of a
// driver this machine is not.
void setTextureCaps(const TextureCaps& caps);

// Asks the current context afresh; needs a current context.
TextureCaps queryTextureCaps();
