// The cylinder's size and the angles and heights of the tile grid, worked out
// from a tile source that holds a picture; no textures are involved.
#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/viewer_test_support.h"
#include "viewer/angle_units.h"
#include "viewer/zylinder_panorama.h"

namespace {

TEST(PanoramaGeometry, DefaultPictureWithSoftwareBorders) {
    auto panorama = geometryOnlyPanorama(1801, 345, 256, 1);
    ASSERT_NE(panorama, nullptr);
    EXPECT_EQ(panorama->columns, 8);
    EXPECT_EQ(panorama->rows, 2);
    EXPECT_FLOAT_EQ(panorama->width, 5.2202897f);
    EXPECT_FLOAT_EQ(panorama->height, 1.0f);
    EXPECT_NEAR(panorama->radius, 0.83083, 5e-6);
    EXPECT_NEAR(panorama->columnAngle, 0.88613, 5e-6);       // 254 pixels, 50.77 degrees
    EXPECT_NEAR(panorama->lastColumnAngle, 0.080241, 5e-7);  // 23 pixels
    EXPECT_NEAR(panorama->tileHeight, 0.73623, 5e-6);        // 254 pixels
    EXPECT_NEAR(panorama->lastTileHeight, 0.26377, 5e-6);    // 91 pixels
    EXPECT_DOUBLE_EQ(panorama->anglePerPixel, static_cast<double>(kTwoPi) / 1801.0);
    EXPECT_DOUBLE_EQ(panorama->angleStep, panorama->columnAngle / 16.0);  // 3.17 degrees
    EXPECT_NEAR(panorama->columnAngle * 180.0 / kPi, 50.77, 0.005);
}

struct StepCase {
    int width, height, tileSize;
    double stepDegrees;
};

// Strips bend in sixteenths of a column where those are 2 degrees or more,
// and in coarser steps that still divide the column where they are finer.
TEST(PanoramaGeometry, StripStepIsASixteenthOfAColumnOrAPowerOfTwoOfThoseUpToFourDegrees) {
    const StepCase cases[] = {
        {1801, 345, 256, 254.0 / 1801 * 360 / 16},  // 3.17: the default picture as before
        {512, 128, 64, 62.0 / 512 * 360 / 16},      // 2.72
        {8000, 1600, 256, 254.0 / 8000 * 360 / 4},  // 0.71 doubled twice: 2.86
        {16000, 3200, 256, 254.0 / 16000 * 360 / 2},  // 0.36 doubled three times: 2.86
        {64000, 1000, 64, 62.0 / 64000 * 360},        // 0.02 doubled four times, the whole column: 0.35
        {300, 100, 256, 254.0 / 300 * 360 / 16},      // 19.05: never made finer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto panorama = geometryOnlyPanorama(c.width, c.height, c.tileSize, 1);
        ASSERT_NE(panorama, nullptr);
        EXPECT_NEAR(panorama->angleStep * 180.0 / kPi, c.stepDegrees, 1e-6);
    }
}

struct GridCase {
    const char* what;
    int width;
    int height;
    int tileSize;
    int borderMode;
    int columns;
    int rows;
};

// The grid closes the circle and fills the wall's height exactly, whatever
// the last column and row are.
TEST(PanoramaGeometry, GridClosesTheCircleAndFillsTheWall) {
    const GridCase cases[] = {
        {"default picture, software borders", 1801, 345, 256, 1, 8, 2},
        {"default picture, plain tiles", 1801, 345, 256, 0, 8, 2},
        {"default picture, OpenGL borders", 1801, 345, 256, 2, 8, 2},
        {"narrower than a tile", 100, 50, 256, 0, 1, 1},
        {"narrower than a tile, software borders", 100, 50, 256, 1, 1, 1},
        {"exact multiple of the tile", 1024, 256, 256, 0, 4, 1},
        {"exact multiple of the bordered pitch", 1016, 508, 256, 1, 4, 2},
        {"one pixel wide", 1, 40, 64, 1, 1, 1},
        {"taller than wide", 300, 1000, 128, 2, 3, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto panorama = geometryOnlyPanorama(c.width, c.height, c.tileSize, c.borderMode);
        ASSERT_NE(panorama, nullptr);
        ASSERT_EQ(panorama->columns, c.columns);
        ASSERT_EQ(panorama->rows, c.rows);
        EXPECT_FLOAT_EQ(panorama->width, static_cast<float>(c.width) / static_cast<float>(c.height));
        EXPECT_NEAR(panorama->radius * 2.0 * kPi, panorama->width, 1e-6);
        EXPECT_NEAR(panorama->columnAngle * (c.columns - 1) + panorama->lastColumnAngle, kTwoPi, 1e-6);
        EXPECT_NEAR(panorama->tileHeight * static_cast<float>(c.rows - 1) + panorama->lastTileHeight,
                    panorama->height, 1e-6);
        EXPECT_GT(panorama->lastColumnAngle, 0.0);
        EXPECT_LE(panorama->lastColumnAngle, panorama->columnAngle);
        EXPECT_GT(panorama->lastTileHeight, 0.0f);
        EXPECT_LE(panorama->lastTileHeight, panorama->tileHeight);
    }
}

TEST(PanoramaGeometry, ExactMultipleGivesAFullLastColumnAndRow) {
    auto panorama = geometryOnlyPanorama(1016, 508, 256, 1);
    ASSERT_NE(panorama, nullptr);
    EXPECT_DOUBLE_EQ(panorama->lastColumnAngle, panorama->columnAngle);
    EXPECT_FLOAT_EQ(panorama->lastTileHeight, panorama->tileHeight);
}

}  // namespace
