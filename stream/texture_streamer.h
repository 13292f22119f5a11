#pragma once
// The textures of a panorama too large to keep whole on the graphics card.
// Every tile keeps a coarse texture of its own, the panorama's tiles, made
// when it loaded, so that no part of the view is ever a hole; finer textures
// come from the tile store as the view needs them, at the level the window
// asks for, a bounded number of bytes a frame, and go again, least recently
// needed first, when the texture budget needs their room. The panorama
// owns its streamer as its texture supply and draws each tile with its
// finer texture where one is resident (Panorama::showTile). Everything here
// runs on the GL thread, with the window's context current.
#include <cstdint>
#include <memory>
#include <vector>

#include "stream/level_fit.h"
#include "stream/residency_plan.h"
#include "stream/streamed_grid.h"
#include "stream/upload_pace.h"
#include "stream/tile_store.h"
#include "stream/view_levels.h"
#include "tiles/grid_geometry.h"
#include "tiles/tile.h"
#include "tiles/tile_source.h"
#include "viewer/camera.h"
#include "viewer/panorama.h"
#include "viewer/texture_supply.h"

class TextureStreamer final : public TextureSupply {
public:
    // Streams the finer textures of a panorama of `borderMode` whose grid
    // (streamedGrid, one texture a cell) is finished with every tile's
    // coarse texture, from `store` (taken over), within `budget` bytes of
    // textures, the coarse level's included (`coarse` as coarseLevel gives
    // it for the tiles' streamedTileBytes).
    TextureStreamer(const GridGeometry& grid, int borderMode, std::unique_ptr<TileStore> store,
                    const CoarseLevel& coarse, std::uint64_t budget);
    TextureStreamer(const TextureStreamer&) = delete;
    TextureStreamer& operator=(const TextureStreamer&) = delete;

    // This frame's releases and uploads of `panorama`'s textures for the
    // camera's view, at most the bytes the upload pace allows (UploadPace:
    // half a frame's drawing time), measured between the calls.
    bool update(Panorama& panorama, const Camera& camera, unsigned width, unsigned height) override;
    // As above for `view`, at most `allowance` bytes of uploads (one tile at
    // least, however large). True while further frames have work to do
    // (uploads left for later): the caller draws again.
    bool update(Panorama& panorama, const ViewWindow& view, std::uint64_t allowance = kDefaultUploadAllowance);
    void release(Panorama& panorama) override;
    std::string storeFile() const override;
    std::uint64_t storeBytes() const override { return store_->storedBytes(); }

    // The bytes of every texture held, the coarse level's included.
    std::uint64_t residentBytes() const { return plan_.residentBytes(); }
    std::uint64_t budget() const { return budget_; }
    const CoarseLevel& coarse() const { return coarse_; }
    const TileStore& store() const { return *store_; }
    // The level tile (column, row) is drawn at now.
    int drawLevel(int column, int row) const { return plan_.drawLevel(column, row); }
    // Textures made and deleted so far, for the trace and the tests.
    std::uint64_t uploads() const { return uploads_; }
    std::uint64_t releases() const { return releases_; }
    // The tiles the last view needs, at the levels the budget allows them,
    // nearest the window's centre first.
    const std::vector<TileNeed>& viewTiles() const { return chosen_; }
    // How often the tiles and levels of a view were worked out, and the
    // surface they lie on (per-row level bias included) was made, so far:
    // once for each change of the view, and of the panorama, for the tests.
    std::uint64_t levelChoices() const { return levelChoices_; }
    std::uint64_t surfacesMade() const { return surfacesMade_; }

private:
    // Makes tile (column, row)'s texture from `level` down from the store;
    // null when the store cannot give it or memory runs out.
    std::unique_ptr<Tile> makeTexture(const Panorama& panorama, int column, int row, int level);
    // Where `panorama`'s picture lies, as the choice of levels sees it: made
    // the first time the panorama is seen, or when its shape changes, and
    // kept. True when it was made anew.
    bool refreshSurface(const Panorama& panorama);
    // Forgets the surface and the view's levels: the next frame works them
    // out again.
    void forgetView();

    GridGeometry grid_;
    std::unique_ptr<TileStore> store_;
    CoarseLevel coarse_;
    std::uint64_t budget_;
    TileBytes bytes_;
    ResidencyPlan plan_;
    std::unique_ptr<TileSource> tileMaker_;  // makes tiles of the panorama's border mode
    TileBuffer buffer_;                      // reads from a store in a file land here
    UploadPace pace_;
    // The start of the last paced frame's uploads, their time and bytes.
    double lastFrameStartMs_ = -1.0;
    double lastUploadMs_ = 0.0;
    std::uint64_t lastUploadBytes_ = 0;
    std::vector<std::unique_ptr<Tile>> finer_;  // per tile, row-major; null: drawn from its coarse texture
    // Choosing the levels samples the whole window, and the surface asks
    // every grid row for its bias: both are worked out again only when the
    // view or the panorama changes, not every frame.
    const Panorama* surfaceOf_ = nullptr;  // the panorama `surface_` was made for; null: none
    PictureSurface surface_;
    bool chosenValid_ = false;
    ViewWindow chosenFor_;          // the view `chosen_` was worked out for
    std::vector<TileNeed> chosen_;  // its tiles at the levels the budget allows
    std::uint64_t levelChoices_ = 0;
    std::uint64_t surfacesMade_ = 0;
    std::uint64_t uploads_ = 0;
    std::uint64_t releases_ = 0;
    std::uint64_t uploadedBytes_ = 0;
};
