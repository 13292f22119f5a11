#pragma once
// Tile sources whose tiles carry a one-texel ring of the neighbouring picture
// pixels. TileSourceWithBorder names the ring TileSource cuts the cells with;
// TileSourceWithBorderSW (border mode 1) steps by the tile size less the
// ring, so that content and ring fill the tile size together, and makes
// TileWithBorderSW tiles; TileSourceWithBorderHW (mode 2) steps by the tile
// size and makes TileWithBorderHW tiles, which hand the ring to OpenGL as the
// texture border.
#include <memory>

#include "image/image.h"
#include "tiles/tile.h"
#include "tiles/tile_source.h"

class TileSourceWithBorder : public TileSource {
public:
    int ring() const override { return border_; }  // the ring every cell is cut with

    // Writes the ring of `bordered`, a (w + 2) x (h + 2) image whose inside
    // already holds the image rectangle (x, y, w, h): see writeRing in
    // tiles/cell_cut.h. Does nothing without an image or when the rectangle
    // or the sizes do not fit.
    void fillBorder(Image& bordered, int x, int y, int w, int h) const;

    int border() const { return border_; }

protected:
    int border_ = 1;
};

class TileSourceWithBorderSW final : public TileSourceWithBorder {
public:
    int tileWidth() const override;   // stored tile width less the ring on both sides
    int tileHeight() const override;  // stored tile height less the ring on both sides

    // A TileWithBorderSW from a cell of cutCell (content plus ring).
    std::unique_ptr<Tile> tileFromCell(std::unique_ptr<Image> cell) const override;
};

class TileSourceWithBorderHW final : public TileSourceWithBorder {
public:
    // A TileWithBorderHW from a cell of cutCell (content plus ring).
    std::unique_ptr<Tile> tileFromCell(std::unique_ptr<Image> cell) const override;

protected:
    int levelInset() const override { return border_; }  // the ring is the texture border
};
