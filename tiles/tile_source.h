#pragma once
// The decoded panorama while its tile grid is built, and its cutting into
// tiles: TileSource for plain tiles (border mode 0), TileSourceWithBorderSW
// (mode 1) and TileSourceWithBorderHW (mode 2) for tiles carrying a one-texel
// ring of neighbouring pixels (those two are in tiles/tile_source_border.h).
// The cut itself (tiles/cell_cut.h) is CPU work; making the tile from it may
// resample through GLU where the driver needs power-of-two sides.
#include <memory>

#include "image/image.h"
#include "image/read_failure.h"
#include "tiles/grid_geometry.h"
#include "tiles/tile.h"

class TileSource {
public:
    TileSource() = default;
    TileSource(const TileSource&) = delete;
    TileSource& operator=(const TileSource&) = delete;
    virtual ~TileSource();  // releases the image

    virtual int tileX(int column) const;        // first image column of a tile column
    virtual int tileY(int row) const;           // first image row of a tile row
    virtual int columnWidth(int column) const;  // content width of a tile column
    virtual int tileWidth() const;              // pitch of the tile columns
    virtual int rowHeight(int row) const;       // content height of a tile row
    virtual int tileHeight() const;             // pitch of the tile rows
    // Stores the tile size and counts the columns and rows that cover the
    // image at the pitch; a pitch below 1 gives no cells.
    virtual void setTileSize(int width, int height);
    // Stores the counts and derives the tile size from them: (W + 1) / columns
    // by (H + 1) / rows. Counts below 1 give a tile size of 0.
    virtual void setTileCount(int columns, int rows);
    // The pixels of the cell as its tile takes them (the content, and the
    // ring of the border modes, in the upload layout), owned by the caller.
    // Only memory work: any thread may call it while no other writes the
    // picture rows the cell and its ring cover. Null when there is no image
    // or no such cell; an invalid Image when its memory cannot be had.
    std::unique_ptr<Image> cutCell(int column, int row) const;
    // A new tile of this source's kind made from `cell`, a valid result of
    // cutCell, which it takes over; owned by the caller. Needs a current GL
    // context (a cell the driver cannot take at its size is scaled). Null
    // when `cell` holds no pixels or the memory for the tile's copy cannot
    // be had: the caller reports it as running out of memory.
    virtual std::unique_ptr<Tile> tileFromCell(std::unique_ptr<Image> cell) const;
    // Picture pixels a cell reads beyond its content on each side: its ring.
    virtual int ring() const { return 0; }
    // The mipmap levels the tile made from `cell` (a result of cutCell) will
    // upload, made ahead: pure CPU work, for the thread that cut the cell, on
    // a driver of capabilities `caps`. Empty when the tile will scale the
    // cell (its levels then come from the scaled copy), or memory runs out.
    std::vector<std::unique_ptr<Image>> cellMipmapLevels(const Image& cell, const TextureCaps& caps) const;

    // Hands a decoded picture to the source, which owns it (tests, tools);
    // null just releases the current one.
    void setImage(std::unique_ptr<Image> image);
    // Cuts from `image` without owning it: a picture still being decoded,
    // whose owner keeps it alive until releaseImage or the next setImage,
    // borrowImage or the source's end.
    void borrowImage(Image& image);
    // Frees the decoded picture if the source owns it, forgets it if
    // borrowed; the counts are kept.
    void releaseImage();
    // Gives the memory of the picture's rows 0 to y - 1 back to the system
    // while the picture stays allocated: a grid cut row by row from the bottom
    // never reads them again, so a large panorama's pixels shrink while its
    // textures grow. Those rows read as zero afterwards.
    void releaseRowsBelow(int y);
    // As releaseRowsBelow, for the rows y to the top: a grid cut row by row
    // from the top, as the picture is decoded, never reads them again.
    void releaseRowsAbove(int y);

    // The grid as it stands, as a value (columns and rows 0 before a tile
    // size is set).
    GridGeometry geometry() const;

    int imageWidth() const { return imageWidth_; }
    int imageHeight() const { return imageHeight_; }
    int components() const { return components_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    const Image* image() const { return image_; }

protected:
    // Pixels on each side of a cell that its texture's levels leave out: the
    // ring of a tile that hands it to OpenGL as the texture border.
    virtual int levelInset() const { return 0; }

    // Checks that cell (column, row) exists and that its content plus `ring`
    // pixels on each side can be held in an Image, then writes the cut trace
    // line. Fills the content rectangle; false (and no line) otherwise.
    bool beginCut(int column, int row, int ring, int& x, int& y, int& w, int& h) const;

    Image* image_ = nullptr;               // the picture cut, owned or borrowed
    std::unique_ptr<Image> ownedImage_;  // image_ when the source owns it
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    int components_ = 0;
    int storedTileHeight_ = 0;
    int storedTileWidth_ = 0;
    int columns_ = 0;
    int rows_ = 0;
};
