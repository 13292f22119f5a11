// Building the tile grid: the tile source per border mode, the upload of
// every cell, and the release of the textures with the panorama.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"
#include "tiles/tile_border.h"
#include "viewer/tile_source_factory.h"
#include "viewer/zylinder_panorama.h"
#include "tests/viewer/whole_picture_load.h"

namespace {

// Each test here creates, binds or queries textures, so it needs a GL context and starts from GL
// state reset by resetGlState, which keeps a previous test's bindings or texture environment from
// changing the results.
class PanoramaLoad : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
    }
};

// Collects the texture names in tile order, with 0 for an empty slot. The numbers stay usable
// after the panorama is destroyed, so glIsTexture can later show whether each texture was deleted.
std::vector<GLuint> textureIds(const Panorama& panorama) {
    std::vector<GLuint> ids;
    for (const auto& tile : panorama.tiles) ids.push_back(tile ? tile->textureId() : 0);
    return ids;
}

// An empty slot (id 0) fails the check outright. alive is true before the panorama is destroyed
// and false after.
void expectAllTextures(const std::vector<GLuint>& ids, bool alive) {
    for (const GLuint id : ids) {
        ASSERT_NE(id, 0u);
        EXPECT_EQ(glIsTexture(id) == GL_TRUE, alive) << "texture " << id;
    }
}

// A 24-bit uncompressed TGA of `image` (3 components), bottom row first.
std::string writeTga(const Image& image, const char* stem) {
    // The process id in the name keeps test processes that run at the same time from writing the
    // same file.
    const std::string path = ::testing::TempDir() + stem + std::to_string(getpid()) + ".tga";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return std::string();
    // TGA header of 18 bytes: image type 2 (uncompressed true colour), width and height as
    // little-endian 16-bit values in bytes 12 to 15, 24 bits per pixel and descriptor 0
    // (bottom-left origin). For example, width 96 gives bytes 96, 0.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      static_cast<unsigned char>(image.width & 255),
                                      static_cast<unsigned char>(image.width >> 8),
                                      static_cast<unsigned char>(image.height & 255),
                                      static_cast<unsigned char>(image.height >> 8),
                                      24, 0};
    // ok collects every write's result, so the loop keeps going after a failure and the file is
    // still closed.
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.pixel(x, y);
            // TGA stores each pixel as blue, green, red, so the first three components are written
            // in reverse order.
            const unsigned char bgr[3] = {p[2], p[1], p[0]};
            ok = ok && std::fwrite(bgr, 1, 3, file) == 3;
        }
    // fclose runs before ok is read, so the file is always closed. A failed close, which can lose
    // buffered data, also makes the result empty.
    ok = std::fclose(file) == 0 && ok;
    return ok ? path : std::string();
}

// The load refuses them (tests/load/pipeline_test.cpp): there is no tile
// source to cut with.
TEST_F(PanoramaLoad, BorderModeWithoutTilesHasNoTileSource) {
    // Only modes 0, 1 and 2 have a tile source; any other value, negative or large, gives null.
    for (const int mode : {-1, 3, 42}) EXPECT_EQ(makeTileSource(mode), nullptr) << mode;
}

struct ModeCase {
    int borderMode;
    int columns;
    int rows;
};

TEST_F(PanoramaLoad, EveryCellBecomesAnUploadedTileOfItsMode) {
    // 1024 x 256 at tile size 128: a pitch of 128, or 126 with the software
    // ring; cells of this size have textures of their own.
    const ModeCase cases[] = {{0, 8, 2}, {1, 9, 3}, {2, 8, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.borderMode);
        auto panorama = loadedPanorama(positionImage(1024, 256), 128, c.borderMode);
        ASSERT_NE(panorama, nullptr);
        // For mode 1 the pitch is 126. 1024 pixels need 9 columns (8 × 126 = 1008 leaves 16), and
        // 256 pixels need 3 rows (2 × 126 = 252 leaves 4).
        ASSERT_EQ(panorama->columns, c.columns);
        ASSERT_EQ(panorama->rows, c.rows);
        // With one cell per page, tiles holds exactly one tile per cell, and tileAt(column, row)
        // reaches each of them.
        ASSERT_EQ(panorama->cellsPerPage, 1);
        ASSERT_EQ(panorama->tiles.size(), static_cast<size_t>(c.columns * c.rows));
        for (int row = 0; row < c.rows; ++row)
            for (int column = 0; column < c.columns; ++column) {
                const Tile* tile = panorama->tileAt(column, row);
                ASSERT_NE(tile, nullptr);
                EXPECT_EQ(glIsTexture(tile->textureId()), GL_TRUE);
                // A null image shows the load freed the tile's pixel copy once its texture was
                // uploaded.
                EXPECT_EQ(tile->image(), nullptr) << "pixel copy kept";
                // The tile's class follows the mode: mode 1 gives software-bordered tiles, mode 2
                // hardware-bordered tiles, and mode 0 neither.
                EXPECT_EQ(dynamic_cast<const TileWithBorderSW*>(tile) != nullptr, c.borderMode == 1);
                EXPECT_EQ(dynamic_cast<const TileWithBorderHW*>(tile) != nullptr, c.borderMode == 2);
            }
    }
}

TEST_F(PanoramaLoad, TilesAreUploadedForTheirColourFromTheTextureAndAlphaFromTheColour) {
    struct EnvCase {
        int components;
        GLint envMode;
        GLint filter;
    };
    const EnvCase cases[] = {{1, GL_REPLACE, GL_NEAREST}, {3, GL_DECAL, GL_LINEAR}, {1, GL_REPLACE, GL_LINEAR},
                             {4, GL_DECAL, GL_NEAREST}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        // The unit is set to GL_MODULATE before the load, so the read-back afterwards shows
        // whether the load changed it.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        auto panorama = loadedPanorama(positionImage(64, 32, c.components), 32, 1, c.filter);
        ASSERT_NE(panorama, nullptr);
        // The mode is the unit's: the load leaves it alone, the tiles carry
        // it for the draw.
        GLint envMode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        EXPECT_EQ(envMode, GL_MODULATE);
        // The expected mode depends only on the components: 1 gives GL_REPLACE, 3 or 4 give
        // GL_DECAL, whatever the filter.
        for (const auto& tile : panorama->tiles) EXPECT_EQ(tile->envMode(), c.envMode);
    }
}

struct PageCase {
    int borderMode;
    int tileSize;
    int columns, rows;          // of cells
    int pageColumns, pageRows;  // of the textures they share
};

// Small cells share the textures of their pages, square blocks of cells
// some 256 pixels a side; each page is a tile of the mode, uploaded, its
// pixel copy freed.
TEST_F(PanoramaLoad, SmallCellsShareTheTexturesOfTheirPages) {
    // 600 x 300: pitches of 4, 8, 32, 64 and, with the software ring, 2, 6,
    // 14 and 62.
    const PageCase cases[] = {
        {0, 4, 150, 75, 3, 2},  {1, 4, 300, 150, 3, 2}, {2, 4, 150, 75, 3, 2},  {0, 8, 75, 38, 3, 2},
        {1, 8, 100, 50, 3, 2},  {2, 8, 75, 38, 3, 2},   {1, 16, 43, 22, 3, 2},  {0, 32, 19, 10, 3, 2},
        {2, 64, 10, 5, 3, 2},   {1, 64, 10, 5, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("border " + std::to_string(c.borderMode) + ", tile " + std::to_string(c.tileSize));
        auto panorama = loadedPanorama(positionImage(600, 300), c.tileSize, c.borderMode);
        ASSERT_NE(panorama, nullptr);
        // For mode 1 at tile size 16 the pitch is 14, so 600 pixels need 43 columns (42 × 14 =
        // 588) and 300 need 22 rows (21 × 14 = 294).
        EXPECT_EQ(panorama->columns, c.columns);
        EXPECT_EQ(panorama->rows, c.rows);
        EXPECT_GT(panorama->cellsPerPage, 1);
        ASSERT_EQ(panorama->pageColumns, c.pageColumns);
        ASSERT_EQ(panorama->pageRows, c.pageRows);
        // Tiles are counted per page, not per cell: 3 × 2 pages hold, for example, 150 × 75 cells.
        ASSERT_EQ(panorama->tiles.size(), static_cast<size_t>(c.pageColumns * c.pageRows));
        for (const auto& tile : panorama->tiles) {
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(glIsTexture(tile->textureId()), GL_TRUE);
            EXPECT_EQ(tile->image(), nullptr) << "pixel copy kept";
            EXPECT_EQ(dynamic_cast<const TileWithBorderSW*>(tile.get()) != nullptr, c.borderMode == 1);
            EXPECT_EQ(dynamic_cast<const TileWithBorderHW*>(tile.get()) != nullptr, c.borderMode == 2);
        }
    }
}

// A cell that cannot join its page is refused, and the grid then cannot be
// finished: no page is drawn with a hole in it.
TEST_F(PanoramaLoad, ACellThatDoesNotFitItsPageIsRefused) {
    ZylinderPanorama panorama(4, 0, GL_LINEAR);
    TileSource source;
    source.setImage(positionImage(64, 32));
    source.setTileSize(4, 4);
    // A 4-pixel tile size gives cells small enough to share pages, so beginGrid sets up more than
    // one cell per page.
    ASSERT_TRUE(panorama.beginGrid(source.geometry()));
    ASSERT_GT(panorama.cellsPerPage, 1);
    auto fits = std::make_unique<Tile>();
    // A cell cut by the same source has exactly the size its page expects, so placeTile accepts
    // it.
    ASSERT_TRUE(fits->create(source.cutCell(0, 0)));
    EXPECT_TRUE(panorama.placeTile(0, 0, std::move(fits)));
    auto tooLarge = std::make_unique<Tile>();
    ASSERT_TRUE(tooLarge->create(positionImage(8, 8, 4)));
    // A 64 × 32 picture cut into 4-pixel cells gives 16 columns by 8 rows, so (15, 7) is the last
    // cell. An 8 × 8 picture with 4 components does not fit there, and placeTile rejects it.
    EXPECT_FALSE(panorama.placeTile(15, 7, std::move(tooLarge)));
    // After a refused cell, finishGrid fails and drops every tile rather than keeping a page with
    // a hole.
    EXPECT_FALSE(panorama.finishGrid(source.geometry(), ""));
    EXPECT_TRUE(panorama.tiles.empty());
}

TEST_F(PanoramaLoad, DestroyingThePanoramaDeletesItsTextures) {
    // A texture per cell, and pages of small cells.
    for (const int tileSize : {128, 32}) {
        SCOPED_TRACE(tileSize);
        // At tile size 128, a 512 × 256 picture gives 4 × 2 cells, each with its own texture (8).
        // At tile size 32 the cells share pages, and only 2 textures remain.
        auto panorama = loadedPanorama(positionImage(512, 256), tileSize, 2);
        ASSERT_NE(panorama, nullptr);
        const std::vector<GLuint> ids = textureIds(*panorama);
        ASSERT_EQ(ids.size(), tileSize == 128 ? 8u : 2u);
        expectAllTextures(ids, true);
        // Destroying the panorama must delete every texture it uploaded.
        panorama.reset();
        expectAllTextures(ids, false);
    }
}

TEST_F(PanoramaLoad, SourceWithoutPictureBuildsNothing) {
    ZylinderPanorama panorama(64, 0, GL_LINEAR);
    TileSource empty;
    // A source with no picture fails the load before any grid is set up, so columns stays 0.
    EXPECT_FALSE(loadWholePictureFrom(panorama, empty));
    EXPECT_TRUE(panorama.tiles.empty());
    EXPECT_EQ(panorama.columns, 0);
}

TEST_F(PanoramaLoad, PanoramaWithoutAGridDrawsNothing) {
    // A geometry-only panorama has columns but no tiles, so both drawRange and drawAll must leave
    // the cleared blue untouched.
    auto panorama = geometryOnlyPanorama(512, 128, 64, 0);
    ASSERT_NE(panorama, nullptr);
    ASSERT_GT(panorama->columns, 0);
    glMatrixMode(GL_PROJECTION);
    // With a perspective looking at the wall, anything drawn would cover the centre pixel.
    glLoadMatrixd(perspectiveMatrix(50.0, 512.0 / 384.0, 0.1, 10.0).data());
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    panorama->drawRange(0.0f, 6.0f);
    panorama->drawAll();
    glFinish();
    // (256, 192) is the centre of a 512 × 384 view.
    const Rgba centre = readBackPixel(256, 192);
    EXPECT_EQ(centre.r, 0);
    EXPECT_EQ(centre.b, 255);
}

TEST_F(PanoramaLoad, PictureReadByNameFromATgaFile) {
    const std::unique_ptr<Image> picture = positionImage(96, 40);
    const std::string path = writeTga(*picture, "orbisk_viewer_load_");
    ASSERT_FALSE(path.empty());
    // At tile size 32, 96 × 40 pixels give 3 columns (3 × 32 = 96) and 2 rows (32 leaves 8).
    ZylinderPanorama panorama(32, 0, GL_NEAREST);
    const bool loaded = loadWholePicture(panorama, path.c_str());
    // The file is removed before the result is asserted, so it is removed even when the load
    // fails.
    std::remove(path.c_str());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(panorama.columns, 3);
    EXPECT_EQ(panorama.rows, 2);
    EXPECT_FLOAT_EQ(panorama.width, 96.0f / 40.0f);

    // Cell (1, 0) holds picture columns 32..63 of the bottom rows 0..31,
    // bottom row first, as the texture's first row; the cells share one
    // page, in which they lie as in the picture.
    ASSERT_EQ(panorama.tiles.size(), 1u);
    std::vector<unsigned char> texels(96 * 40 * 3);
    glBindTexture(GL_TEXTURE_2D, panorama.tileAt(0, 0)->textureId());
    // Pack alignment 1 makes each row exactly width × 3 bytes. The default of 4 is restored after
    // the read.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    for (const int x : {0, 7, 31})
        for (const int y : {0, 13, 31}) {
            const unsigned char* texel = &texels[static_cast<size_t>((y * 96 + 32 + x) * 3)];
            const unsigned char* pixel = picture->pixel(32 + x, y);
            EXPECT_EQ(texel[0], pixel[0]) << x << "," << y;
            EXPECT_EQ(texel[1], pixel[1]) << x << "," << y;
        }
}

TEST_F(PanoramaLoad, UnreadablePictureLeavesTheGridAsItWas) {
    auto panorama = loadedPanorama(positionImage(128, 64), 32, 1);
    ASSERT_NE(panorama, nullptr);
    const std::vector<GLuint> ids = textureIds(*panorama);
    const int columns = panorama->columns;
    CapturedMessages quiet;
    EXPECT_FALSE(loadWholePicture(*panorama, "/nonexistent/orbisk/panorama.tga"));
    EXPECT_EQ(panorama->columns, columns);
    // A failed read leaves the grid as it was: the same texture names, all still alive.
    EXPECT_EQ(textureIds(*panorama), ids);
    expectAllTextures(ids, true);
}

TEST_F(PanoramaLoad, SecondLoadReplacesTheGrid) {
    auto panorama = loadedPanorama(positionImage(128, 64), 32, 0);
    ASSERT_NE(panorama, nullptr);
    const std::vector<GLuint> first = textureIds(*panorama);
    auto source = makeTileSource(0);
    source->setImage(positionImage(64, 64));
    // At tile size 32, a 64 × 64 picture gives 2 × 2 cells and a width of 64 / 64 = 1. The first
    // grid's textures must be deleted and the new ones alive.
    ASSERT_TRUE(loadWholePictureFrom(*panorama, *source));
    EXPECT_EQ(panorama->columns, 2);
    EXPECT_EQ(panorama->rows, 2);
    EXPECT_FLOAT_EQ(panorama->width, 1.0f);
    expectAllTextures(first, false);
    expectAllTextures(textureIds(*panorama), true);
}

}  // namespace
