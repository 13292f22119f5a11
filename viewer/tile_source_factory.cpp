/*
 * Turns a border mode number into a new tile source of the matching kind, or null for any unknown
 * mode.
 */
#include "viewer/tile_source_factory.h"

#include "tiles/tile_source_border.h"

std::unique_ptr<TileSource> makeTileSource(int borderMode) {
    switch (borderMode) {
    case 0:
        return std::make_unique<TileSource>();
    case 1:
        return std::make_unique<TileSourceWithBorderSW>();
    case 2:
        return std::make_unique<TileSourceWithBorderHW>();
    default:
        return nullptr;
    }
}
