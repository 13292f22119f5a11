// The tiles a view needs and their levels, against a brute force over every
// window pixel: the picture position of each pixel's centre and of its
// neighbours', their differences, the scale factor and the level.
#include "stream/view_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stream/tile_pyramid.h"
#include "stream_test_scenes.h"
#include "viewer/view_rays.h"

namespace {

using TileKey = std::pair<int, int>;  // column, row

// The picture position of a direction, written out for each surface: the
// cylinder's wall is width / arc pixels from its axis, so a pixel is as high
// as it is wide; the sphere's picture spans its extent in equal steps of
// longitude and latitude.
struct Position {
    double x;
    double y;
};

Position pictureOf(const ViewDirection& d, const Scene& scene) {
    const double pi = 3.14159265358979323846;
    const double w = scene.pictureWidth, h = scene.pictureHeight;
    if (scene.sphere) {
        const SphereExtent& e = scene.extent;
        const double turn = w * 360.0 / e.longitudeSpan;
        double x = (d.wallAngle - e.left) / e.longitudeSpan * w;
        x = std::fmod(x, turn);
        if (x < 0.0) x += turn;
        const double south = 90.0 - e.top - e.latitudeSpan;
        return Position{x, (d.elevation - south) / e.latitudeSpan * h};
    }
    const double arc = scene.coverage * pi / 180.0;
    const double pixelsPerRadian = w / arc;
    const double turn = 2.0 * pi * pixelsPerRadian;
    double x = std::fmod(d.wallAngle * pi / 180.0 * pixelsPerRadian, turn);
    if (x < 0.0) x += turn;
    return Position{x, h * 0.5 + pixelsPerRadian * std::tan(d.elevation * pi / 180.0)};
}

double turnOf(const Scene& scene) {
    return scene.sphere ? scene.pictureWidth * 360.0 / scene.extent.longitudeSpan
                        : scene.pictureWidth * 360.0 / scene.coverage;
}

// Every tile some window pixel's centre falls on, with the finest level any
// of its pixels needs. Each pixel's derivatives are its differences with
// the neighbour on either side, the smaller taken along each axis: the
// finest level any one-sided difference (as GL's 2 x 2 quads take them)
// could choose.
std::map<TileKey, int> bruteForce(const Scene& scene, const ViewWindow& view, const GridGeometry& grid) {
    const int w = view.width, h = view.height;
    const double turn = turnOf(scene);
    // Positions of the pixels from -1 to w (and -1 to h), a ring around.
    const int stride = w + 2;
    std::vector<Position> at(static_cast<size_t>(stride) * static_cast<size_t>(h + 2));
    for (int y = -1; y <= h; ++y)
        for (int x = -1; x <= w; ++x)
            at[static_cast<size_t>(y + 1) * stride + static_cast<size_t>(x + 1)] = pictureOf(
                directionThrough(view.heading, view.pitch, view.lens, windowPointAt(x, y, w, h)), scene);
    const auto length = [&](const Position& a, const Position& b) {
        double dx = b.x - a.x;
        dx -= turn * std::round(dx / turn);
        return std::hypot(dx, b.y - a.y);
    };
    std::map<TileKey, int> tiles;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = [&](int dx, int dy) -> const Position& {
                return at[static_cast<size_t>(y + 1 + dy) * stride + static_cast<size_t>(x + 1 + dx)];
            };
            const Position& c = p(0, 0);
            if (!(c.x < scene.pictureWidth) || !(c.y >= 0.0) || !(c.y < scene.pictureHeight)) continue;
            const double alongX = std::min(length(c, p(1, 0)), length(p(-1, 0), c));
            const double alongY = std::min(length(c, p(0, 1)), length(p(0, -1), c));
            const double rho = std::max(alongX, alongY);
            const int column = std::min(static_cast<int>(c.x) / grid.pitchX, grid.columns - 1);
            const int row = std::min(static_cast<int>(c.y) / grid.pitchY, grid.rows - 1);
            const double bias = static_cast<size_t>(row) < scene.rowBias.size() ? scene.rowBias[row] : 0.0;
            const int last = lastLevelOf(tileWidthOf(grid, column), tileHeightOf(grid, row));
            int level = static_cast<int>(std::floor(std::log2(rho) + bias));
            level = std::max(0, std::min(level, last));
            const auto found = tiles.find({column, row});
            if (found == tiles.end())
                tiles[{column, row}] = level;
            else
                found->second = std::min(found->second, level);
        }
    return tiles;
}

class ViewLevelsAgainstBruteForce : public ::testing::TestWithParam<Scene> {};

TEST_P(ViewLevelsAgainstBruteForce, CoversEveryPixelsTileNeverCoarser) {
    const Scene& scene = GetParam();
    const GridGeometry grid = gridOf(scene);
    const ViewWindow view = viewOf(scene);
    const std::map<TileKey, int> expected = bruteForce(scene, view, grid);
    ASSERT_FALSE(expected.empty()) << "the view shows nothing of the picture";
    const std::vector<TileNeed> chosen = tilesForView(view, surfaceOf(scene), grid);

    std::map<TileKey, int> chosenLevels;
    for (const TileNeed& t : chosen) {
        EXPECT_TRUE(chosenLevels.emplace(TileKey{t.column, t.row}, t.level).second)
            << "tile " << t.column << "," << t.row << " listed twice";
    }
    int finer = 0;
    for (const auto& [key, level] : expected) {
        const auto found = chosenLevels.find(key);
        if (found == chosenLevels.end()) {
            ADD_FAILURE() << "tile " << key.first << "," << key.second << " shown but not chosen";
            continue;
        }
        // Sampling may take a level finer, never coarser, and never more
        // than one finer.
        EXPECT_LE(found->second, level) << "tile " << key.first << "," << key.second;
        EXPECT_GE(found->second, level - 1) << "tile " << key.first << "," << key.second;
        if (found->second < level) ++finer;
    }
    // What is chosen beyond the pixels' tiles lies next to them: the margin
    // of a cell's box, not tiles far away.
    int extra = 0;
    for (const auto& [key, level] : chosenLevels) {
        if (expected.count(key)) continue;
        ++extra;
        bool nextToShown = false;
        for (int dy = -1; dy <= 1 && !nextToShown; ++dy)
            for (int dx = -1; dx <= 1 && !nextToShown; ++dx) {
                const int column = (key.first + dx + grid.columns) % grid.columns;
                nextToShown = expected.count({column, key.second + dy}) > 0;
            }
        EXPECT_TRUE(nextToShown) << "tile " << key.first << "," << key.second << " chosen far from what is shown";
    }
    std::printf("[ %s ] %zu tiles shown, %zu chosen (%d beside them), %d a level finer\n", scene.what,
                expected.size(), chosen.size(), extra, finer);
    // Nearest the centre first.
    for (size_t i = 1; i < chosen.size(); ++i) EXPECT_LE(chosen[i - 1].priority, chosen[i].priority);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ViewLevelsAgainstBruteForce, ::testing::ValuesIn(levelScenes()),
                         [](const ::testing::TestParamInfo<Scene>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Poses, ViewLevelsAgainstBruteForce, ::testing::ValuesIn(poseScenes()),
                         [](const ::testing::TestParamInfo<Scene>& param) { return std::string(param.param.name); });

TEST(ViewLevels, TheCentreTileComesFirstAndIsNearest) {
    // A 40000 x 8000 cylinder at zoom 1 looking at wall angle 180 degrees:
    // picture x 20000, y 4000 lies under the window's centre.
    Scene scene = levelScenes().front();
    scene.heading = 180.0;
    scene.pitch = 0.0;
    const GridGeometry grid = gridOf(scene);
    const std::vector<TileNeed> chosen = tilesForView(viewOf(scene), surfaceOf(scene), grid);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(chosen.front().column, 20000 / 256);
    EXPECT_EQ(chosen.front().row, 4000 / 256);
    EXPECT_EQ(chosen.front().priority, 0.0);
}

TEST(ViewLevels, EmptyWindowOrGridChoosesNothing) {
    const Scene scene = levelScenes().front();
    ViewWindow view = viewOf(scene);
    view.width = 0;
    EXPECT_TRUE(tilesForView(view, surfaceOf(scene), gridOf(scene)).empty());
    EXPECT_TRUE(tilesForView(viewOf(scene), surfaceOf(scene), GridGeometry{}).empty());
}

}  // namespace
