// What the tiles do when the memory for their pixels cannot be had (they say
// so to the caller, who reports it), and what drawing them asks of GL.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tiles/tile.h"
#include "tiles/tile_border.h"
#include "tiles/tile_source.h"
#include "tiles/tile_source_border.h"

// The test binary is linked with --wrap for the GL state queries, so that a
// test can count the queries the code under test makes.
extern "C" {
void __real_glGetIntegerv(GLenum name, GLint* values);
void __real_glGetFloatv(GLenum name, GLfloat* values);
}

namespace {
int glQueries = 0;
}  // namespace

extern "C" {
void __wrap_glGetIntegerv(GLenum name, GLint* values) {
    ++glQueries;
    __real_glGetIntegerv(name, values);
}
void __wrap_glGetFloatv(GLenum name, GLfloat* values) {
    ++glQueries;
    __real_glGetFloatv(name, values);
}
}

namespace {

// What Image makes when its memory cannot be had: the sizes, no pixels.
std::unique_ptr<Image> imageWithoutMemory(int width, int height) {
    auto image = std::make_unique<Image>(width, height, 4, 4);
    image->data.reset();
    return image;
}

struct FailureCase {
    const char* name;
    // Makes a tile from a picture whose memory could not be had; true when
    // the call says so.
    std::function<bool()> reportsFailure;
};

TEST(TileMemory, ACopyThatCannotBeHadIsReportedAndTheProgramGoesOn) {
    REQUIRE_GL_CONTEXT();
    CapturedMessages boxes;
    const FailureCase cases[] = {
        {"Tile, taken over", [] { Tile t; return !t.create(imageWithoutMemory(16, 16)) && !t.image(); }},
        {"Tile, copied", [] { Tile t; return !t.create(*imageWithoutMemory(16, 16)) && !t.image(); }},
        {"Tile, taken over, scaled", [] { Tile t; return !t.create(imageWithoutMemory(13, 9)) && !t.image(); }},
        {"Tile, nothing", [] { Tile t; return !t.create(std::unique_ptr<Image>()) && !t.image(); }},
        {"software border", [] { TileWithBorderSW t; return !t.create(imageWithoutMemory(18, 18), 1) && !t.image(); }},
        {"software border, nothing",
         [] { TileWithBorderSW t; return !t.create(std::unique_ptr<Image>(), 1) && !t.image(); }},
        {"hardware border", [] { TileWithBorderHW t; return !t.create(imageWithoutMemory(18, 18), 1) && !t.image(); }},
        {"hardware border, copied",
         [] { TileWithBorderHW t; return !t.create(*imageWithoutMemory(11, 91), 1) && !t.image(); }},
        {"hardware border, nothing",
         [] { TileWithBorderHW t; return !t.create(std::unique_ptr<Image>(), 1) && !t.image(); }},
        {"plain source", [] { return TileSource().tileFromCell(imageWithoutMemory(16, 16)) == nullptr; }},
        {"software source", [] { return TileSourceWithBorderSW().tileFromCell(imageWithoutMemory(18, 18)) == nullptr; }},
        {"hardware source", [] { return TileSourceWithBorderHW().tileFromCell(imageWithoutMemory(18, 18)) == nullptr; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.reportsFailure()) << c.name;
    // The caller reports it; the tiles show no box of their own.
    EXPECT_TRUE(boxes.messages().empty()) << boxes.joinedText();
}

TEST(TileMemory, AFailedCreateKeepsTheTileAsItWas) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    ASSERT_TRUE(tile.create(coordinateImage(8, 4, 4)));
    EXPECT_FALSE(tile.create(imageWithoutMemory(32, 32)));
    EXPECT_EQ(tile.image(), nullptr);
    // Created again, the tile works as before.
    ASSERT_TRUE(tile.create(coordinateImage(8, 4, 4)));
    EXPECT_EQ(tile.width(), 8);
    EXPECT_EQ(tile.height(), 4);
}

// Drawing a tile of each kind, as the panorama does for every tile of every
// frame, asks GL nothing: a query waits for a threaded driver to catch up.
TEST(TileDrawing, AsksGLForNoStatePerTile) {
    REQUIRE_GL_CONTEXT();
    Tile plain;
    ASSERT_TRUE(plain.create(coordinateImage(16, 16, 4)));
    TileWithBorderSW software;
    ASSERT_TRUE(software.create(coordinateImage(18, 18, 4), 1));
    TileWithBorderHW hardware;
    ASSERT_TRUE(hardware.create(coordinateImage(18, 18, 4), 1));
    Tile* tiles[] = {&plain, &software, &hardware};
    for (Tile* tile : tiles) tile->download(GL_DECAL, GL_LINEAR, GL_CLAMP);

    glMatrixMode(GL_MODELVIEW);
    const int before = glQueries;
    for (int frame = 0; frame < 3; ++frame)
        for (Tile* tile : tiles) {
            tile->bind();
            tile->applyTextureMatrix();
            tile->unbind();
        }
    EXPECT_EQ(glQueries - before, 0);

    // And the drawing leaves the matrix mode the drawing code works in.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

}  // namespace
