/*
 * Sizes a grid's tiles, the last column and row taking their own narrower sizes, and counts the
 * texels of a tile's mipmap chain from a given level down to 1 x 1.
 */
#include "stream/tile_pyramid.h"

#include <algorithm>

int tileWidthOf(const GridGeometry& grid, int column) {
    if (column < 0 || column >= grid.columns) return 0;
    return column == grid.columns - 1 ? grid.lastColumnWidth : grid.pitchX;
}

int tileHeightOf(const GridGeometry& grid, int row) {
    if (row < 0 || row >= grid.rows) return 0;
    return row == grid.rows - 1 ? grid.lastRowHeight : grid.pitchY;
}

int lastLevelOf(int width, int height) {
    const int side = std::max(width, height);
    // The index of the highest bit set: floor(log2(side)).
    return side > 1 ? 31 - __builtin_clz(static_cast<unsigned>(side)) : 0;
}

int sideAtLevel(int side, int level) {
    if (level >= 31) return 1;
    return std::max(side >> std::max(level, 0), 1);
}

std::uint64_t pyramidBytes(int width, int height, int level) {
    if (width < 1 || height < 1) return 0;
    const int last = lastLevelOf(width, height);
    std::uint64_t texels = 0;
    // A 5 x 3 tile from level 0 ends at level 2: 15 + 2 + 1 = 18 texels, 72 bytes.
    for (int k = std::clamp(level, 0, last); k <= last; ++k)
        texels += static_cast<std::uint64_t>(sideAtLevel(width, k)) * static_cast<std::uint64_t>(sideAtLevel(height, k));
    return texels * 4u;
}
