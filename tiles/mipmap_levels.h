#pragma once
// Mipmap levels made on the CPU with a 2 x 2 box filter. Pure CPU work: no
// GL, no messages, callable from any thread.
#include <memory>
#include <vector>

#include "image/image.h"

// The levels below level 0 for the inside of `image` that leaves `inset`
// pixels on every side (0: the whole image): level 1 first, each with half
// the sides of the one above (rounded down, at least 1) down to 1 x 1, as
// OpenGL sizes them; each texel the mean of the 2 x 2 (or, along a side of
// 1, 2 x 1) texels above it, rounded; alignment 4, the image's components.
// An odd side's last row or column is not read by the next level. Empty
// when the inside is 1 x 1 or empty, or when memory runs out.
std::vector<std::unique_ptr<Image>> mipmapLevels(const Image& image, int inset);

// One row of the level below: `count` texels of `components` bytes, each the
// mean (rounded) of the texel pairs `dx` bytes apart (0 along a side of one
// texel) at the same places of rows r0 and r1. The filter of every level the
// program makes, here so that a picture's levels built row by row come out
// the same as mipmapLevels'.
void boxAverageRow(int components, const unsigned char* r0, const unsigned char* r1, int dx, unsigned char* out,
                   int count);
