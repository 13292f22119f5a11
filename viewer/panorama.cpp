#include "viewer/panorama.h"

#include <GL/gl.h>

#include <algorithm>
#include <utility>

#include "tiles/texture_caps.h"
#include "viewer/panorama_coverage.h"

Panorama::Panorama(int edge, int mode, int textureFilter) : tileSize(edge), borderMode(mode), filter(textureFilter) {}

Panorama::~Panorama() = default;

bool Panorama::beginGrid(const GridGeometry& grid) {
    if (grid.columns < 1 || grid.rows < 1) return false;
    // The geometry waits for finishGrid: the coverage may come from metadata
    // stored after the pixels.
    columns = grid.columns;
    rows = grid.rows;
    pitchX_ = grid.pitchX;
    pitchY_ = grid.pitchY;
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

bool Panorama::finishGrid(const GridGeometry& grid, const std::string& xmp) {
    const bool complete = !building_.empty() && std::all_of(building_.begin(), building_.end(),
                                                            [](const std::unique_ptr<Tile>& t) { return t != nullptr; });
    if (!complete) {
        building_.clear();
        tiles.clear();
        columns = 0;
        rows = 0;
        return false;
    }
    shape = panoramaShape(requestedProjection, requestedCoverage, xmp, grid.imageWidth, grid.imageHeight);
    coverage = panoramaCoverage(requestedCoverage, xmp);
    setGeometry(grid);
    tiles = std::move(building_);
    building_.clear();
    return true;
}

void Panorama::setGeometry(const GridGeometry& grid) {
    columns = grid.columns;
    rows = grid.rows;
    pixelWidth = grid.imageWidth;
    pixelHeight = grid.imageHeight;
    const float pixelsHigh = static_cast<float>(grid.imageHeight);
    width = static_cast<float>(grid.imageWidth) / pixelsHigh;
    height = pixelsHigh / pixelsHigh;
    const float pixel = height / pixelsHigh;
    tileHeight = static_cast<float>(grid.pitchY) * pixel;
    lastTileHeight = static_cast<float>(grid.lastRowHeight) * pixel;
}
