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

// The least pitch a panorama is streamed at, in picture pixels.
constexpr int kStreamedPitch = 512;

// The pitch a panorama of tile size `tileEdge` is streamed at: the tile size,
// but at least kStreamedPitch. Every texture is drawn on its own, and a
// draw with another texture costs the driver far more than its pixels (a
// software renderer copies its whole sampler state each time): a streamed
// picture is large, and at 256 pixels a fullscreen view of a gigapixel at
// its coarse level holds thousands of tiles of a few dozen pixels each. The
// pitch with its ring stays within a tile's 1024 texels.
int streamedPitch(int tileEdge);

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
