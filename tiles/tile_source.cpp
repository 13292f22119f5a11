#include "tiles/tile_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <utility>

#include "diag/message_output.h"
#include "tiles/cell_cut.h"
#include "tiles/mipmap_levels.h"

namespace {

// The first pixel of grid step `index` at `pitch`, clamped to the image's
// `extent`; computed wide so that no count can overflow.
int gridStart(int index, int pitch, int extent) {
    return static_cast<int>(std::min(static_cast<long long>(index) * pitch, static_cast<long long>(extent)));
}

int gridCount(int extent, int pitch) { return pitch > 0 ? (extent - 1) / pitch + 1 : 0; }

// Gives the memory of rows first to end - 1 of `image` back to the system.
void releaseRows(const Image& image, int first, int end) {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || end <= first) return;
    const auto base = reinterpret_cast<uintptr_t>(image.data.get());
    const uintptr_t begin = base + static_cast<size_t>(first) * static_cast<size_t>(image.stride);
    const uintptr_t stop = base + static_cast<size_t>(end) * static_cast<size_t>(image.stride);
    // Only whole pages inside the rows: the allocator's bookkeeping and the
    // rows still to be read (or, while decoding goes on, written) lie
    // outside them.
    const auto pageBytes = static_cast<uintptr_t>(page);
    const uintptr_t firstPage = (begin + pageBytes - 1) / pageBytes * pageBytes;
    const uintptr_t lastPage = stop / pageBytes * pageBytes;
    if (lastPage > firstPage) madvise(reinterpret_cast<void*>(firstPage), lastPage - firstPage, MADV_DONTNEED);
}

}  // namespace

TileSource::~TileSource() { releaseImage(); }

int TileSource::tileX(int column) const { return gridStart(column, tileWidth(), imageWidth_); }

int TileSource::tileY(int row) const { return gridStart(row, tileHeight(), imageHeight_); }

int TileSource::columnWidth(int column) const { return std::min(tileWidth(), imageWidth_ - tileX(column)); }

int TileSource::tileWidth() const { return storedTileWidth_; }

int TileSource::rowHeight(int row) const { return std::min(tileHeight(), imageHeight_ - tileY(row)); }

int TileSource::tileHeight() const { return storedTileHeight_; }

void TileSource::setTileSize(int width, int height) {
    storedTileWidth_ = width;
    storedTileHeight_ = height;
    columns_ = gridCount(imageWidth_, tileWidth());
    rows_ = gridCount(imageHeight_, tileHeight());
}

GridGeometry TileSource::geometry() const {
    GridGeometry grid;
    grid.imageWidth = imageWidth_;
    grid.imageHeight = imageHeight_;
    grid.columns = columns_;
    grid.rows = rows_;
    grid.pitchX = tileWidth();
    grid.pitchY = tileHeight();
    if (columns_ > 0) grid.lastColumnWidth = columnWidth(columns_ - 1);
    if (rows_ > 0) grid.lastRowHeight = rowHeight(rows_ - 1);
    return grid;
}

void TileSource::setTileCount(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    storedTileWidth_ = columns > 0 ? static_cast<int>((static_cast<long long>(imageWidth_) + 1) / columns) : 0;
    storedTileHeight_ = rows > 0 ? static_cast<int>((static_cast<long long>(imageHeight_) + 1) / rows) : 0;
}

std::unique_ptr<Image> TileSource::cutCell(int column, int row) const {
    const int border = ring();
    int x = 0, y = 0, w = 0, h = 0;
    if (!beginCut(column, row, border, x, y, w, h)) return nullptr;
    std::unique_ptr<Image> cell = ::cutCell(*image_, x, y, w, h, border);
    // beginCut has checked the rectangle, so only memory can be missing.
    if (!cell) return std::make_unique<Image>(0, 0, cellComponentsFor(components_), 4);
    return cell;
}

std::unique_ptr<Tile> TileSource::tileFromCell(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<Tile>();
    if (!tile->create(std::move(cell))) return nullptr;
    return tile;
}

std::vector<std::unique_ptr<Image>> TileSource::cellMipmapLevels(const Image& cell, const TextureCaps& caps) const {
    const int inset = levelInset();
    const int w = cell.width - 2 * inset;
    const int h = cell.height - 2 * inset;
    // The tile takes the cell as its copy only when it needs no scaling.
    if (w < 1 || h < 1 || textureSideFor(w, caps) != w || textureSideFor(h, caps) != h) return {};
    return mipmapLevels(cell, inset);
}

void TileSource::setImage(std::unique_ptr<Image> image) {
    releaseImage();
    if (!image) return;
    ownedImage_ = std::move(image);
    borrowImage(*ownedImage_);
}

void TileSource::borrowImage(Image& image) {
    if (&image != ownedImage_.get()) releaseImage();
    image_ = &image;
    imageWidth_ = image_->width;
    imageHeight_ = image_->height;
    components_ = image_->components;
}

void TileSource::releaseImage() {
    image_ = nullptr;
    ownedImage_.reset();
}

void TileSource::releaseRowsBelow(int y) {
    if (!image_ || !image_->valid() || y <= 0) return;
    releaseRows(*image_, 0, std::min(y, image_->height));
}

void TileSource::releaseRowsAbove(int y) {
    if (!image_ || !image_->valid() || y >= image_->height) return;
    releaseRows(*image_, std::max(y, 0), image_->height);
}

bool TileSource::beginCut(int column, int row, int ring, int& x, int& y, int& w, int& h) const {
    if (!image_ || !image_->valid()) return false;
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return false;
    x = tileX(column);
    y = tileY(row);
    w = columnWidth(column);
    h = rowHeight(row);
    // A grid from setTileSize always passes; counts set by hand, or a pitch
    // too small for the ring, can name cells that lie partly or wholly
    // outside the image, which must not be read.
    if (x < 0 || y < 0 || w <= 0 || h <= 0) return false;
    if (x > image_->width - w || y > image_->height - h) return false;
    if (w > INT_MAX - 2 * ring || h > INT_MAX - 2 * ring) return false;
    debugOutput('f', "Tile(%d,%d): reading from x=%4d, y=%4d      size=%4d x %4d\n", column, row, x, y, w, h);
    return true;
}
