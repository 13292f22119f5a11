/*
 * Keeps one TileState per grid cell and, each frame, turns a list of needed tiles into releases,
 * uploads and draws while the resident bytes stay within the budget less the coarse level. An
 * upload's bytes are counted as used as soon as it is planned, so pending uploads already hold
 * their room; uploaded or uploadFailed later settles each one. makeRoom works through one ordering
 * of release candidates per frame, picking up where its last call stopped, and leftForLater_ and
 * pendingCount_ feed morePending.
 */
#include "stream/residency_plan.h"

#include <algorithm>
#include <utility>

ResidencyPlan::ResidencyPlan(const GridGeometry& grid, const CoarseLevel& coarse, TileBytes bytes)
    : grid_(grid), coarse_(coarse), bytes_(std::move(bytes)) {
    // An empty grid leaves tiles_ empty, and at then returns null for every cell, so plan ignores
    // every need.
    if (grid.columns > 0 && grid.rows > 0)
        tiles_.resize(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows));
}

ResidencyPlan::TileState* ResidencyPlan::at(int column, int row) {
    if (column < 0 || row < 0 || column >= grid_.columns || row >= grid_.rows || tiles_.empty()) return nullptr;
    return &tiles_[static_cast<size_t>(row) * static_cast<size_t>(grid_.columns) + static_cast<size_t>(column)];
}

const ResidencyPlan::TileState* ResidencyPlan::at(int column, int row) const {
    return const_cast<ResidencyPlan*>(this)->at(column, row);
}

int ResidencyPlan::residentLevel(int column, int row) const {
    const TileState* tile = at(column, row);
    return tile ? tile->level : -1;
}

int ResidencyPlan::drawLevel(int column, int row) const {
    const TileState* tile = at(column, row);
    return tile && tile->level >= 0 ? tile->level : coarse_.level;
}

bool ResidencyPlan::morePending() const { return pendingCount_ > 0 || leftForLater_; }

void ResidencyPlan::release(TileState& tile, bool replaced, FramePlan& plan) {
    // The cell is found from the tile's place in tiles_, so `tile` must be an element of tiles_.
    const size_t index = static_cast<size_t>(&tile - tiles_.data());
    const int column = static_cast<int>(index % static_cast<size_t>(grid_.columns));
    const int row = static_cast<int>(index / static_cast<size_t>(grid_.columns));
    plan.releases.push_back(TileRelease{column, row, tile.level, tile.bytes});
    used_ -= tile.bytes;
    tile.bytes = 0;
    tile.level = -1;
    // A tile needed below the coarse level this frame that gives up its
    // texture for room comes back later.
    if (!replaced && tile.neededIn == frame_ && tile.want < coarse_.level) leftForLater_ = true;
}

bool ResidencyPlan::makeRoom(std::uint64_t room, std::uint64_t limit, const TileState* keep, bool partly,
                             FramePlan& plan) {
    if (used_ + room <= limit) return true;
    // The order is built once a frame; roomNext_ carries over, so a later call in the same frame
    // starts after the tiles already taken.
    if (!roomOrdered_) {
        roomOrdered_ = true;
        roomOrder_.clear();
        roomNext_ = 0;
        std::vector<TileState*> finer;
        for (TileState& tile : tiles_) {
            // Tiles with no texture or with an upload on its way give no room. Needed tiles
            // resident at or coarser than their want are never candidates.
            if (tile.level < 0 || tile.pending >= 0) continue;
            if (tile.neededIn != frame_)
                roomOrder_.push_back(&tile);
            else if (tile.want >= coarse_.level || tile.level < tile.want)
                finer.push_back(&tile);
        }
        // Least recently needed first (the lower index of equals first).
        std::stable_sort(roomOrder_.begin(), roomOrder_.end(),
                         [](const TileState* a, const TileState* b) { return a->lastNeeded < b->lastNeeded; });
        std::stable_sort(finer.begin(), finer.end(),
                         [](const TileState* a, const TileState* b) { return a->priority > b->priority; });
        roomOrder_.insert(roomOrder_.end(), finer.begin(), finer.end());
    }
    // What the candidates could give, before any is released: an upload
    // that cannot fit releases nothing.
    std::uint64_t could = 0;
    // This loop releases nothing and stops once the candidates' bytes would be enough, so a
    // failing upload leaves every texture in place.
    for (size_t i = roomNext_; i < roomOrder_.size() && used_ - could + room > limit; ++i)
        if (roomOrder_[i] != keep && roomOrder_[i]->level >= 0) could += roomOrder_[i]->bytes;
    if (!partly && used_ - could + room > limit) return false;
    while (used_ + room > limit && roomNext_ < roomOrder_.size()) {
        TileState* tile = roomOrder_[roomNext_++];
        if (tile == keep || tile->level < 0) continue;
        release(*tile, false, plan);
    }
    return used_ + room <= limit;
}

FramePlan ResidencyPlan::plan(const std::vector<TileNeed>& needed, std::uint64_t budget, std::uint64_t allowance) {
    FramePlan plan;
    ++frame_;
    leftForLater_ = false;
    roomOrdered_ = false;
    // Budget 64 MB with a 10 MB coarse level leaves 54 MB for tile textures; a budget below the
    // coarse level leaves 0.
    const std::uint64_t limit = budget > coarse_.bytes ? budget - coarse_.bytes : 0;

    std::vector<std::pair<TileState*, const TileNeed*>> missing, tooCoarse;
    for (const TileNeed& need : needed) {
        TileState* tile = at(need.column, need.row);
        // A tile listed twice in one frame is planned only once.
        if (!tile || tile->neededIn == frame_) continue;
        // Out of view since the last frame, or wanted at another level: a
        // failed upload may be tried again.
        if (tile->lastNeeded + 1 < frame_ || tile->want != need.level) tile->failed = -1;
        tile->lastNeeded = frame_;
        tile->neededIn = frame_;
        tile->want = need.level;
        tile->priority = need.priority;
        // Needs at or above the coarse level, tiles still uploading and the level that just failed
        // are drawn but get no upload.
        if (need.level >= coarse_.level || tile->pending >= 0 || tile->failed == need.level) continue;
        if (tile->level < 0)
            missing.emplace_back(tile, &need);
        else if (tile->level > need.level)
            tooCoarse.emplace_back(tile, &need);
    }

    // A budget lowered below what is resident: room first.
    if (used_ > limit) makeRoom(0, limit, nullptr, true, plan);

    std::uint64_t frameBytes = 0;
    bool allowanceSpent = false;
    // Tiles with no texture go before those that are only too coarse.
    for (const auto* group : {&missing, &tooCoarse}) {
        for (const auto& [tile, need] : *group) {
            if (allowanceSpent) {
                leftForLater_ = true;
                break;
            }
            const std::uint64_t cost =
                bytes_(tileWidthOf(grid_, need->column), tileHeightOf(grid_, need->row), need->level);
            // The first upload always passes; with a 4 MB allowance and 1.4 MB tiles the third
            // (4.2 MB) stops the frame and marks work left.
            if (!plan.uploads.empty() && frameBytes + cost > allowance) {
                allowanceSpent = true;
                leftForLater_ = true;
                break;
            }
            // A texture being replaced goes first; its bytes count as room.
            const std::uint64_t own = tile->level >= 0 ? tile->bytes : 0;
            // A tile that cannot fit is skipped, not the loop ended: a later, smaller tile may
            // still fit.
            if (used_ - own + cost > limit && !makeRoom(cost > own ? cost - own : 0, limit, tile, false, plan)) continue;
            if (tile->level >= 0) release(*tile, true, plan);
            tile->pending = need->level;
            tile->bytes = cost;
            used_ += cost;
            ++pendingCount_;
            frameBytes += cost;
            plan.uploads.push_back(TileUpload{need->column, need->row, need->level, cost});
        }
    }
    // Draws read tile->level, which the uploads just planned leave unchanged, so each draw is at a
    // level already resident.
    plan.draws.reserve(needed.size());
    for (const TileNeed& need : needed) {
        const TileState* tile = at(need.column, need.row);
        if (!tile) continue;
        plan.draws.push_back(TileDraw{need.column, need.row, tile->level >= 0 ? tile->level : coarse_.level});
    }
    return plan;
}

void ResidencyPlan::uploaded(int column, int row) {
    TileState* tile = at(column, row);
    // Reports for tiles with nothing pending are ignored, so a repeated report cannot drive
    // pendingCount_ below zero.
    if (!tile || tile->pending < 0) return;
    tile->level = tile->pending;
    tile->pending = -1;
    tile->failed = -1;
    --pendingCount_;
}

void ResidencyPlan::uploadFailed(int column, int row) {
    TileState* tile = at(column, row);
    if (!tile || tile->pending < 0) return;
    // The failed level is remembered so plan does not try it again while the tile stays in view at
    // that level.
    tile->failed = tile->pending;
    tile->pending = -1;
    used_ -= tile->bytes;
    tile->bytes = 0;
    --pendingCount_;
}
