#pragma once
// The whole-picture load, for tests and the benchmark: the picture read in
// one go, then its grid built tile by tile on the calling thread. The
// program itself loads through the pipeline (load/panorama_load.h).
#include "image/read_failure.h"
#include "tiles/tile_source.h"
#include "viewer/panorama.h"

// Reads the picture `name` ("#NAME" for an embedded one) through the tile
// source of the panorama's border mode and builds its grid from it. Needs a
// current GL context. False when there is no source for the border mode or
// the picture cannot be read (the grid is left as it was; `failure`, may be
// null, receives the reader's cause), or as loadWholePictureFrom fails.
bool loadWholePicture(Panorama& panorama, const char* name, ReadFailure* failure = nullptr);

// Builds the panorama's grid from `source`, which holds a picture and is of
// the kind the border mode names: sizes it to the tile size, then cuts,
// makes and places every tile (beginGrid, placeTile, finishGrid). False when
// the source has no picture or no cells (the panorama is left as it was) or
// a cell cannot be had (the panorama is then left without a grid).
bool loadWholePictureFrom(Panorama& panorama, TileSource& source);
