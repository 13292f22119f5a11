#pragma once
// The levels a texture budget allows: the coarse level of the whole
// panorama, always resident, and the view's tiles coarsened until they fit
// what the budget leaves beside it.
#include <cstdint>
#include <optional>
#include <vector>

#include "stream/tile_pyramid.h"
#include "stream/view_levels.h"
#include "tiles/grid_geometry.h"

// The whole panorama kept at one level, and what that takes.
struct CoarseLevel {
    int level = 0;
    std::uint64_t bytes = 0;  // every tile from `level` down to 1 x 1
};

// The tallest a picture's coarse level may be, in texels.
constexpr int kCoarseHeight = 2048;

// The finest level at which the whole picture is at most kCoarseHeight
// texels high (its rows' heights at that level summed; the coarsest level
// where none is) and all its tiles at that level, with their coarser levels,
// take at most half of `budget` bytes as `bytes` counts them; none when even
// the coarsest level takes more, or the grid is empty.
std::optional<CoarseLevel> coarseLevel(const GridGeometry& grid, std::uint64_t budget,
                                       const TileBytes& bytes = pyramidBytes);

// The view's tiles at the levels a budget allows.
struct BudgetFit {
    // The tiles as given, each at its level or coarser; a level at or above
    // the coarse level needs no texture of its own (the coarse one shows it).
    std::vector<TileNeed> tiles;
    // What the tiles below the coarse level take.
    std::uint64_t bytes = 0;
    // True when some tile was left coarser than it needs.
    bool coarsened = false;
};

// Fits `needs` (as tilesForView gives them) within `budget` bytes, the
// budget left beside the coarse level `coarse`: while their bytes exceed
// it, the tiles are coarsened by one level each, farthest from the window's
// centre first (the later of equal priority first), round after round,
// stopping as soon as they fit; a tile that reaches the coarse level costs
// nothing. Always fits in the end.
BudgetFit fitToBudget(std::vector<TileNeed> needs, const GridGeometry& grid, std::uint64_t budget, int coarse,
                      const TileBytes& bytes = pyramidBytes);
