#include "tiles/tile_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <utility>

#include "diag/message_output.h"
#include "image/image_loading.h"
#include "tiles/cell_cut.h"

namespace {

// The first pixel of grid step `index` at `pitch`, clamped to the image's
// `extent`; computed wide so that no count can overflow.
int gridStart(int index, int pitch, int extent) {
    return static_cast<int>(std::min(static_cast<long long>(index) * pitch, static_cast<long long>(extent)));
}

int gridCount(int extent, int pitch) { return pitch > 0 ? (extent - 1) / pitch + 1 : 0; }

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

void TileSource::setTileCount(int columns, int rows) {
    columns_ = columns;
    rows_ = rows;
    storedTileWidth_ = columns > 0 ? static_cast<int>((static_cast<long long>(imageWidth_) + 1) / columns) : 0;
    storedTileHeight_ = rows > 0 ? static_cast<int>((static_cast<long long>(imageHeight_) + 1) / rows) : 0;
}

std::unique_ptr<Tile> TileSource::createTile(int column, int row) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!beginCut(column, row, 0, x, y, w, h)) return nullptr;
    std::unique_ptr<Image> cell = cutCell(*image_, x, y, w, h, 0);
    // beginCut has checked the rectangle, so only memory can be missing.
    if (!cell) errorOutput("not enough Memory!\n");
    auto tile = std::make_unique<Tile>();
    tile->create(std::move(cell));
    return tile;
}

bool TileSource::load(const char* name, ReadFailure* failure) {
    releaseImage();
    std::unique_ptr<Image> image = readImage(name, failure);
    if (!image) return false;
    setImage(std::move(image));
    return true;
}

void TileSource::setImage(std::unique_ptr<Image> image) {
    releaseImage();
    if (!image) return;
    image_ = std::move(image);
    imageWidth_ = image_->width;
    imageHeight_ = image_->height;
    components_ = image_->components;
}

void TileSource::releaseImage() { image_.reset(); }

void TileSource::releaseRowsBelow(int y) {
    if (!image_ || !image_->valid() || y <= 0) return;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const size_t rows = static_cast<size_t>(std::min(y, image_->height));
    const auto begin = reinterpret_cast<uintptr_t>(image_->data.get());
    const uintptr_t end = begin + rows * static_cast<size_t>(image_->stride);
    // Only whole pages inside the buffer: the allocator's bookkeeping and
    // the rows still to be read lie outside them.
    const uintptr_t first = (begin + static_cast<uintptr_t>(page) - 1) / static_cast<uintptr_t>(page) *
                            static_cast<uintptr_t>(page);
    const uintptr_t last = end / static_cast<uintptr_t>(page) * static_cast<uintptr_t>(page);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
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
