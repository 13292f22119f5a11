#include "tiles/tile_source_border.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "diag/message_output.h"
#include "tiles/cell_cut.h"
#include "tiles/tile_border.h"

namespace {

// The tile size less the ring on both sides, kept inside int's range.
int reducedPitch(int stored, int border) {
    return static_cast<int>(std::max(static_cast<long long>(stored) - 2LL * border, static_cast<long long>(INT_MIN)));
}

}  // namespace

std::unique_ptr<Tile> TileSourceWithBorder::createTile(int column, int row) {
    int x = 0, y = 0, w = 0, h = 0;
    if (!beginCut(column, row, border_, x, y, w, h)) return nullptr;
    std::unique_ptr<Image> cell = cutCell(*image_, x, y, w, h, border_);
    // beginCut has checked the rectangle, so only memory can be missing.
    if (!cell) errorOutput("not enough Memory!\n");
    return makeTile(std::move(cell));
}

void TileSourceWithBorder::fillBorder(Image& bordered, int x, int y, int w, int h) const {
    if (image_) writeRing(*image_, bordered, x, y, w, h);
}

int TileSourceWithBorderSW::tileWidth() const { return reducedPitch(storedTileWidth_, border_); }

int TileSourceWithBorderSW::tileHeight() const { return reducedPitch(storedTileHeight_, border_); }

std::unique_ptr<Tile> TileSourceWithBorderSW::makeTile(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderSW>();
    tile->create(std::move(cell), border_);
    return tile;
}

std::unique_ptr<Tile> TileSourceWithBorderHW::makeTile(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderHW>();
    tile->create(std::move(cell), border_);
    return tile;
}
