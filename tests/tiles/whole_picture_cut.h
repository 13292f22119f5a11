#pragma once
// The whole-picture way of cutting, for tests and the benchmark: the picture
// read in one go into a tile source, then each cell made a tile at once. The
// program itself loads through the pipeline (load/panorama_load.h).
#include <memory>

#include "image/read_failure.h"
#include "tiles/tile.h"
#include "tiles/tile_source.h"

// Reads the picture called `name` (see readImage) into `source`, which owns
// it; false leaves no picture, the cause in `failure` (may be null).
bool readIntoSource(TileSource& source, const char* name, ReadFailure* failure = nullptr);

// The tile of cell (column, row) of `source`, cut and made at once; null
// when there is no picture or no such cell, or memory runs out. Needs a
// current GL context.
std::unique_ptr<Tile> createTileFrom(const TileSource& source, int column, int row);
