#pragma once
// The picture embedded in the executable under a resource name, made into a
// ready tile (the loading screen and the about picture).
#include <memory>

#include "tiles/tile.h"

// A new tile, owned by the caller, holding the embedded picture `name` (a
// plain resource name such as "Loading.tga", no '#'), its CPU copy kept and
// no texture yet. Needs a current GL context. A name with neither ".jpg" nor
// ".tga", a resource that is missing or cannot be read, or a tile whose
// memory cannot be had ends the program with an error box: the caller has
// no way on without its picture.
std::unique_ptr<Tile> loadTileFromResource(const char* name);
