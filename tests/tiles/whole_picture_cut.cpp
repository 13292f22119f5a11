/*
 * Reads a picture whole into a tile source, then cuts one cell of it and makes that cell a tile
 * straight away.
 */
#include "tests/tiles/whole_picture_cut.h"

#include <utility>

#include "image/image_loading.h"

bool readIntoSource(TileSource& source, const char* name, ReadFailure* failure) {
    // Drops any earlier picture first, so a failed read leaves the source empty.
    source.releaseImage();
    std::unique_ptr<Image> image = readImage(name, failure);
    if (!image) return false;
    source.setImage(std::move(image));
    return true;
}

std::unique_ptr<Tile> createTileFrom(const TileSource& source, int column, int row) {
    std::unique_ptr<Image> cell = source.cutCell(column, row);
    if (!cell || !cell->valid()) return nullptr;
    return source.tileFromCell(std::move(cell));
}
