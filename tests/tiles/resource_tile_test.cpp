// The loading-screen picture made into a tile straight from the executable.
#include "tiles/resource_tile.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/message_output.h"
#include "platform/resources.h"
#include "tests/support/captured_messages.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"

namespace {

using Lines = std::vector<std::string>;

TEST(LoadTileFromResource, LoadingPictureBecomesA256By64RgbaTile) {
    REQUIRE_GL_CONTEXT();
    std::unique_ptr<Tile> tile;
    {
        CapturedMessages captured("t");
        tile = loadTileFromResource("Loading.tga");
        // The discard comes before the create, and no other tile message is written during
        // loading.
        EXPECT_EQ(capturedLines(captured), (Lines{"Tile::discard(id=0)\n", "Tile::create(256x64x4)\n"}));
    }
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->width(), 256);
    EXPECT_EQ(tile->height(), 64);
    EXPECT_EQ(tile->components(), 4);
    // No GL texture exists until download() is called below.
    EXPECT_EQ(tile->textureId(), 0u);
    // The decoded picture is the tile's copy itself: nothing else is kept.
    ASSERT_NE(tile->image(), nullptr);
    EXPECT_EQ(tile->image()->width, 256);
    EXPECT_EQ(tile->image()->height, 64);

    // The level read back must match the picture's 256x64 size and RGBA format.
    tile->download(GL_REPLACE, GL_LINEAR, GL_CLAMP);
    glBindTexture(GL_TEXTURE_2D, tile->textureId());
    const TextureLevel level = boundTextureLevel();
    EXPECT_EQ(level.width, 256);
    EXPECT_EQ(level.height, 64);
    EXPECT_EQ(level.internalFormat, GL_RGBA);
}

class LoadTileFromResourceDeath : public ::testing::Test {
protected:
    // The threadsafe style runs each death test in a fresh run of the test binary, not in a forked
    // copy of this process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(LoadTileFromResourceDeath, UnrecognisedFormatEndsWithAnErrorBox) {
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            loadTileFromResource("Loading.bmp");
        },
        ::testing::ExitedWithCode(1), "\\[Error\\|Stop\\]Unkown file format for Loading\\.bmp");
}

TEST_F(LoadTileFromResourceDeath, MissingResourceEndsWithAnErrorBoxNamingIt) {
    EXPECT_EXIT(
        {
            setMessageSinkForTesting(printBoxToStandardError);
            loadTileFromResource("Nowhere.tga");
        },
        ::testing::ExitedWithCode(1), "\\[Error\\|Stop\\]Unable to load resource Nowhere\\.tga");
}

TEST_F(LoadTileFromResourceDeath, UnreadableResourceEndsWithAnErrorBoxNamingIt) {
    // A ten-byte entry and an empty one, both expected to end loading with an error; the null
    // entry closes the table.
    static const unsigned char kTruncated[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    static const EmbeddedResource kTable[] = {
        {"BROKEN.TGA", kTruncated, sizeof kTruncated},
        {"EMPTY.TGA", nullptr, 0},
        {nullptr, nullptr, 0},
    };
    // Each name gets its own death test, and the table is installed inside the child before
    // loading.
    for (const char* name : {"Broken.tga", "Empty.tga"}) {
        EXPECT_EXIT(
            {
                setEmbeddedResourceTableForTesting(kTable);
                setMessageSinkForTesting(printBoxToStandardError);
                loadTileFromResource(name);
            },
            ::testing::ExitedWithCode(1), std::string("\\[Error\\|Stop\\]Unable to load resource ") + name)
            << name;
    }
}

}  // namespace
