#pragma once
// The grid of a panorama streamed from its levels. Its cells' pitch is the
// tile size itself in every border mode, a power of two, so that halving it
// level by level keeps each cell of every level on the same part of the
// picture as its tile (a pitch less a ring, as whole-picture tiles of the
// bordered modes have, would drift by pixels a level); the bordered modes'
// ring lies outside that pitch. Pure arithmetic.
#include <cstdint>

#include "stream/tile_pyramid.h"
#include "tiles/grid_geometry.h"

// The grid of width x height pixels (both above 0) at `pitch` (above 0).
GridGeometry streamedGrid(int width, int height, int pitch);

// The bytes of a streamed tile's texture, cut with `ring` pixels (0 or 1)
// around its content at each level: its level's content and ring, with
// every level of its own down to 1 x 1, at 4 bytes a texel.
TileBytes streamedTileBytes(int ring);

// The bytes a tile store takes for every cell of levels 0 to lastLevel of
// the grid, rings included, at 4 bytes a pixel: an upper bound, for the
// choice between memory and a file.
std::uint64_t streamedStoreBytes(const GridGeometry& grid, int ring, int lastLevel);
