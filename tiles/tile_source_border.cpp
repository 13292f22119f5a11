#include "tiles/tile_source_border.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <utility>

#include "diag/message_output.h"
#include "tiles/tile_border.h"

namespace {

// Writes the one-pixel ring of `t` from the pixels of `s` around the
// rectangle (x, y, w, h). Where the rectangle touches an edge of `s`, its
// own edge pixels are repeated: the panorama's first and last columns meet on
// the cylinder, but the picture does not wrap.
void fillRing(const Image& s, Image& t, int x, int y, int w, int h) {
    const bool fits = s.valid() && t.valid() && s.components == t.components && x >= 0 && y >= 0 && w > 0 &&
                      h > 0 && x <= s.width - w && y <= s.height - h && t.width - 2 == w && t.height - 2 == h;
    assert(fits && "the ring's rectangle lies inside the image and the bordered cell");
    if (!fits) return;

    const int W = s.width;
    const int H = s.height;
    const bool hasLeft = x > 0;
    const bool hasRight = x + w < W;
    const bool hasBelow = y > 0;
    const bool hasAbove = y + h < H;
    const int left = hasLeft ? x - 1 : x;
    const int right = hasRight ? x + w : x + w - 1;
    const int below = hasBelow ? y - 1 : y;
    const int above = hasAbove ? y + h : y + h - 1;

    t.writeColumn(0, 1, h, s.pixel(left, y), s.stride);
    t.writeColumn(w + 1, 1, h, s.pixel(right, y), s.stride);
    t.writeRow(1, 0, w, s.pixel(x, below));
    t.writeRow(1, h + 1, w, s.pixel(x, above));

    // A corner takes the diagonal neighbour only when both neighbours at
    // that corner exist; otherwise it repeats the cell's own corner.
    t.writeRow(0, 0, 1, hasLeft && hasBelow ? s.pixel(x - 1, y - 1) : s.pixel(x, y));
    t.writeRow(w + 1, 0, 1, hasBelow && hasRight ? s.pixel(x + w, y - 1) : s.pixel(x + w - 1, y));
    t.writeRow(0, h + 1, 1, hasLeft && hasAbove ? s.pixel(x - 1, y + h) : s.pixel(x, y + h - 1));
    t.writeRow(w + 1, h + 1, 1, hasRight && hasAbove ? s.pixel(x + w, y + h) : s.pixel(x + w - 1, y + h - 1));
}

// The cell's content at (border, border) of a new image with room for the
// ring, its ring filled; alignment 4 as every tile upload expects. Invalid
// when its memory cannot be had.
std::unique_ptr<Image> borderedCell(const Image& s, int border, int x, int y, int w, int h) {
    auto cell = std::make_unique<Image>(w + 2 * border, h + 2 * border, s.components, 4);
    if (!cell->valid()) return cell;
    cell->writeRect(border, border, w, h, s.pixel(x, y), s.stride);
    if (border > 0) fillRing(s, *cell, x, y, w, h);
    return cell;
}

// The tile size less the ring on both sides, kept inside int's range.
int reducedPitch(int stored, int border) {
    return static_cast<int>(std::max(static_cast<long long>(stored) - 2LL * border, static_cast<long long>(INT_MIN)));
}

}  // namespace

int TileSourceWithBorderSW::tileWidth() const { return reducedPitch(storedTileWidth_, border_); }

int TileSourceWithBorderSW::tileHeight() const { return reducedPitch(storedTileHeight_, border_); }

std::unique_ptr<Image> TileSourceWithBorderSW::cutCell(int column, int row) const {
    int x = 0, y = 0, w = 0, h = 0;
    if (!beginCut(column, row, border_, x, y, w, h)) return nullptr;
    return borderedCell(*image_, border_, x, y, w, h);
}

std::unique_ptr<Tile> TileSourceWithBorderSW::tileFromCell(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderSW>();
    tile->create(std::move(cell), border_);
    return tile;
}

void TileSourceWithBorderSW::fillBorder(Image& bordered, int x, int y, int w, int h) const {
    if (image_) fillRing(*image_, bordered, x, y, w, h);
}

std::unique_ptr<Image> TileSourceWithBorderHW::cutCell(int column, int row) const {
    int x = 0, y = 0, w = 0, h = 0;
    if (!beginCut(column, row, border_, x, y, w, h)) return nullptr;
    return borderedCell(*image_, border_, x, y, w, h);
}

std::unique_ptr<Tile> TileSourceWithBorderHW::tileFromCell(std::unique_ptr<Image> cell) const {
    auto tile = std::make_unique<TileWithBorderHW>();
    tile->create(std::move(cell), border_);
    return tile;
}

void TileSourceWithBorderHW::fillBorder(Image& bordered, int x, int y, int w, int h) const {
    if (image_) fillRing(*image_, bordered, x, y, w, h);
}
