#include "viewer/panorama.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "diag/message_output.h"
#include "tiles/texture_caps.h"
#include "viewer/panorama_coverage.h"
#include "viewer/tile_source_factory.h"

Panorama::Panorama(int edge, int mode, int textureFilter) : tileSize(edge), borderMode(mode), filter(textureFilter) {}

Panorama::~Panorama() = default;

bool Panorama::load(const char* name, ReadFailure* failure) {
    std::unique_ptr<TileSource> source = makeTileSource(borderMode);
    if (!source) {
        // The option accepts any number; only three kinds of tiles exist.
        debugOutput('f', "Panorama::load(): no tiles for border mode %d\n", borderMode);
        return false;
    }
    if (!name || !source->load(name, failure)) return false;
    return loadFrom(*source);
}

bool Panorama::loadFrom(TileSource& source) {
    if (!source.image()) return false;
    source.setTileSize(tileSize, tileSize);
    if (!beginGrid(source)) return false;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            std::unique_ptr<Tile> tile = source.createTile(column, row);
            if (!tile) {
                // The geometry already describes the new grid, so the old
                // tiles cannot stay: leave nothing that could be drawn.
                building_.clear();
                return finishGrid(source, source.image()->xmp);
            }
            placeTile(column, row, std::move(tile));
        }
        // The next row's cells read at most one picture row below their own
        // (their border ring); everything under that is done with.
        if (row + 1 < rows) source.releaseRowsBelow(source.tileY(row + 1) - 1);
    }
    return finishGrid(source, source.image()->xmp);
}

bool Panorama::beginGrid(const TileSource& source) {
    if (source.columns() < 1 || source.rows() < 1) return false;
    // The geometry waits for finishGrid: the coverage may come from metadata
    // stored after the pixels.
    columns = source.columns();
    rows = source.rows();
    pitchX_ = source.tileWidth();
    pitchY_ = source.tileHeight();
    building_.clear();
    building_.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    return true;
}

void Panorama::placeTile(int column, int row, std::unique_ptr<Tile> tile) {
    // Both modes take an opaque texel's colour from the texture and the
    // alpha from the current colour, which the viewer's fade uses; the tile
    // records it, and the draw sets it on the unit.
    const GLint envMode = tile->components() == 1 ? GL_REPLACE : GL_DECAL;
    // Every cell's content starts at a multiple of the pitch (cells inside
    // the grid, so the products stay within the picture's sides).
    if (filter == GL_LINEAR) tile->alignLevels(column * pitchX_, row * pitchY_);
    // A zoomed-out view minifies the tiles several times: mipmap levels keep
    // such views from shimmering and make them cheaper to sample (levels the
    // loader made beforehand are used as they are). Without filtering,
    // texels stay exact and unblended.
    tile->download(envMode, filter == GL_LINEAR ? mipmapFilterFor(textureCaps()) : filter, GL_CLAMP);
    tile->discard();
    building_[static_cast<size_t>(columns) * static_cast<size_t>(row) + static_cast<size_t>(column)] =
        std::move(tile);
}

bool Panorama::finishGrid(const TileSource& source, const std::string& xmp) {
    const bool complete = !building_.empty() && std::all_of(building_.begin(), building_.end(),
                                                            [](const std::unique_ptr<Tile>& t) { return t != nullptr; });
    if (!complete) {
        building_.clear();
        tiles.clear();
        columns = 0;
        rows = 0;
        return false;
    }
    coverage = panoramaCoverage(requestedCoverage, xmp);
    setGeometry(source);
    tiles = std::move(building_);
    building_.clear();
    return true;
}

void Panorama::setGeometry(const TileSource& source) {
    columns = source.columns();
    rows = source.rows();
    const float pixelsHigh = static_cast<float>(source.imageHeight());
    width = static_cast<float>(source.imageWidth()) / pixelsHigh;
    height = pixelsHigh / pixelsHigh;
    const float pixel = height / pixelsHigh;
    tileHeight = static_cast<float>(source.tileHeight()) * pixel;
    lastTileHeight = static_cast<float>(source.rowHeight(rows - 1)) * pixel;
}
