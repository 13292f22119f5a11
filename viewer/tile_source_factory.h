#pragma once
// The tile source that cuts a panorama for each border mode.
#include <memory>

#include "tiles/tile_source.h"

// A new, empty tile source for `borderMode`: 0 a plain TileSource, 1 a
// TileSourceWithBorderSW, 2 a TileSourceWithBorderHW (both with a ring of one
// texel). Null for any other mode: there are no tiles for it.
std::unique_ptr<TileSource> makeTileSource(int borderMode);
