#pragma once
// Which tile textures to upload each frame, at which level, and which to
// release, within a texture budget and a per-frame upload allowance. Pure
// bookkeeping, no GL: the caller makes and deletes the textures as told and
// reports each upload back.
//
// The coarse level of every tile is always resident and counted in the
// budget, never released; a tile is drawn from its own texture where one is
// resident, else from the coarse level, so no tile is ever a hole. A tile's
// texture holds its level and every coarser one.
#include <cstdint>
#include <vector>

#include "stream/level_fit.h"
#include "stream/tile_pyramid.h"
#include "stream/view_levels.h"
#include "tiles/grid_geometry.h"

// A texture to make: tile (column, row) from `level` down, `bytes` large.
struct TileUpload {
    int column = 0;
    int row = 0;
    int level = 0;
    std::uint64_t bytes = 0;
};

// A texture to delete: tile (column, row)'s, resident from `level`.
struct TileRelease {
    int column = 0;
    int row = 0;
    int level = 0;
    std::uint64_t bytes = 0;
};

// The level a needed tile is drawn at this frame.
struct TileDraw {
    int column = 0;
    int row = 0;
    int level = 0;
};

// One frame's work, in the order to do it.
struct FramePlan {
    std::vector<TileRelease> releases;  // first, to make room
    std::vector<TileUpload> uploads;    // then, most urgent first
    // Every needed tile at the level it can be drawn at before this frame's
    // uploads: its resident texture's, else the coarse level. drawLevel
    // tells the level once an upload is reported done.
    std::vector<TileDraw> draws;
};

// The bytes a frame may upload unless a single tile is larger.
constexpr std::uint64_t kDefaultUploadAllowance = 4u * 1024u * 1024u;

class ResidencyPlan {
public:
    // Nothing resident but the coarse level `coarse` of every tile of
    // `grid`, tile textures costing `bytes`.
    ResidencyPlan(const GridGeometry& grid, const CoarseLevel& coarse, TileBytes bytes = pyramidBytes);

    // The next frame's plan for the tiles `needed` at their levels (as
    // fitToBudget leaves them; out-of-grid tiles are ignored), within
    // `budget` bytes (the coarse level's included) and `allowance` bytes of
    // uploads. Uploads: needed tiles with no texture, then those whose
    // texture is coarser than needed, each group nearest first, while the
    // frame's uploads stay within the allowance (at least one, however
    // large); a tile needed at or above the coarse level needs none, and a
    // tile whose upload failed is not tried again until it has been out of
    // view or is needed at another level. Releases, only as far as room is
    // needed: tiles not needed, least recently needed first, then tiles
    // finer than needed, farthest first; a tile being replaced by a finer
    // level is released before its upload. The resident bytes after the
    // frame's uploads never exceed the budget (an upload that cannot fit
    // waits). A view that does not change gets an empty plan once its
    // tiles are resident.
    FramePlan plan(const std::vector<TileNeed>& needed, std::uint64_t budget,
                   std::uint64_t allowance = kDefaultUploadAllowance);

    // The upload planned for tile (column, row) was done: its texture is
    // resident. Nothing when none is pending.
    void uploaded(int column, int row);
    // The upload planned for tile (column, row) failed: the tile has no
    // texture and its bytes are free again. Nothing when none is pending.
    void uploadFailed(int column, int row);

    // True while work remains that further frames would do: uploads not yet
    // reported, or tiles the last plan left for later (the allowance, or
    // released to make room although needed). False for a still view whose
    // tiles are all resident (or cannot fit), so an idle viewer can stay idle.
    bool morePending() const;

    // The coarse level's bytes plus every resident and pending texture's.
    std::uint64_t residentBytes() const { return coarse_.bytes + used_; }
    // The level tile (column, row)'s texture is resident from, or -1.
    int residentLevel(int column, int row) const;
    // The level tile (column, row) is drawn at now: its resident texture's,
    // else the coarse level.
    int drawLevel(int column, int row) const;
    // Frames planned so far.
    std::uint64_t frame() const { return frame_; }

private:
    struct TileState {
        int level = -1;           // resident from, or -1
        int pending = -1;         // the level being uploaded, or -1
        int failed = -1;          // the level whose upload failed, or -1
        std::uint64_t bytes = 0;  // resident or reserved
        std::uint64_t lastNeeded = 0;
        std::uint64_t neededIn = 0;  // the frame `want` belongs to
        int want = -1;
        double priority = 0.0;
    };
    // The tile's state, or null outside the grid.
    TileState* at(int column, int row);
    const TileState* at(int column, int row) const;
    // Releases tiles other than `keep`, in the order of plan's releases,
    // until `room` bytes more fit within `limit`; false when they cannot,
    // having released nothing unless `partly`.
    bool makeRoom(std::uint64_t room, std::uint64_t limit, const TileState* keep, bool partly, FramePlan& plan);
    // Adds the release of `tile`'s texture to `plan`; `replaced` when a
    // finer upload of the tile follows at once.
    void release(TileState& tile, bool replaced, FramePlan& plan);

    GridGeometry grid_;
    CoarseLevel coarse_;
    TileBytes bytes_;
    std::vector<TileState> tiles_;
    std::uint64_t used_ = 0;
    std::uint64_t frame_ = 0;
    int pendingCount_ = 0;
    bool leftForLater_ = false;
    // The order tiles give room in this frame, worked out when first needed.
    std::vector<TileState*> roomOrder_;
    size_t roomNext_ = 0;
    bool roomOrdered_ = false;
};
