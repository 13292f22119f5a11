#pragma once
// A panorama picture as a grid of texture tiles, and its vertical geometry.
// Lengths are in wall units: the wall is 1 high and W/H long.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tiles/tile.h"
#include "tiles/grid_geometry.h"
#include "tiles/tile_source.h"
#include "viewer/panorama_shape.h"
#include "viewer/texture_supply.h"

class Panorama {
public:
    // tileSize: power-of-two tile edge; borderMode: 0 plain, 1 software
    // border, 2 OpenGL border; filter: GL_NEAREST or GL_LINEAR (the tiles
    // then get mipmap levels, minified with mipmapFilterFor the driver).
    Panorama(int tileSize, int borderMode, int filter);
    Panorama(const Panorama&) = delete;
    Panorama& operator=(const Panorama&) = delete;
    virtual ~Panorama();  // deletes the tiles and their textures

    // The first step of a grid built tile by tile, by the loader that cuts
    // while the picture is decoded (load/panorama_load.h): takes the grid,
    // cut at tileSize, and makes room for the tiles, none drawn until
    // finishGrid. False when it has no cells (the panorama is left as it was).
    bool beginGrid(const GridGeometry& grid);
    // Uploads `tile` (taken over, with its CPU copy) as cell (column, row) of
    // the grid begun, its levels laid on the picture's (Tile::alignLevels)
    // when filtered, then frees its CPU copy. Needs a current GL context;
    // the cell must be in the grid. False when the cell shares a page whose
    // memory cannot be had (or the cell does not fit it): the grid cannot be
    // finished, and the caller reports running out of memory.
    // A tile made from the cell's picture at mipmap level `level` (a
    // panorama streamed from its levels keeps coarse textures only) has its
    // levels laid on that level's picture.
    bool placeTile(int column, int row, std::unique_ptr<Tile> tile, int level = 0);
    // Makes the grid begun the one drawn: decides the shape (sphere or
    // cylinder) and the coverage (requestedCoverage, else the picture's
    // metadata `xmp`, else 360) and sets the geometry from `grid`, the one
    // the grid was begun with.
    // False, and no grid at all, when a cell has no tile.
    bool finishGrid(const GridGeometry& grid, const std::string& xmp);
    // Makes the grid begun drawable before its tiles are all in, so that a
    // picture that takes long to load is seen as its parts arrive: decides
    // the shape and the coverage from the metadata `xmp` read so far and
    // sets the geometry from `grid`; from then on a tile is drawn as soon as
    // placeTile has it, and a cell without one is not drawn. finishGrid
    // still ends the grid, deciding the shape again from all the metadata.
    // Only where every cell is a page of its own: false otherwise, and for
    // no grid begun.
    bool openGrid(const GridGeometry& grid, const std::string& xmp);
    // True between openGrid and finishGrid (or a failed finishGrid).
    bool gridOpen() const { return open_; }
    // Takes over everything `from` holds, tiles, the grid being built or
    // open, geometry, shape, settings and its texture supply, leaving it no
    // tiles: a panorama that turns out to lie on the other surface changes
    // its kind this way. The caller lays the geometry of its own kind.
    void adoptGrid(Panorama& from);
    // The texture environment mode every tile is drawn in: GL_REPLACE for
    // grey tiles (which take their alpha from the current colour, too),
    // GL_DECAL for colour; set by placeTile.
    GLint tileEnvMode() const { return envMode_; }
    virtual void drawAll() = 0;    // every tile of the grid
    virtual void drawGrid() = 0;   // the wire-frame of the tiles
    virtual void drawBands() {}    // untextured surroundings; none here
    // Grid size and vertical geometry from `grid`; called by finishGrid.
    virtual void setGeometry(const GridGeometry& grid);

    // The texture page (column, row) is drawn with; no bounds check. Where
    // each cell is a page of its own, the tile of that cell: its own
    // texture, or one shown in its place (showTile).
    Tile* tileAt(int column, int row) const { return tileShown(static_cast<size_t>(pageColumns * row + column)); }
    // The texture tile `index` (row-major, as `tiles`) is drawn with: the one
    // shown in its place, else its own.
    Tile* tileShown(size_t index) const {
        return index < shown_.size() && shown_[index] ? shown_[index] : tiles[index].get();
    }
    // Draws tile `index` with `tile` (owned elsewhere, and kept alive while
    // it is shown) instead of its own texture; null draws its own again. A
    // panorama whose textures come and go with the view (a picture too large
    // for the graphics memory) shows its finer textures this way over the
    // coarse ones it owns.
    void showTile(size_t index, Tile* tile);
    // Where the panorama's finer textures come from as the view moves (see
    // viewer/texture_supply.h), taken over; null for a panorama that holds
    // every texture itself. Replacing it releases what the old one showed.
    void setTextureSupply(std::unique_ptr<TextureSupply> supply);
    TextureSupply* textureSupply() const { return supply_.get(); }
    std::unique_ptr<TextureSupply> takeTextureSupply();
    // log2 of the factor by which tile `index`'s level is chosen finer than
    // its texels' footprint asks (negative: finer); 0 here. A texture made
    // for the tile later takes the same bias.
    virtual float levelBias(size_t index) const { return 0.0f; }

    // The textures the grid is drawn with, pageColumns x pageRows, row-major:
    // one per cell, or for small tile sizes one per page of cells
    // (tiles/tile_page.h).
    std::vector<std::unique_ptr<Tile>> tiles;
    int columns = 0;  // of cells
    int rows = 0;
    // Cells along each side of a page: 1 where every cell has a texture of
    // its own; decided by beginGrid from the tile pitch.
    int cellsPerPage = 1;
    int pageColumns = 0;  // columns / cellsPerPage, rounded up
    int pageRows = 0;
    int tileSize = 0;
    int pixelWidth = 0;   // the picture's size in pixels
    int pixelHeight = 0;
    float width = 0.0f;           // W / H
    float height = 0.0f;          // 1
    float tileHeight = 0.0f;      // wall height of a full tile row
    float lastTileHeight = 0.0f;  // wall height of the top row
    float pageHeight = 0.0f;      // wall height of a full row of pages
    float lastPageHeight = 0.0f;  // wall height of the top row of pages
    int borderMode = 0;
    int filter = 0;
    // Degrees of the circle the picture's width covers, in (0, 360], for the
    // load to use instead of the picture's own metadata; 0 (or any value
    // outside that range): ask the picture (panoramaCoverage).
    float requestedCoverage = 0.0f;
    // Degrees of the circle the picture's width covers, (0, 360]: decided by
    // finishGrid before the geometry is set; 360 for a picture that goes round.
    float coverage = 360.0f;
    // The bytes of textures the panorama may hold, and of tiles its store
    // may keep in memory before it moves to a file: a picture whose
    // textures pass the first is loaded streamed (load/decode_worker.h). 0:
    // never streamed.
    std::uint64_t textureBudget = 0;
    std::uint64_t storeBudget = 0;
    // Whether placeTile lays each tile out so its levels fall on the
    // picture's blocks (Tile::alignLevels); a streamed panorama's cells of
    // a power-of-two pitch need no more, and their textures must keep the
    // sizes its budget counts.
    bool alignTileLevels = true;
    // The kind of panorama to take the picture for (the -projection option).
    ProjectionChoice requestedProjection = ProjectionChoice::FromPicture;
    // A cylinder or a sphere, and where on the sphere: decided by finishGrid
    // (panoramaShape) from the option, the picture's metadata and its sizes.
    PanoramaShape shape;

private:
    std::vector<std::unique_ptr<Tile>> building_;  // the grid between beginGrid and finishGrid (or openGrid)
    bool open_ = false;         // tiles go straight into `tiles` (openGrid)
    GLint envMode_ = GL_DECAL;  // of the tiles placed
    std::vector<Tile*> shown_;  // in place of `tiles`' own, where not null
    std::unique_ptr<TextureSupply> supply_;
    // Copies the cell's pixels into its page, which becomes a texture once
    // all its cells are in; false when they do not fit or the page's memory
    // cannot be had.
    bool placeCellInPage(int column, int row, const Image& cell, GLint envMode);
    // Uploads `tile` as the texture of page `index`, its content starting
    // at picture pixel (x, y), and frees its CPU copy.
    void uploadPage(size_t index, std::unique_ptr<Tile> tile, GLint envMode, int x, int y);

    // The pitch of the grid begun, in picture pixels: where each cell's
    // content starts.
    int pitchX_ = 0;
    int pitchY_ = 0;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    int ring_ = 0;  // picture pixels around each cell's content
    // Pages being filled: their pixels, and the cells each still waits for.
    std::vector<std::unique_ptr<Image>> pagePixels_;
    std::vector<int> cellsMissing_;
    // Makes the page textures, as tiles of the border mode.
    std::unique_ptr<TileSource> pageTiles_;
};
