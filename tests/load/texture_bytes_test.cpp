// The program's count of its texture bytes against the driver: panoramas of
// several sizes, tile sizes, border modes, filters and pixel kinds are loaded
// the way the program loads them, and the count grows by exactly what the
// driver says it holds for every level of every tile; deleting the panorama
// brings the count back to where it was.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "load/panorama_load.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/load/band_reader.h"
#include "tests/support/gl_test_context.h"
#include "tests/tiles/tile_test_support.h"
#include "tiles/texture_bytes.h"
#include "viewer/zylinder_panorama.h"

namespace {

// The bytes the driver holds for texture `id`, from what it reports of each
// level: its size (a kept border included) and the bits of its components.
// A texel of three bytes is kept in four, as drivers lay texels out on
// powers of two; the counts of a level beyond the last are 0.
uint64_t driverBytes(GLuint id) {
    glBindTexture(GL_TEXTURE_2D, id);
    uint64_t bytes = 0;
    for (GLint level = 0; level < 32; ++level) {
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0) break;
        GLint bits = 0;
        for (const GLenum component : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                       GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE}) {
            GLint size = 0;
            glGetTexLevelParameteriv(GL_TEXTURE_2D, level, component, &size);
            bits += size;
        }
        uint64_t texel = 1;
        while (texel * 8 < static_cast<uint64_t>(bits)) texel *= 2;
        bytes += static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * texel;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// The driver's bytes over every texture of `panorama`, each tile's own
// count checked against its texture on the way.
uint64_t panoramaDriverBytes(const ZylinderPanorama& panorama) {
    uint64_t total = 0;
    for (const auto& tile : panorama.tiles) {
        if (!tile) {
            ADD_FAILURE() << "a page without its tile";
            continue;
        }
        const uint64_t bytes = driverBytes(tile->textureId());
        EXPECT_EQ(tile->textureBytes(), bytes) << "tile of texture " << tile->textureId();
        total += bytes;
    }
    return total;
}

struct BandCase {
    const char* label;
    int border;
    int edge;  // the tile size
    int filter;
    int width;
    int height;
    bool powerOfTwoOnly;  // the path of a driver that takes only power-of-two sides
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.label; }

const BandCase kBandCases[] = {
    {"plain_4_pages", 0, 4, GL_LINEAR, 45, 19, false},
    {"sw_4_pages", 1, 4, GL_LINEAR, 19, 9, false},
    {"hw_4_pages", 2, 4, GL_LINEAR, 33, 17, false},
    {"plain_64", 0, 64, GL_LINEAR, 200, 90, false},
    {"sw_64", 1, 64, GL_LINEAR, 248, 133, false},
    {"hw_64", 2, 64, GL_LINEAR, 200, 90, false},
    {"sw_64_unfiltered", 1, 64, GL_NEAREST, 200, 90, false},
    {"plain_256", 0, 256, GL_LINEAR, 800, 300, false},
    {"sw_256", 1, 256, GL_LINEAR, 762, 254, false},
    {"hw_256_unfiltered", 2, 256, GL_NEAREST, 800, 300, false},
    {"plain_1024", 0, 1024, GL_LINEAR, 2048, 1024, false},
    {"sw_1024", 1, 1024, GL_LINEAR, 1100, 1030, false},
    {"hw_1024", 2, 1024, GL_LINEAR, 1500, 300, false},
    {"sw_64_power_of_two", 1, 64, GL_LINEAR, 200, 90, true},
    {"hw_256_power_of_two", 2, 256, GL_LINEAR, 800, 300, true},
    {"plain_4_power_of_two", 0, 4, GL_LINEAR, 19, 9, true},
};

class TextureBytesTest : public ::testing::TestWithParam<BandCase> {};

TEST_P(TextureBytesTest, CountIsWhatTheDriverHoldsAndGoesWithThePanorama) {
    REQUIRE_GL_CONTEXT();
    const BandCase& c = GetParam();
    TextureCaps caps = queryTextureCaps();
    if (c.powerOfTwoOnly) caps.nonPowerOfTwo = false;
    ScopedTextureCaps scoped(caps);

    const uint64_t before = textureBytesHeld();
    BandPlan plan;
    plan.width = c.width;
    plan.height = c.height;
    plan.band = 16;
    PanoramaLoad load("bands", std::make_unique<BandReader>(plan), emptySource(),
                      std::make_unique<ZylinderPanorama>(c.edge, c.border, c.filter));
    ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
    std::unique_ptr<ZylinderPanorama> panorama = load.takePanorama();
    ASSERT_TRUE(panorama);
    const uint64_t driver = panoramaDriverBytes(*panorama);
    EXPECT_GT(driver, 0u);
    EXPECT_EQ(textureBytesHeld() - before, driver);
    panorama.reset();
    EXPECT_EQ(textureBytesHeld(), before) << "the deleted panorama's textures are still counted";
}

INSTANTIATE_TEST_SUITE_P(Table, TextureBytesTest, ::testing::ValuesIn(kBandCases),
                         [](const ::testing::TestParamInfo<BandCase>& p) { return std::string(p.param.label); });

// Grey pictures keep one byte a texel, pictures with alpha four; written by
// netpbm's encoder and read by name, as the program reads them.
TEST(TextureBytes, GreyAndAlphaPicturesByName) {
    REQUIRE_GL_CONTEXT();
    EncodedFixtures fixtures;
    const struct {
        const char* recipe;
        const char* output;
        int components;
    } pictures[] = {
        {"pnmtopng grey.pgm > grey.png", "grey.png", 1},
        {"pnmtopng -force -alpha alpha.pgm grey.pgm > alpha.png", "alpha.png", 4},
    };
    for (const auto& p : pictures) {
        const std::string path = fixtures.make(p.recipe, p.output);
        ASSERT_FALSE(path.empty()) << p.recipe;
        for (const int border : {0, 1, 2}) {
            for (const int edge : {4, 16}) {
                SCOPED_TRACE(std::string(p.output) + ", border " + std::to_string(border) + ", tile " +
                             std::to_string(edge));
                const uint64_t before = textureBytesHeld();
                PanoramaLoad load(path.c_str(), std::make_unique<ZylinderPanorama>(edge, border, GL_LINEAR));
                ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
                std::unique_ptr<ZylinderPanorama> panorama = load.takePanorama();
                ASSERT_TRUE(panorama);
                ASSERT_EQ(panorama->tiles[0]->components(), p.components);
                const uint64_t driver = panoramaDriverBytes(*panorama);
                EXPECT_EQ(textureBytesHeld() - before, driver);
                panorama.reset();
                EXPECT_EQ(textureBytesHeld(), before);
            }
        }
    }
}

// A load stopped before its end deletes the tiles it uploaded, and their
// bytes leave the count with them.
TEST(TextureBytes, CancelledLoadLeavesNothingCounted) {
    REQUIRE_GL_CONTEXT();
    const uint64_t before = textureBytesHeld();
    {
        BandPlan plan;
        plan.width = 600;
        plan.height = 384;
        plan.band = 128;
        plan.holdAfterFirstBand = true;
        PanoramaLoad load("bands", std::make_unique<BandReader>(plan), emptySource(),
                          std::make_unique<ZylinderPanorama>(64, 0, GL_LINEAR));
        for (int i = 0; i < 500 && textureBytesHeld() == before; ++i) {
            ASSERT_EQ(load.advance(10.0), PanoramaLoad::State::Loading);
            load.waitForWork(10);
        }
        ASSERT_GT(textureBytesHeld(), before) << "no tile was uploaded before the stop";
        load.cancel();
        EXPECT_EQ(load.finish(), PanoramaLoad::State::Failed);
    }
    EXPECT_EQ(textureBytesHeld(), before);
}

}  // namespace
