// The residency plan in scenarios: the caller's side is played by the test,
// which keeps its own account of the textures it made and deleted.
#include "stream/residency_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "stream/level_fit.h"
#include "stream_test_scenes.h"

namespace {

using TileKey = std::pair<int, int>;
constexpr std::uint64_t kMiB = 1024u * 1024u;
// A 256 x 256 tile from level 0: 87381 texels; from level 1: 21845; from
// level 2: 5461.
constexpr std::uint64_t kLevel0 = 349524u, kLevel1 = 87380u, kLevel2 = 21844u;

// The textures the caller holds, as it made and deleted them.
struct Textures {
    explicit Textures(const GridGeometry& g) : grid(g) {}
    GridGeometry grid;
    std::map<TileKey, std::pair<int, std::uint64_t>> held;  // level, bytes
    std::uint64_t bytes = 0;

    // Does the frame's work: releases first, then uploads (all done, but
    // for the tiles in `failing`), reporting each to the plan.
    void carryOut(const FramePlan& frame, ResidencyPlan& plan, const std::vector<TileKey>& failing = {}) {
        for (const TileRelease& r : frame.releases) {
            const auto found = held.find({r.column, r.row});
            ASSERT_NE(found, held.end()) << "released " << r.column << "," << r.row << ", which has no texture";
            EXPECT_EQ(found->second.first, r.level);
            bytes -= found->second.second;
            held.erase(found);
        }
        for (const TileUpload& u : frame.uploads) {
            const TileKey key{u.column, u.row};
            ASSERT_EQ(held.count(key), 0u) << "uploaded " << u.column << "," << u.row << " over its texture";
            if (std::find(failing.begin(), failing.end(), key) != failing.end()) {
                plan.uploadFailed(u.column, u.row);
                continue;
            }
            const std::uint64_t b = pyramidBytes(tileWidthOf(grid, u.column), tileHeightOf(grid, u.row), u.level);
            EXPECT_EQ(u.bytes, b);
            held[key] = {u.level, b};
            bytes += b;
            plan.uploaded(u.column, u.row);
        }
    }
};

// A row of `columns` 256 x 256 tiles.
GridGeometry rowOfTiles(int columns) {
    Scene scene{};
    scene.pictureWidth = 256 * columns;
    scene.pictureHeight = 256;
    scene.tilePitch = 256;
    return gridOf(scene);
}

std::vector<TileNeed> needs(std::initializer_list<std::pair<int, int>> columnAndLevel) {
    std::vector<TileNeed> list;
    double priority = 0.0;
    for (const auto& [column, level] : columnAndLevel) list.push_back(TileNeed{column, 0, level, priority++});
    return list;
}

std::vector<int> releasedColumns(const FramePlan& frame) {
    std::vector<int> columns;
    for (const TileRelease& r : frame.releases) columns.push_back(r.column);
    return columns;
}

std::vector<std::pair<int, int>> uploadsOf(const FramePlan& frame) {
    std::vector<std::pair<int, int>> list;
    for (const TileUpload& u : frame.uploads) list.emplace_back(u.column, u.level);
    return list;
}

// The coarse level 8 of a row of tiles: one texel a tile.
CoarseLevel coarseOf(int columns) { return CoarseLevel{8, 4u * static_cast<std::uint64_t>(columns)}; }

TEST(ResidencyPlan, ReleasesTheLeastRecentlyNeededFirst) {
    const GridGeometry grid = rowOfTiles(8);
    ResidencyPlan plan(grid, coarseOf(8));
    Textures textures{grid};
    // Room for three tiles at level 0 beside the coarse level.
    const std::uint64_t budget = 3 * kLevel0 + 32;
    for (const int column : {0, 1, 2}) textures.carryOut(plan.plan(needs({{column, 0}}), budget), plan);
    FramePlan frame = plan.plan(needs({{3, 0}}), budget);
    EXPECT_EQ(releasedColumns(frame), std::vector<int>{0});
    textures.carryOut(frame, plan);
    // Tile 1 is seen again, so tile 2 is now the least recently needed.
    EXPECT_TRUE(plan.plan(needs({{1, 0}}), budget).uploads.empty());
    frame = plan.plan(needs({{4, 0}, {5, 0}}), budget);
    EXPECT_EQ(releasedColumns(frame), (std::vector<int>{2, 3}));
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{4, 0}, {5, 0}}));
    textures.carryOut(frame, plan);
    EXPECT_EQ(textures.bytes + 32, plan.residentBytes());
    EXPECT_LE(plan.residentBytes(), budget);
}

TEST(ResidencyPlan, TheAllowanceBoundsEachFrameButOneUploadAlwaysGoes) {
    struct Case {
        const char* what;
        std::uint64_t allowance;
        std::vector<int> perFrame;  // uploads in each frame until done
    };
    const Case cases[] = {
        {"two tiles a frame", 2 * kLevel0, {2, 2}},
        {"just under two tiles", 2 * kLevel0 - 1, {1, 1, 1, 1}},
        {"a tile larger than the allowance", 1000u, {1, 1, 1, 1}},
        {"everything at once", 4 * kMiB, {4}},
    };
    for (const Case& c : cases) {
        ResidencyPlan plan(rowOfTiles(8), coarseOf(8));
        Textures textures{rowOfTiles(8)};
        const std::vector<TileNeed> view = needs({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
        std::vector<int> perFrame;
        for (int frame = 0; frame < 10; ++frame) {
            const FramePlan work = plan.plan(view, 64 * kMiB, c.allowance);
            if (work.uploads.empty()) break;
            perFrame.push_back(static_cast<int>(work.uploads.size()));
            EXPECT_EQ(plan.morePending(), true) << c.what;
            textures.carryOut(work, plan);
        }
        EXPECT_EQ(perFrame, c.perFrame) << c.what;
        EXPECT_FALSE(plan.morePending()) << c.what;
        EXPECT_EQ(textures.held.size(), 4u) << c.what;
    }
}

TEST(ResidencyPlan, MissingTilesBeforeTooCoarseOnesNearestFirst) {
    ResidencyPlan plan(rowOfTiles(8), coarseOf(8));
    Textures textures{rowOfTiles(8)};
    textures.carryOut(plan.plan(needs({{0, 2}, {1, 2}}), 64 * kMiB), plan);
    // Tiles 0 and 1 now need level 0, nearest first; 2 and 3 have nothing.
    const FramePlan frame = plan.plan(needs({{1, 0}, {2, 1}, {0, 0}, {3, 1}}), 64 * kMiB);
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {1, 0}, {0, 0}}));
    // The textures being replaced go first.
    EXPECT_EQ(releasedColumns(frame), (std::vector<int>{1, 0}));
    // Until the uploads are reported, the replaced tiles draw from the
    // coarse level, never from nothing.
    for (const TileDraw& d : frame.draws) EXPECT_EQ(d.level, 8);
    textures.carryOut(frame, plan);
    EXPECT_EQ(plan.drawLevel(1, 0), 0);
    EXPECT_EQ(plan.drawLevel(3, 0), 1);
    EXPECT_EQ(plan.residentBytes(), 32 + 2 * kLevel0 + 2 * kLevel1);
}

TEST(ResidencyPlan, FinerThanNeededGivesRoomAfterTheUnneeded) {
    ResidencyPlan plan(rowOfTiles(8), coarseOf(8));
    Textures textures{rowOfTiles(8)};
    const std::uint64_t budget = 32 + 2 * kLevel0 + kLevel1 + kLevel2;
    textures.carryOut(plan.plan(needs({{0, 0}, {1, 0}, {2, 1}}), budget), plan);
    // Tile 2 is out of view; tiles 0 and 1 need only level 2 now, and
    // tile 3 needs level 0: tile 2 goes, then the farther of 0 and 1.
    FramePlan frame = plan.plan(needs({{0, 2}, {1, 2}, {3, 0}}), budget);
    EXPECT_EQ(releasedColumns(frame), (std::vector<int>{2, 1}));
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{3, 0}}));
    EXPECT_TRUE(plan.morePending());
    textures.carryOut(frame, plan);
    // Tile 1 comes back at its level in the next frame.
    frame = plan.plan(needs({{0, 2}, {1, 2}, {3, 0}}), budget);
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{1, 2}}));
    textures.carryOut(frame, plan);
    EXPECT_FALSE(plan.morePending());
    EXPECT_LE(textures.bytes + 32, budget);
}

TEST(ResidencyPlan, AFailedUploadDrawsTheCoarseLevelAndWaitsForTheViewToChange) {
    ResidencyPlan plan(rowOfTiles(8), coarseOf(8));
    Textures textures{rowOfTiles(8)};
    FramePlan frame = plan.plan(needs({{0, 0}, {1, 0}}), 64 * kMiB);
    textures.carryOut(frame, plan, {{1, 0}});
    EXPECT_EQ(plan.drawLevel(1, 0), 8);
    EXPECT_EQ(plan.residentLevel(1, 0), -1);
    EXPECT_EQ(plan.residentBytes(), 32 + kLevel0);
    EXPECT_FALSE(plan.morePending());
    // A still view does not try again every frame.
    frame = plan.plan(needs({{0, 0}, {1, 0}}), 64 * kMiB);
    EXPECT_TRUE(frame.uploads.empty());
    EXPECT_EQ(frame.draws.size(), 2u);
    EXPECT_EQ(frame.draws[1].level, 8);
    // Once out of view and back, it is tried again.
    plan.plan(needs({{0, 0}}), 64 * kMiB);
    frame = plan.plan(needs({{0, 0}, {1, 0}}), 64 * kMiB);
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST(ResidencyPlan, TilesAtTheCoarseLevelNeedNoTexture) {
    ResidencyPlan plan(rowOfTiles(8), CoarseLevel{3, 8 * pyramidBytes(256, 256, 3)});
    const FramePlan frame = plan.plan(needs({{0, 3}, {1, 5}, {2, 2}}), 64 * kMiB);
    EXPECT_EQ(uploadsOf(frame), (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(frame.draws[0].level, 3);
    EXPECT_EQ(frame.draws[1].level, 3);
}

TEST(ResidencyPlan, ATextureNoLongerNeededAboveTheCoarseLevelMakesRoomForGood) {
    const CoarseLevel coarse{3, 8 * pyramidBytes(256, 256, 3)};
    const std::uint64_t budget = coarse.bytes + kLevel0 + kLevel1;
    ResidencyPlan plan(rowOfTiles(8), coarse);
    Textures textures{rowOfTiles(8)};
    textures.carryOut(plan.plan(needs({{0, 0}}), budget), plan);
    // Tile 0 is now seen at the coarse level; tile 1 needs level 0.
    const FramePlan frame = plan.plan(needs({{1, 0}, {0, 3}}), budget);
    EXPECT_EQ(releasedColumns(frame), std::vector<int>{0});
    textures.carryOut(frame, plan);
    EXPECT_FALSE(plan.morePending());
    EXPECT_TRUE(plan.plan(needs({{1, 0}, {0, 3}}), budget).uploads.empty());
    EXPECT_EQ(plan.drawLevel(0, 0), 3);
}

// A view swept across a 40000 x 8000 cylinder with a small budget, a turn
// of 3 degrees a frame, at three zooms; then held still.
struct SweepCase {
    const char* what;
    Zoom zoom;
    std::uint64_t budget;
};

TEST(ResidencyPlan, ASweepStaysWithinTheBudgetAndSettles) {
    const SweepCase cases[] = {
        {"zoom 1, 64 MB", Zoom::Start, 64 * kMiB},
        {"a texel a pixel, 64 MB", Zoom::TexelPerPixel, 64 * kMiB},
        {"widest, 48 MB", Zoom::Widest, 48 * kMiB},
    };
    const std::uint64_t allowance = 4 * kMiB;
    for (const SweepCase& c : cases) {
        Scene scene = levelScenes().front();  // the 40000 x 8000 cylinder, 640 x 480
        scene.zoom = c.zoom;
        const GridGeometry grid = gridOf(scene);
        const std::optional<CoarseLevel> coarse = coarseLevel(grid, c.budget);
        ASSERT_TRUE(coarse.has_value()) << c.what;
        ResidencyPlan plan(grid, *coarse);
        Textures textures{grid};
        std::map<TileKey, std::uint64_t> lastSeen;
        std::vector<TileNeed> fitted;
        const auto frame = [&](double heading, std::uint64_t number) {
            scene.heading = heading;
            fitted = fitToBudget(tilesForView(viewOf(scene), surfaceOf(scene), grid), grid,
                                 c.budget - coarse->bytes, coarse->level)
                         .tiles;
            const FramePlan work = plan.plan(fitted, c.budget, allowance);
            std::uint64_t uploaded = 0;
            for (const TileUpload& u : work.uploads) uploaded += u.bytes;
            if (work.uploads.size() > 1) {
                EXPECT_LE(uploaded, allowance) << c.what;
            }
            // Releases of tiles out of view come least recently seen first.
            std::uint64_t previous = 0;
            for (const TileRelease& r : work.releases) {
                const auto seen = lastSeen.find({r.column, r.row});
                ASSERT_NE(seen, lastSeen.end());
                if (seen->second == number) continue;  // needed now: finer than needed, or replaced
                EXPECT_GE(seen->second, previous) << c.what;
                previous = seen->second;
            }
            // Every needed tile is drawn from something.
            EXPECT_EQ(work.draws.size(), fitted.size()) << c.what;
            for (const TileDraw& d : work.draws) {
                const auto held = textures.held.find({d.column, d.row});
                if (d.level != coarse->level) {
                    ASSERT_NE(held, textures.held.end()) << c.what;
                    EXPECT_EQ(held->second.first, d.level) << c.what;
                }
            }
            for (const TileNeed& t : fitted) lastSeen[{t.column, t.row}] = number;
            textures.carryOut(work, plan);
            EXPECT_LE(coarse->bytes + textures.bytes, c.budget) << c.what;
        };
        std::uint64_t number = 0;
        for (int step = 0; step <= 120; ++step) frame(step * 3.0, ++number);
        // Held still at the end, it settles and then stays idle.
        int frames = 0;
        while (plan.morePending() && frames < 200) {
            frame(360.0, ++number);
            ++frames;
        }
        EXPECT_FALSE(plan.morePending()) << c.what;
        for (const TileNeed& t : fitted) {
            if (t.level >= coarse->level) continue;
            const auto held = textures.held.find({t.column, t.row});
            ASSERT_NE(held, textures.held.end()) << c.what << ": " << t.column << "," << t.row;
            EXPECT_LE(held->second.first, t.level) << c.what;
        }
        const FramePlan still = plan.plan(fitted, c.budget, allowance);
        EXPECT_TRUE(still.uploads.empty()) << c.what;
        EXPECT_TRUE(still.releases.empty()) << c.what;
        EXPECT_FALSE(plan.morePending()) << c.what;
        EXPECT_EQ(plan.residentBytes(), coarse->bytes + textures.bytes) << c.what;
    }
}

}  // namespace
