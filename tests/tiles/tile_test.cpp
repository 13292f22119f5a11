// The plain tile: power-of-two sizing, its trace lines, the upload GL
// reports, and the texture name's life across del and download.
#include "tiles/tile.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// One input length and the texture side textureSizeFor must give for it.
struct SizeCase {
    int n;
    int expected;
};

// Lengths below 4, including zero, negatives and INT_MIN, give 4; others round up to the next
// power of two, so 5 gives 8 and 257 gives 512; anything over 1024 is capped there, so 1801 gives
// 1024 rather than 2048.
TEST(TextureSizeFor, RoundsUpToPowersOfTwoFromFourTo1024) {
    const SizeCase cases[] = {
        {INT_MIN, 4}, {-5, 4},    {0, 4},      {1, 4},      {3, 4},      {4, 4},       {5, 8},
        {8, 8},       {9, 16},    {255, 256},  {256, 256},  {257, 512},  {512, 512},   {513, 1024},
        {600, 1024},  {1024, 1024}, {1025, 1024}, {1801, 1024}, {5000, 1024}, {INT_MAX, 1024},
    };
    for (const auto& c : cases) EXPECT_EQ(textureSizeFor(c.n), c.expected) << "n = " << c.n;
}

// A tile made without create has texture name 0, zero sides, no image, and still reports three
// components.
TEST(Tile, StartsEmpty) {
    Tile tile;
    EXPECT_EQ(tile.textureId(), 0u);
    EXPECT_EQ(tile.width(), 0);
    EXPECT_EQ(tile.height(), 0);
    EXPECT_EQ(tile.components(), 3);
    EXPECT_EQ(tile.image(), nullptr);
}

// One source shape, the driver capability to assume, the tile sides expected from it, and the
// exact trace lines create must emit.
struct CreateCase {
    bool nonPowerOfTwo;  // the driver takes textures of any side
    int width, height, components;
    int tileWidth, tileHeight;
    Lines lines;
};

// Each case expects a discard traced first with id=0, since a fresh tile has no texture name yet;
// the copyWithResize line appears only when the copy's sides differ from the source's.
TEST(Tile, CreateSizesTheCopyAndTracesInOrder) {
    REQUIRE_GL_CONTEXT();
    const CreateCase cases[] = {
        {false, 256, 256, 3, 256, 256, {"Tile::discard(id=0)\n", "Tile::create(256x256x3)\n"}},
        {false, 9, 89, 3, 16, 128,
         {"Tile::discard(id=0)\n", "Tile::copyWithResize(resizing from 9x89 to 16x128)\n",
          "Tile::create(16x128x3)\n"}},
        {false, 600, 3, 1, 1024, 4,
         {"Tile::discard(id=0)\n", "Tile::copyWithResize(resizing from 600x3 to 1024x4)\n",
          "Tile::create(1024x4x1)\n"}},
        {false, 1801, 1024, 4, 1024, 1024,
         {"Tile::discard(id=0)\n", "Tile::copyWithResize(resizing from 1801x1024 to 1024x1024)\n",
          "Tile::create(1024x1024x4)\n"}},
        {true, 256, 256, 3, 256, 256, {"Tile::discard(id=0)\n", "Tile::create(256x256x3)\n"}},
        {true, 9, 89, 3, 9, 89, {"Tile::discard(id=0)\n", "Tile::create(9x89x3)\n"}},
        {true, 600, 3, 1, 600, 3, {"Tile::discard(id=0)\n", "Tile::create(600x3x1)\n"}},
        {true, 1, 1, 3, 1, 1, {"Tile::discard(id=0)\n", "Tile::create(1x1x3)\n"}},
        {true, 1801, 1024, 4, 1024, 1024,
         {"Tile::discard(id=0)\n", "Tile::copyWithResize(resizing from 1801x1024 to 1024x1024)\n",
          "Tile::create(1024x1024x4)\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.nonPowerOfTwo ? " any side" : " power-of-two sides"));
        // With a power-of-two driver 9x89 becomes 16x128; with an any-side driver only a side over
        // 1024 is scaled, so 1801x1024 is resized in both modes while 9x89 is kept.
        const ScopedTextureCaps driver(c.nonPowerOfTwo);
        auto source = coordinateImage(c.width, c.height, c.components);
        Tile tile;
        {
            // Only trace lines of category "t" written inside this block are collected, so the
            // size checks below run outside the capture.
            CapturedMessages captured("t");
            tile.create(*source);
            EXPECT_EQ(capturedLines(captured), c.lines);
        }
        EXPECT_EQ(tile.width(), c.tileWidth);
        EXPECT_EQ(tile.height(), c.tileHeight);
        EXPECT_EQ(tile.components(), c.components);
        ASSERT_NE(tile.image(), nullptr);
        EXPECT_EQ(tile.image()->width, c.tileWidth);
        EXPECT_EQ(tile.image()->height, c.tileHeight);
        EXPECT_EQ(tile.image()->components, c.components);
    }
}

// Needs no GL context: 8x4 already has power-of-two sides, so create copies it byte for byte into
// a separate Image with the same stride and alignment.
TEST(Tile, ExactCopyKeepsEveryByteAndTheCallersImage) {
    auto source = coordinateImage(8, 4, 3);
    Tile tile;
    tile.create(*source);
    ASSERT_NE(tile.image(), nullptr);
    ASSERT_NE(tile.image(), source.get());
    EXPECT_EQ(tile.image()->stride, source->stride);
    EXPECT_EQ(tile.image()->alignment, source->alignment);
    EXPECT_EQ(0, std::memcmp(tile.image()->data.get(), source->data.get(), source->byteCount()));
}

// When create takes ownership and no scaling is needed, the tile keeps the very Image it was given
// instead of copying it.
TEST(Tile, CreateTakingTheImageKeepsItWhenNoScalingIsNeeded) {
    auto source = coordinateImage(16, 4, 4);
    const Image* pixels = source.get();
    Tile tile;
    tile.create(std::move(source));
    EXPECT_EQ(tile.image(), pixels);
    EXPECT_EQ(tile.width(), 16);
    EXPECT_EQ(tile.height(), 4);
    EXPECT_EQ(tile.components(), 4);
}

// Rows of one colour each, 3 pixels of 3 bytes with no padding: read with the
// default alignment of 4, every row after the first would start 3 bytes late.
TEST(Tile, ScalingReadsTheSourceWithItsOwnRowAlignmentAndRestoresFour) {
    REQUIRE_GL_CONTEXT();
    const ScopedTextureCaps powerOfTwoOnly(false);
    // Three pixels of three bytes make 9-byte rows; the last argument gives the image row
    // alignment 1, so the rows are packed.
    Image source(3, 4, 3, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            // Every pixel in a row shares one colour, so widening 3 to 4 texels cannot blend
            // neighbours; row 3, for example, must read 130, 80, 7 in every column.
            source.pixel(x, y)[0] = static_cast<unsigned char>(40 * y + 10);
            source.pixel(x, y)[1] = static_cast<unsigned char>(200 - 40 * y);
            source.pixel(x, y)[2] = 7;
        }
    Tile tile;
    tile.create(source);
    ASSERT_NE(tile.image(), nullptr);
    ASSERT_EQ(tile.image()->width, 4);
    ASSERT_EQ(tile.image()->height, 4);
    EXPECT_EQ(tile.image()->alignment, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE("texel " + std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(tile.image()->pixel(x, y)[0], 40 * y + 10);
            EXPECT_EQ(tile.image()->pixel(x, y)[1], 200 - 40 * y);
            EXPECT_EQ(tile.image()->pixel(x, y)[2], 7);
        }
    // The scaling step must put GL_UNPACK_ALIGNMENT back to 4 after reading the source with its
    // own alignment.
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}

// A second create discards the old copy, tracing the live texture name, but leaves that name
// allocated and held by the tile.
TEST(Tile, CreateAgainReplacesTheCopyAndKeepsTheTexture) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(4, 4, 3));
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    const GLuint id = tile.textureId();
    CapturedMessages captured("t");
    tile.create(*coordinateImage(8, 8, 1));
    EXPECT_EQ(capturedLines(captured),
              (Lines{"Tile::discard(id=" + std::to_string(id) + ")\n", "Tile::create(8x8x1)\n"}));
    EXPECT_EQ(tile.textureId(), id);
    EXPECT_TRUE(glIsTexture(id));
    EXPECT_EQ(tile.components(), 1);
}

struct FormatCase {
    int components;
    GLenum format;
};

// A 5x3 source under a power-of-two driver must produce an 8x4 level whose internal format follows
// the component count.
TEST(Tile, UploadUsesTheFormatOfTheComponentCount) {
    REQUIRE_GL_CONTEXT();
    const ScopedTextureCaps powerOfTwoOnly(false);
    const FormatCase cases[] = {{1, GL_LUMINANCE}, {3, GL_RGB}, {4, GL_RGBA}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        // The unit's mode is set to something other than the requested GL_REPLACE so that any
        // change by download would show.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        Tile tile;
        tile.create(*coordinateImage(5, 3, c.components));
        CapturedMessages captured("t");
        tile.download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
        ASSERT_NE(tile.textureId(), 0u);
        // The download trace arrives as two captured pieces, the opening with the id and a
        // separate " finished" ending.
        EXPECT_EQ(capturedLines(captured),
                  (Lines{"Tile::download(id=" + std::to_string(tile.textureId()) + ")", " finished\n"}));
        glBindTexture(GL_TEXTURE_2D, tile.textureId());
        const TextureLevel level = boundTextureLevel();
        EXPECT_EQ(level.width, 8);
        EXPECT_EQ(level.height, 4);
        EXPECT_EQ(level.border, 0);
        EXPECT_EQ(level.internalFormat, static_cast<GLint>(c.format));
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, GL_CLAMP);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, GL_CLAMP);
        // The mode is the unit's: the upload records it for the drawer and
        // leaves the unit's own alone.
        EXPECT_EQ(tile.envMode(), GL_REPLACE);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_MODULATE);
    }
}

// The pixels GL holds for the bound texture, read back as tightly packed RGB.
std::vector<unsigned char> boundTexturePixels(int width, int height) {
    // Tightly packed means width * height * 3 bytes, so the pack alignment is set to 1 for the
    // read and set back to 4 afterwards.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// An 8x4 RGB source needs no resize, so every byte of the texture must equal coordinateValue for
// its texel and component.
TEST(Tile, UploadHoldsTheCopysPixels) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(8, 4, 3));
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, tile.textureId());
    const std::vector<unsigned char> pixels = boundTexturePixels(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(pixels[static_cast<size_t>((y * 8 + x) * 3 + c)], coordinateValue(x, y, c, 3))
                    << x << "," << y << " component " << c;
}

// Each of the 300 rounds must get a live name from download and have del delete it and reset the
// id to 0; the set then confirms no name from any round is still a texture.
TEST(Tile, DelAndDownloadAlternateWithoutLosingNames) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(8, 4, 3));
    std::set<GLuint> given;
    for (int round = 0; round < 300; ++round) {
        tile.download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
        const GLuint id = tile.textureId();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(glIsTexture(id));
        given.insert(id);
        tile.del();
        ASSERT_EQ(tile.textureId(), 0u);
        ASSERT_FALSE(glIsTexture(id)) << "round " << round;
    }
    for (GLuint id : given) EXPECT_FALSE(glIsTexture(id)) << id;
    // The copy survives all of it, so the last upload still has the pixels.
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, tile.textureId());
    const std::vector<unsigned char> pixels = boundTexturePixels(8, 4);
    // Texel (5,3) of an 8-wide image starts at byte (3 * 8 + 5) * 3 = 87.
    EXPECT_EQ(pixels[(3 * 8 + 5) * 3 + 0], coordinateValue(5, 3, 0, 3));
    EXPECT_EQ(pixels[(3 * 8 + 5) * 3 + 1], coordinateValue(5, 3, 1, 3));
}

// del on a tile that has a copy but no texture traces id=0, keeps the image, and a later download
// still yields a live name.
TEST(Tile, DelWithoutTextureTracesIdZeroAndLeavesTheTileUsable) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(4, 4, 3));
    {
        CapturedMessages captured("t");
        tile.del();
        EXPECT_EQ(capturedLines(captured), Lines{"Tile::del(id=0)\n"});
    }
    EXPECT_EQ(tile.textureId(), 0u);
    ASSERT_NE(tile.image(), nullptr);
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    EXPECT_NE(tile.textureId(), 0u);
    EXPECT_TRUE(glIsTexture(tile.textureId()));
}

// download does not delete a name it already holds, so the first stays allocated; the test deletes
// it itself.
TEST(Tile, SecondDownloadWithoutDelLeavesTheFirstNameAllocated) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(4, 4, 3));
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    GLuint first = tile.textureId();
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    EXPECT_NE(tile.textureId(), first);
    EXPECT_TRUE(glIsTexture(first));
    glDeleteTextures(1, &first);
}

// discard drops only the pixel copy; the texture name is kept and stays a valid texture.
TEST(Tile, DiscardFreesTheCopyAndKeepsTheTexture) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(4, 4, 3));
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    const GLuint id = tile.textureId();
    CapturedMessages captured("t");
    tile.discard();
    EXPECT_EQ(capturedLines(captured), Lines{"Tile::discard(id=" + std::to_string(id) + ")\n"});
    EXPECT_EQ(tile.image(), nullptr);
    EXPECT_EQ(tile.textureId(), id);
    EXPECT_TRUE(glIsTexture(id));
}

// The destructor runs del first and discard second, so discard already traces id=0, and the
// texture is gone afterwards.
TEST(Tile, DestructionDeletesTheTextureThenDiscards) {
    REQUIRE_GL_CONTEXT();
    auto tile = std::make_unique<Tile>();
    tile->create(*coordinateImage(4, 4, 3));
    tile->download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    const GLuint id = tile->textureId();
    CapturedMessages captured("t");
    tile.reset();
    EXPECT_EQ(capturedLines(captured), (Lines{"Tile::del(id=" + std::to_string(id) + ")\n", "Tile::discard(id=0)\n"}));
    EXPECT_FALSE(glIsTexture(id));
}

// With no texture bound and GL_MODELVIEW current, bind must bind the tile's name, and
// applyTextureMatrix followed by unbind must leave the matrix mode as GL_MODELVIEW.
TEST(Tile, BindBindsItsTextureAndChangesNoMatrix) {
    REQUIRE_GL_CONTEXT();
    Tile tile;
    tile.create(*coordinateImage(4, 4, 3));
    tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_MODELVIEW);
    tile.bind();
    tile.applyTextureMatrix();
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), tile.textureId());
    tile.unbind();
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

// Tile traces go only to category "t", so capturing "fmv" sees nothing even across a resize, an
// upload and destruction.
TEST(Tile, NoTracesWithoutTheCategory) {
    REQUIRE_GL_CONTEXT();
    CapturedMessages captured("fmv");
    {
        Tile tile;
        tile.create(*coordinateImage(9, 89, 3));
        tile.download(GL_REPLACE, GL_NEAREST, GL_CLAMP);
    }
    EXPECT_TRUE(captured.messages().empty());
}

}  // namespace
