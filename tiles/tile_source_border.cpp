/*
 * Turns cut cells into bordered tiles, with the SW source reporting a tile size reduced by the
 * ring on both sides.
 */
#include "tiles/tile_source_border.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "tiles/cell_cut.h"
#include "tiles/tile_border.h"

namespace {

// The tile size less the ring on both sides, kept inside int's range.
int reducedPitch(int stored, int border) {
    // Subtracts in long long so a large border cannot overflow int, then clamps at INT_MIN; stored
    // 256 with border 1 gives 254.
    return static_cast<int>(std::max(static_cast<long long>(stored) - 2LL * border, static_cast<long long>(INT_MIN)));
}

}  // namespace

void TileSourceWithBorder::fillBorder(Image& bordered, int x, int y, int w, int h) const {
    // Without an image the ring of `bordered` is left unwritten.
    if (image_) writeRing(*image_, bordered, x, y, w, h);
}

int TileSourceWithBorderSW::tileWidth() const { return reducedPitch(storedTileWidth_, border_); }

int TileSourceWithBorderSW::tileHeight() const { return reducedPitch(storedTileHeight_, border_); }

std::unique_ptr<Tile> TileSourceWithBorderSW::tileFromCell(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderSW>();
    // A failed create yields null rather than a half-built tile.
    if (!tile->create(std::move(cell), border_)) return nullptr;
    return tile;
}

std::unique_ptr<Tile> TileSourceWithBorderHW::tileFromCell(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderHW>();
    if (!tile->create(std::move(cell), border_)) return nullptr;
    return tile;
}
