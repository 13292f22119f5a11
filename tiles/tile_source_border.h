#pragma once
// Tile sources whose tiles carry a one-texel ring of the neighbouring image
// pixels: TileSourceWithBorderSW (border mode 1) steps by the tile size less
// the ring so that content and ring fill a power-of-two texture;
// TileSourceWithBorderHW (mode 2) steps by the tile size and hands the ring
// to OpenGL as the texture border.
#include <memory>

#include "image/image.h"
#include "tiles/tile.h"
#include "tiles/tile_source.h"

class TileSourceWithBorderSW final : public TileSource {
public:
    int tileWidth() const override;   // stored tile width less the ring on both sides
    int tileHeight() const override;  // stored tile height less the ring on both sides
    // The cell with its ring (see TileSource::cutCell).
    std::unique_ptr<Image> cutCell(int column, int row) const override;
    // A new TileWithBorderSW from a cell of cutCell (see TileSource).
    std::unique_ptr<Tile> tileFromCell(std::unique_ptr<Image> cell) const override;
    int ring() const override { return border_; }

    // Writes the ring of `bordered`, a (w + 2) x (h + 2) image whose inside
    // already holds the image rectangle (x, y, w, h): the neighbouring image
    // pixels, or the rectangle's own edge pixels where it touches an image
    // edge. Does nothing when the rectangle or the sizes do not fit.
    void fillBorder(Image& bordered, int x, int y, int w, int h) const;

    int border() const { return border_; }

private:
    int border_ = 1;
};

class TileSourceWithBorderHW final : public TileSource {
public:
    // The cell with its ring (see TileSource::cutCell).
    std::unique_ptr<Image> cutCell(int column, int row) const override;
    // A new TileWithBorderHW from a cell of cutCell (see TileSource).
    std::unique_ptr<Tile> tileFromCell(std::unique_ptr<Image> cell) const override;
    int ring() const override { return border_; }

    // As TileSourceWithBorderSW::fillBorder.
    void fillBorder(Image& bordered, int x, int y, int w, int h) const;

    int border() const { return border_; }

private:
    int border_ = 1;
};
