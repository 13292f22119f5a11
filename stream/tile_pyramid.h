#pragma once
// The sizes of a grid's tiles and of their mipmap pyramids, as plain
// arithmetic: a level-k texel covers 2^k x 2^k picture pixels, each level
// halves the sides of the one above (rounded down, at least 1) down to 1 x 1.
#include <cstdint>
#include <functional>

#include "tiles/grid_geometry.h"

// The bytes a tile of width x height picture pixels takes as a texture from
// `level` down to 1 x 1, at 4 bytes a texel (drivers keep RGB as RGBA); a
// level beyond the last counts as the last.
using TileBytes = std::function<std::uint64_t(int width, int height, int level)>;

// The width in pixels of the grid's column `column` (the last one may be
// narrower); 0 outside the grid.
int tileWidthOf(const GridGeometry& grid, int column);
// The height in pixels of the grid's row `row` (row 0 at the picture's
// bottom, the top one may be lower); 0 outside the grid.
int tileHeightOf(const GridGeometry& grid, int row);

// The last mipmap level of a width x height tile: the one that is 1 x 1,
// floor(log2(max(width, height))); 0 for sides below 2.
int lastLevelOf(int width, int height);

// The side `side` has at `level` (halved, rounded down, at least 1).
int sideAtLevel(int side, int level);

// The TileBytes of 4-byte texels: the texels of `level` (held to the last)
// and of every coarser level, times 4; 0 for an empty tile.
std::uint64_t pyramidBytes(int width, int height, int level);
