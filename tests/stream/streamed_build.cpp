/*
 * Builds a streamed panorama in one pass over the picture's rows: a level pyramid turns rows into
 * cells, cells finer than a tile's deepest level go into the tile store, and cells at that level
 * become tiles placed in the panorama's grid. The coarse level and the store's size are worked out
 * from the grid before any row is read. The grid is begun before the pyramid is made and finished
 * after the last row. Any failing step returns null with the cause in *failure; on success the
 * panorama owns the streamer.
 */
#include "tests/stream/streamed_build.h"

#include "stream/level_pyramid.h"
#include "stream/streamed_grid.h"
#include "viewer/tile_source_factory.h"

TextureStreamer* buildStreamedPanorama(Panorama& panorama, const Image& picture,
                                                       std::uint64_t textureBudget, std::uint64_t storeBudget,
                                                       std::string* failure) {
    // Border mode 0 cuts cells with no ring; any other mode adds a ring of one pixel, which
    // changes the bytes per tile and the pyramid's cells.
    const int ring = panorama.borderMode == 0 ? 0 : 1;
    const GridGeometry grid = streamedGrid(picture.width, picture.height, panorama.tileSize);
    const std::optional<CoarseLevel> coarse = coarseLevel(grid, textureBudget, streamedTileBytes(ring));
    if (!coarse) {
        *failure = "no coarse level fits the budget";
        return nullptr;
    }
    TileStoreSettings settings;
    settings.columns = grid.columns;
    settings.rows = grid.rows;
    // Levels 0 through the coarse level, so a coarse level of 3 makes 4 levels.
    settings.levels = coarse->level + 1;
    settings.estimatedBytes = streamedStoreBytes(grid, ring, coarse->level);
    settings.memoryBudget = storeBudget;
    // TileStore::create writes its own cause into *failure, so nothing is added here.
    std::unique_ptr<TileStore> store = TileStore::create(settings, failure);
    if (!store) return nullptr;
    panorama.alignTileLevels = false;
    if (!panorama.beginGrid(grid)) {
        *failure = "no grid";
        return nullptr;
    }
    LevelPyramid pyramid(picture.width, picture.height, picture.components, grid.pitchX, ring, coarse->level);
    if (!pyramid.valid()) {
        *failure = "no pyramid";
        return nullptr;
    }
    std::unique_ptr<TileSource> maker = makeTileSource(panorama.borderMode);
    if (!maker) {
        *failure = "no tiles for the border mode";
        return nullptr;
    }
    // Rows go in from y = height - 1 down to 0; after each, the pyramid hands over the cells it
    // has completed, possibly none.
    for (int y = picture.height - 1; y >= 0; --y) {
        if (!pyramid.addRow(picture.pixel(0, y))) {
            *failure = "a row was refused";
            return nullptr;
        }
        for (PyramidCell& cell : pyramid.takeCells()) {
            const int deepest = deepestLevelOfCell(grid.imageWidth, grid.imageHeight, grid.pitchX, cell.column,
                                                   cell.row, coarse->level);
            // Finer cells are kept in the store for streaming; the cell at the deepest level
            // becomes the tile's resident texture.
            if (cell.level < deepest) {
                if (!store->put(cell.column, cell.row, cell.level, std::move(cell.pixels), failure)) return nullptr;
                continue;
            }
            std::unique_ptr<Tile> tile = maker->tileFromCell(std::move(cell.pixels));
            if (!tile || !panorama.placeTile(cell.column, cell.row, std::move(tile), cell.level)) {
                *failure = "a coarse tile could not be placed";
                return nullptr;
            }
        }
    }
    if (!panorama.finishGrid(grid, picture.xmp)) {
        *failure = "the grid is incomplete";
        return nullptr;
    }
    auto streamer = std::make_unique<TextureStreamer>(grid, panorama.borderMode, std::move(store), *coarse, textureBudget);
    TextureStreamer* made = streamer.get();
    panorama.setTextureSupply(std::move(streamer));
    return made;
}
