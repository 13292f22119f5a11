#include "viewer/panorama.h"

#include <GL/gl.h>
#include <malloc.h>

#include <algorithm>
#include <new>
#include <utility>

#include "tiles/texture_caps.h"
#include "tiles/tile_page.h"
#include "viewer/panorama_coverage.h"
#include "viewer/tile_source_factory.h"
#include "diag/message_output.h"

Panorama::Panorama(int edge, int mode, int textureFilter) : tileSize(edge), borderMode(mode), filter(textureFilter) {}

Panorama::~Panorama() {
    // The supplied textures go before the tiles they were shown over.
    setTextureSupply(nullptr);
}

void Panorama::setTextureSupply(std::unique_ptr<TextureSupply> supply) {
    if (supply_) supply_->release(*this);
    shown_.clear();
    supply_ = std::move(supply);
}

std::unique_ptr<TextureSupply> Panorama::takeTextureSupply() {
    if (supply_) supply_->release(*this);
    shown_.clear();
    return std::move(supply_);
}

bool Panorama::beginGrid(const GridGeometry& grid) {
    if (grid.columns < 1 || grid.rows < 1) return false;
    open_ = false;
    // The geometry waits for finishGrid: the coverage may come from metadata
    // stored after the pixels.
    columns = grid.columns;
    rows = grid.rows;
    pitchX_ = grid.pitchX;
    pitchY_ = grid.pitchY;
    pictureWidth_ = grid.imageWidth;
    pictureHeight_ = grid.imageHeight;
    // The bordered modes cut every cell with a ring of one pixel.
    ring_ = borderMode == 0 ? 0 : 1;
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

bool Panorama::placeTile(int column, int row, std::unique_ptr<Tile> tile, int level) {
    // Both modes take an opaque texel's colour from the texture and the
    // alpha from the current colour, which the viewer's fade uses; the tile
    // records it, and the draw sets it on the unit.
    const GLint envMode = tile->components() == 1 ? GL_REPLACE : GL_DECAL;
    envMode_ = envMode;
    if (cellsPerPage > 1) {
        // A cell that cannot join its page leaves the page without a
        // texture: finishGrid then finds the grid incomplete.
        if (tile->image() && placeCellInPage(column, row, *tile->image(), envMode)) return true;
        debugOutput('t', "Panorama::placeTile(%d,%d): no room in its page\n", column, row);
        return false;
    }
    // Every cell's content starts at a multiple of the pitch (cells inside
    // the grid, so the products stay within the picture's sides), which
    // halves with each level.
    const int shift = level > 0 && level < 31 ? level : 0;
    const int pitchX = pitchX_ >> shift > 0 ? pitchX_ >> shift : 1;
    const int pitchY = pitchY_ >> shift > 0 ? pitchY_ >> shift : 1;
    uploadPage(static_cast<size_t>(pageColumns) * static_cast<size_t>(row) + static_cast<size_t>(column),
               std::move(tile), envMode, column * pitchX, row * pitchY);
    return true;
}

void Panorama::uploadPage(size_t index, std::unique_ptr<Tile> tile, GLint envMode, int x, int y) {
    if (filter == GL_LINEAR && alignTileLevels) tile->alignLevels(x, y);
    // A zoomed-out view minifies the tiles several times: mipmap levels keep
    // such views from shimmering and make them cheaper to sample (levels the
    // loader made beforehand are used as they are). Without filtering,
    // texels stay exact and unblended.
    tile->download(envMode, filter == GL_LINEAR ? mipmapFilterFor(textureCaps()) : filter, GL_CLAMP);
    tile->discard();
    if (!open_) {
        building_[index] = std::move(tile);
        return;
    }
    // Drawn from the next frame on: it takes the bias its place asks for
    // now, which the first draw gave only the tiles already there.
    const float bias = filter == GL_LINEAR ? levelBias(index) : 0.0f;
    if (bias != 0.0f) {
        glBindTexture(GL_TEXTURE_2D, tile->textureId());
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, bias);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (index < tiles.size()) tiles[index] = std::move(tile);
}

bool Panorama::openGrid(const GridGeometry& grid, const std::string& xmp) {
    if (open_) return true;
    if (building_.empty() || cellsPerPage != 1) return false;
    shape = panoramaShape(requestedProjection, requestedCoverage, xmp, grid.imageWidth, grid.imageHeight);
    coverage = panoramaCoverage(requestedCoverage, xmp);
    setGeometry(grid);
    tiles = std::move(building_);
    building_.clear();
    open_ = true;
    return true;
}

void Panorama::adoptGrid(Panorama& from) {
    std::unique_ptr<TextureSupply> supply = from.takeTextureSupply();
    tiles = std::move(from.tiles);
    from.tiles.clear();
    columns = from.columns;
    rows = from.rows;
    cellsPerPage = from.cellsPerPage;
    pageColumns = from.pageColumns;
    pageRows = from.pageRows;
    tileSize = from.tileSize;
    pixelWidth = from.pixelWidth;
    pixelHeight = from.pixelHeight;
    width = from.width;
    height = from.height;
    tileHeight = from.tileHeight;
    lastTileHeight = from.lastTileHeight;
    pageHeight = from.pageHeight;
    lastPageHeight = from.lastPageHeight;
    borderMode = from.borderMode;
    filter = from.filter;
    requestedCoverage = from.requestedCoverage;
    coverage = from.coverage;
    textureBudget = from.textureBudget;
    storeBudget = from.storeBudget;
    alignTileLevels = from.alignTileLevels;
    requestedProjection = from.requestedProjection;
    shape = from.shape;
    building_ = std::move(from.building_);
    from.building_.clear();
    open_ = from.open_;
    envMode_ = from.envMode_;
    pitchX_ = from.pitchX_;
    pitchY_ = from.pitchY_;
    pictureWidth_ = from.pictureWidth_;
    pictureHeight_ = from.pictureHeight_;
    ring_ = from.ring_;
    pagePixels_ = std::move(from.pagePixels_);
    cellsMissing_ = std::move(from.cellsMissing_);
    pageTiles_ = std::move(from.pageTiles_);
    setTextureSupply(std::move(supply));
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
    // The cell must be the one cut for its place, ring included.
    const int contentWidth = std::min(pitchX_, pictureWidth_ - column * pitchX_);
    const int contentHeight = std::min(pitchY_, pictureHeight_ - row * pitchY_);
    if (cell.width != contentWidth + 2 * ring_ || cell.height != contentHeight + 2 * ring_) return false;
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

bool Panorama::finishGrid(const GridGeometry& grid, const std::string& xmp) {
    // An open grid's tiles are in place already.
    const std::vector<std::unique_ptr<Tile>>& placed = open_ ? tiles : building_;
    const bool complete = !placed.empty() && std::all_of(placed.begin(), placed.end(),
                                                         [](const std::unique_ptr<Tile>& t) { return t != nullptr; });
    open_ = false;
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
    shape = panoramaShape(requestedProjection, requestedCoverage, xmp, grid.imageWidth, grid.imageHeight);
    coverage = panoramaCoverage(requestedCoverage, xmp);
    setGeometry(grid);
    if (!building_.empty()) tiles = std::move(building_);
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

void Panorama::showTile(size_t index, Tile* tile) {
    if (index >= tiles.size()) return;
    if (shown_.size() != tiles.size()) shown_.assign(tiles.size(), nullptr);
    shown_[index] = tile;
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
    // A panorama given its geometry alone has no pages but its cells.
    if (cellsPerPage < 1) cellsPerPage = 1;
    pageColumns = (columns - 1) / cellsPerPage + 1;
    pageRows = (rows - 1) / cellsPerPage + 1;
    const int lastPageRows = rows - (pageRows - 1) * cellsPerPage;
    pageHeight = tileHeight * static_cast<float>(cellsPerPage);
    lastPageHeight = tileHeight * static_cast<float>(lastPageRows - 1) + lastTileHeight;
}
