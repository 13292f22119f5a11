/*
 * Builds a panorama's tile grid on the calling thread from a picture read in one go.
 * loadWholePicture makes the tile source for the panorama's border mode and reads the named
 * picture into it, then hands over to loadWholePictureFrom. That sizes the source's tiles, opens
 * the grid from the source's geometry, places one tile per cell row by row, and closes the grid
 * with the picture's XMP.
 */
#include "tests/viewer/whole_picture_load.h"

#include <memory>
#include <utility>

#include "tests/tiles/whole_picture_cut.h"
#include "viewer/tile_source_factory.h"

bool loadWholePicture(Panorama& panorama, const char* name, ReadFailure* failure) {
    std::unique_ptr<TileSource> source = makeTileSource(panorama.borderMode);
    if (!source || !name || !readIntoSource(*source, name, failure)) return false;
    return loadWholePictureFrom(panorama, *source);
}

bool loadWholePictureFrom(Panorama& panorama, TileSource& source) {
    if (!source.image()) return false;
    source.setTileSize(panorama.tileSize, panorama.tileSize);
    if (!panorama.beginGrid(source.geometry())) return false;
    for (int row = 0; row < panorama.rows; ++row) {
        for (int column = 0; column < panorama.columns; ++column) {
            std::unique_ptr<Tile> tile = createTileFrom(source, column, row);
            // finishGrid leaves no grid at all when a cell has no tile.
            if (!tile) return panorama.finishGrid(source.geometry(), source.image()->xmp);
            panorama.placeTile(column, row, std::move(tile));
        }
    }
    return panorama.finishGrid(source.geometry(), source.image()->xmp);
}
