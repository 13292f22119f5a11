#include "viewer/panorama.h"

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <new>
#include <utility>

#include "diag/message_output.h"
#include "tiles/texture_caps.h"
#include "tiles/tile_page.h"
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
            if (!tile || !placeTile(column, row, std::move(tile))) {
                // The geometry already describes the new grid, so the old
                // tiles cannot stay: leave nothing that could be drawn.
                building_.clear();
                return finishGrid(source, source.image()->xmp);
            }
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
    pictureWidth_ = source.imageWidth();
    pictureHeight_ = source.imageHeight();
    ring_ = source.ring();
    // A page is laid out at the cells' own sizes, which only a driver that
    // takes textures of any side keeps; elsewhere every cell stays a tile.
    cellsPerPage = textureCaps().nonPowerOfTwo ? cellsPerPageSide(std::min(pitchX_, pitchY_)) : 1;
    pageColumns = (columns - 1) / cellsPerPage + 1;
    pageRows = (rows - 1) / cellsPerPage + 1;
    const size_t pages = static_cast<size_t>(pageColumns) * static_cast<size_t>(pageRows);
    building_.clear();
    building_.resize(pages);
    pagePixels_.clear();
    cellsMissing_.clear();
    pageTiles_.reset();
    if (cellsPerPage > 1) {
        pagePixels_.resize(pages);
        cellsMissing_.resize(pages);
        for (int pageRow = 0; pageRow < pageRows; ++pageRow)
            for (int pageColumn = 0; pageColumn < pageColumns; ++pageColumn)
                cellsMissing_[static_cast<size_t>(pageRow) * static_cast<size_t>(pageColumns) +
                              static_cast<size_t>(pageColumn)] =
                    (std::min(columns, (pageColumn + 1) * cellsPerPage) - pageColumn * cellsPerPage) *
                    (std::min(rows, (pageRow + 1) * cellsPerPage) - pageRow * cellsPerPage);
        pageTiles_ = makeTileSource(borderMode);
    }
    return true;
}

bool Panorama::placeTile(int column, int row, std::unique_ptr<Tile> tile) {
    // Both modes take an opaque texel's colour from the texture and the
    // alpha from the current colour, which the viewer's fade uses; the tile
    // records it, and the draw sets it on the unit.
    const GLint envMode = tile->components() == 1 ? GL_REPLACE : GL_DECAL;
    if (cellsPerPage > 1) {
        // A cell that cannot join its page leaves the page without a
        // texture: finishGrid then finds the grid incomplete.
        if (tile->image() && placeCellInPage(column, row, *tile->image(), envMode)) return true;
        debugOutput('t', "Panorama::placeTile(%d,%d): no room in its page\n", column, row);
        return false;
    }
    // Every cell's content starts at a multiple of the pitch (cells inside
    // the grid, so the products stay within the picture's sides).
    uploadPage(static_cast<size_t>(pageColumns) * static_cast<size_t>(row) + static_cast<size_t>(column),
               std::move(tile), envMode, column * pitchX_, row * pitchY_);
    return true;
}

void Panorama::uploadPage(size_t index, std::unique_ptr<Tile> tile, GLint envMode, int x, int y) {
    if (filter == GL_LINEAR) tile->alignLevels(x, y);
    // A zoomed-out view minifies the tiles several times: mipmap levels keep
    // such views from shimmering and make them cheaper to sample (levels the
    // loader made beforehand are used as they are). Without filtering,
    // texels stay exact and unblended.
    tile->download(envMode, filter == GL_LINEAR ? mipmapFilterFor(textureCaps()) : filter, GL_CLAMP);
    tile->discard();
    building_[index] = std::move(tile);
}

bool Panorama::placeCellInPage(int column, int row, const Image& cell, GLint envMode) {
    const int pageColumn = column / cellsPerPage;
    const int pageRow = row / cellsPerPage;
    const size_t index =
        static_cast<size_t>(pageRow) * static_cast<size_t>(pageColumns) + static_cast<size_t>(pageColumn);
    if (index >= pagePixels_.size() || cellsMissing_[index] <= 0 || !pageTiles_) return false;
    // The block of the page in picture pixels; the grid lies inside the
    // picture, so none of these leave it.
    const int x0 = pageColumn * cellsPerPage * pitchX_;
    const int y0 = pageRow * cellsPerPage * pitchY_;
    const int x1 = std::min(pictureWidth_, (pageColumn + 1) * cellsPerPage * pitchX_);
    const int y1 = std::min(pictureHeight_, (pageRow + 1) * cellsPerPage * pitchY_);
    std::unique_ptr<Image>& pixels = pagePixels_[index];
    if (!pixels) {
        pixels.reset(new (std::nothrow) Image(x1 - x0 + 2 * ring_, y1 - y0 + 2 * ring_, cell.components, 4));
        if (!pixels || !pixels->valid()) {
            pixels.reset();
            return false;
        }
    }
    const int firstColumn = pageColumn * cellsPerPage;
    const int firstRow = pageRow * cellsPerPage;
    PageEdges edges;
    edges.left = column == firstColumn;
    edges.right = column == std::min(columns, firstColumn + cellsPerPage) - 1;
    edges.bottom = row == firstRow;
    edges.top = row == std::min(rows, firstRow + cellsPerPage) - 1;
    if (!copyCellIntoPage(*pixels, cell, column * pitchX_ - x0, row * pitchY_ - y0, ring_, edges)) return false;
    if (--cellsMissing_[index] > 0) return true;
    // The page is complete: made as a tile of the mode from the block, as
    // one cell of that size would be.
    std::unique_ptr<Tile> page = pageTiles_->tileFromCell(std::move(pixels));
    if (!page) return false;
    uploadPage(index, std::move(page), envMode, x0, y0);
    return true;
}

bool Panorama::finishGrid(const TileSource& source, const std::string& xmp) {
    const bool complete = !building_.empty() && std::all_of(building_.begin(), building_.end(),
                                                            [](const std::unique_ptr<Tile>& t) { return t != nullptr; });
    if (!complete) {
        building_.clear();
        pagePixels_.clear();
        cellsMissing_.clear();
        pageTiles_.reset();
        cellsPerPage = 1;
        pageColumns = 0;
        pageRows = 0;
        tiles.clear();
        columns = 0;
        rows = 0;
        return false;
    }
    coverage = panoramaCoverage(requestedCoverage, xmp);
    setGeometry(source);
    tiles = std::move(building_);
    building_.clear();
    pagePixels_.clear();
    cellsMissing_.clear();
    pageTiles_.reset();
    // Small cells came as hundreds of thousands of small blocks, freed as
    // their pages filled; the allocator keeps their pages scattered among
    // its arenas unless asked to give the free ones back.
    if (cellsPerPage > 1) malloc_trim(0);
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
    // A panorama given its geometry alone has no pages but its cells.
    if (cellsPerPage < 1) cellsPerPage = 1;
    pageColumns = (columns - 1) / cellsPerPage + 1;
    pageRows = (rows - 1) / cellsPerPage + 1;
    const int lastPageRows = rows - (pageRows - 1) * cellsPerPage;
    pageHeight = tileHeight * static_cast<float>(cellsPerPage);
    lastPageHeight = tileHeight * static_cast<float>(lastPageRows - 1) + lastTileHeight;
}
