#pragma once
// Tile sources whose tiles carry a one-texel ring of the neighbouring picture
// pixels. TileSourceWithBorder cuts and rings the cells for both kinds;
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
    // A new bordered tile for the cell, owned by the caller: the cell and its
    // ring are cut (cutCell) and handed to makeTile. Null when there is no
    // image or no such cell. Needs a current GL context.
    std::unique_ptr<Tile> createTile(int column, int row) override;

    // Writes the ring of `bordered`, a (w + 2) x (h + 2) image whose inside
    // already holds the image rectangle (x, y, w, h): see writeRing in
    // tiles/cell_cut.h. Does nothing without an image or when the rectangle
    // or the sizes do not fit.
    void fillBorder(Image& bordered, int x, int y, int w, int h) const;

    int border() const { return border_; }

protected:
    // The tile of this source's kind made from `cell` (content plus ring),
    // which it takes over.
    virtual std::unique_ptr<Tile> makeTile(std::unique_ptr<Image> cell) const = 0;

    int border_ = 1;
};

class TileSourceWithBorderSW final : public TileSourceWithBorder {
public:
    int tileWidth() const override;   // stored tile width less the ring on both sides
    int tileHeight() const override;  // stored tile height less the ring on both sides

private:
    std::unique_ptr<Tile> makeTile(std::unique_ptr<Image> cell) const override;  // a TileWithBorderSW
};

class TileSourceWithBorderHW final : public TileSourceWithBorder {
private:
    std::unique_ptr<Tile> makeTile(std::unique_ptr<Image> cell) const override;  // a TileWithBorderHW
};
