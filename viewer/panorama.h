#pragma once
// A panorama picture as a grid of texture tiles, and its vertical geometry.
// Lengths are in wall units: the wall is 1 high and W/H long.
#include <memory>
#include <vector>

#include "tiles/tile.h"
#include "tiles/tile_source.h"

class Panorama {
public:
    // tileSize: power-of-two tile edge; borderMode: 0 plain, 1 software
    // border, 2 OpenGL border; filter: GL_NEAREST or GL_LINEAR.
    Panorama(int tileSize, int borderMode, int filter);
    Panorama(const Panorama&) = delete;
    Panorama& operator=(const Panorama&) = delete;
    virtual ~Panorama();  // deletes the tiles and their textures

    // Reads the picture `name` ("#NAME" for an embedded one) and uploads it as
    // tiles. Needs a current GL context. False: nothing was built.
    virtual bool load(const char* name);
    virtual void drawAll() = 0;
    virtual void drawGrid() = 0;
    virtual void drawBands() {}
    // Grid size and vertical geometry from a sized tile source.
    virtual void setGeometry(const TileSource& source);

    // The tile of (column, row); no bounds check.
    Tile* tileAt(int column, int row) const { return tiles[static_cast<size_t>(columns * row + column)].get(); }

    std::vector<std::unique_ptr<Tile>> tiles;  // columns x rows, row-major
    int columns = 0;
    int rows = 0;
    int tileSize = 0;
    float width = 0.0f;           // W / H
    float height = 0.0f;          // 1
    float tileHeight = 0.0f;      // wall height of a full tile row
    float lastTileHeight = 0.0f;  // wall height of the top row
    int borderMode = 0;
    int filter = 0;
};
