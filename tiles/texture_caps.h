#pragma once
// What the OpenGL driver can do with tile textures, found out once: whether
// a tile can keep its own size, and whether edges can be clamped to the edge
// texels.
struct TextureCaps {
    // Textures of any side (OpenGL 2.0 or GL_ARB_texture_non_power_of_two):
    // partial tiles are uploaded as they are instead of being resampled.
    bool nonPowerOfTwo = false;
    // GL_CLAMP_TO_EDGE (OpenGL 1.2 or a *_texture_edge_clamp extension).
    bool edgeClamp = false;
};

// The capabilities of the driver behind the current context, asked of GL on
// the first call with a current context and kept for the process; without
// a context, and before that call, none.
const TextureCaps& textureCaps();

// Makes textureCaps return `caps` from now on: lets tests take the path of a
// driver this machine is not.
void setTextureCaps(const TextureCaps& caps);

// Asks the current context afresh; needs a current context.
TextureCaps queryTextureCaps();
