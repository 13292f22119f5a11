/*
 * Chooses texture levels for a tiled panorama under a byte budget. coarseLevel first skips levels
 * whose summed row heights exceed kCoarseHeight, then takes the first level from there whose
 * whole-picture bytes fit half the budget. fitToBudget totals the bytes of the needed tiles below
 * that coarse level and raises tiles one level at a time, highest priority first and round after
 * round, until the total fits. Both price tiles only through `bytes` and the grid's tile sides.
 */
#include "stream/level_fit.h"

#include <algorithm>
#include <numeric>

namespace {

// The bytes of every tile of `grid` at `level`.
std::uint64_t wholePictureBytes(const GridGeometry& grid, int level, const TileBytes& bytes) {
    std::uint64_t total = 0;
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column)
            total += bytes(tileWidthOf(grid, column), tileHeightOf(grid, row), level);
    return total;
}

// The picture's height at `level`: its rows' heights there, summed.
std::uint64_t heightAtLevel(const GridGeometry& grid, int level) {
    std::uint64_t height = 0;
    for (int row = 0; row < grid.rows; ++row) height += static_cast<std::uint64_t>(sideAtLevel(tileHeightOf(grid, row), level));
    return height;
}

}  // namespace

std::optional<CoarseLevel> coarseLevel(const GridGeometry& grid, std::uint64_t budget, const TileBytes& bytes) {
    // With no columns, rows or pitch there is no picture to place, so no level is chosen.
    if (grid.columns < 1 || grid.rows < 1 || grid.pitchX < 1 || grid.pitchY < 1) return std::nullopt;
    // Beyond the largest tile's last level nothing shrinks any more.
    const int coarsest = lastLevelOf(std::max(grid.pitchX, grid.lastColumnWidth), std::max(grid.pitchY, grid.lastRowHeight));
    int level = 0;
    while (level < coarsest && heightAtLevel(grid, level) > static_cast<std::uint64_t>(kCoarseHeight)) ++level;
    for (; level <= coarsest; ++level) {
        const std::uint64_t total = wholePictureBytes(grid, level, bytes);
        // With a budget of 200, a level totalling 100 is taken and one totalling 101 is not.
        if (total <= budget / 2) return CoarseLevel{level, total};
    }
    return std::nullopt;
}

BudgetFit fitToBudget(std::vector<TileNeed> needs, const GridGeometry& grid, std::uint64_t budget, int coarse,
                      const TileBytes& bytes) {
    BudgetFit fit;
    const auto cost = [&](const TileNeed& t) -> std::uint64_t {
        // A tile at or past the coarse level is shown by the coarse texture and costs nothing, so
        // each tile can be raised at most `coarse - level` times.
        if (t.level >= coarse) return 0;
        return bytes(tileWidthOf(grid, t.column), tileHeightOf(grid, t.row), t.level);
    };
    std::uint64_t total = 0;
    for (const TileNeed& t : needs) total += cost(t);
    // Farthest first: by priority, the later of equals first.
    std::vector<size_t> order(needs.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        // A strict order: higher priority first, and between equals the higher index first.
        return needs[a].priority != needs[b].priority ? needs[a].priority > needs[b].priority : a > b;
    });
    bool changed = true;
    // Ends because once every tile reaches `coarse` the total is 0, which no budget is below.
    while (total > budget && changed) {
        changed = false;
        for (const size_t i : order) {
            // Checked per tile so a round stops the moment the total fits, leaving the remaining
            // tiles at their finer levels.
            if (total <= budget) break;
            TileNeed& t = needs[i];
            if (t.level >= coarse) continue;
            const std::uint64_t before = cost(t);
            ++t.level;
            // `before` is part of `total`, so the subtraction cannot wrap.
            total = total - before + cost(t);
            fit.coarsened = true;
            changed = true;
        }
    }
    fit.tiles = std::move(needs);
    fit.bytes = total;
    return fit;
}
