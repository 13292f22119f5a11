/*
 * Works out the grid a streamed panorama is cut into, the texture bytes of one streamed tile and
 * an upper bound on the tile store's bytes, all from picture size, pitch, ring and level count.
 */
#include "stream/streamed_grid.h"

#include "stream/level_pyramid.h"

int streamedPitch(int tileEdge) { return tileEdge > kStreamedPitch ? tileEdge : kStreamedPitch; }

GridGeometry streamedGrid(int width, int height, int pitch) {
    GridGeometry grid;
    if (width < 1 || height < 1 || pitch < 1) return grid;
    grid.imageWidth = width;
    grid.imageHeight = height;
    grid.pitchX = pitch;
    grid.pitchY = pitch;
    // Columns round up: width 1500 at pitch 512 gives 3 columns, the last 476 pixels wide.
    grid.columns = static_cast<int>((static_cast<int64_t>(width) + pitch - 1) / pitch);
    grid.rows = static_cast<int>((static_cast<int64_t>(height) + pitch - 1) / pitch);
    grid.lastColumnWidth = width - (grid.columns - 1) * pitch;
    grid.lastRowHeight = height - (grid.rows - 1) * pitch;
    return grid;
}

TileBytes streamedTileBytes(int ring) {
    return [ring](int width, int height, int level) -> std::uint64_t {
        if (width < 1 || height < 1) return 0;
        const int last = lastLevelOf(width, height);
        // Levels past the tile's own deepest (as lastLevelOf gives it) cost what that deepest
        // level costs.
        const int at = level < last ? level : last;
        return pyramidBytes(sideAtLevel(width, at) + 2 * ring, sideAtLevel(height, at) + 2 * ring, 0);
    };
}

std::uint64_t streamedStoreBytes(const GridGeometry& grid, int ring, int lastLevel) {
    std::uint64_t bytes = 0;
    for (int level = 0; level <= lastLevel; ++level) {
        const LevelSize size = levelSize(grid.imageWidth, grid.imageHeight, grid.pitchX, level);
        // Every cell is counted at its full pitch with its ring, even the narrower last column and
        // row, which makes the sum an upper bound.
        const std::uint64_t side = static_cast<std::uint64_t>(size.pitch) + 2u * static_cast<std::uint64_t>(ring);
        bytes += static_cast<std::uint64_t>(size.columns) * static_cast<std::uint64_t>(size.rows) * side * side * 4u;
    }
    return bytes;
}
