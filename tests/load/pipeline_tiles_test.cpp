// The pipeline builds the same tiles as the whole-picture path: for every
// border mode, tile sizes from 4 to 1024, pictures whose sides are and are
// not multiples of the tiles' content, and every order a reader may tell
// its rows in, each texel of every tile is read back from GL and compared.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <typeinfo>
#include <vector>

#include "load/panorama_load.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/load/band_reader.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/rgb_jpeg_file.h"
#include "viewer/tile_source_factory.h"
#include "viewer/zylinder_panorama.h"
#include "tests/viewer/whole_picture_load.h"

namespace {

struct TilesCase {
    const char* label;
    int border;
    int edge;  // tile size, a power of two
    int width;
    int height;
    BandOrder order;
    int band;
};

void PrintTo(const TilesCase& c, std::ostream* os) { *os << c.label; }

// Content per tile: the edge, less the ring in border mode 1.
const TilesCase kCases[] = {
    {"sw_4_multiple", 1, 4, 2 * 9, 2 * 4, BandOrder::TopDown, 1},
    {"sw_4_not_multiple", 1, 4, 19, 9, BandOrder::TopDown, 3},
    {"plain_8_multiple", 0, 8, 8 * 6, 8 * 3, BandOrder::TopDown, 5},
    {"plain_8_not_multiple", 0, 8, 43, 13, BandOrder::TopDown, 2},
    {"hw_16_multiple", 2, 16, 16 * 5, 16 * 2, BandOrder::TopDown, 16},
    {"hw_16_not_multiple", 2, 16, 70, 21, BandOrder::TopDown, 4},
    {"sw_64_bottom_up", 1, 64, 62 * 4, 62 * 2 + 9, BandOrder::BottomUp, 7},
    {"hw_64_whole_at_end", 2, 64, 200, 90, BandOrder::WholeAtEnd, 0},
    {"plain_32_bottom_up", 0, 32, 100, 75, BandOrder::BottomUp, 1},
    {"sw_256_multiple", 1, 256, 254 * 3, 254, BandOrder::TopDown, 8},
    {"sw_256_not_multiple", 1, 256, 800, 300, BandOrder::TopDown, 8},
    {"plain_1024_multiple", 0, 1024, 2048, 1024, BandOrder::TopDown, 16},
    {"sw_1024_not_multiple", 1, 1024, 1100, 1030, BandOrder::TopDown, 16},
    {"hw_1024_not_multiple", 2, 1024, 1500, 300, BandOrder::TopDown, 1},
};

// Every texel of `level` of texture `id`, as RGB; none (sizes 0) beyond its
// last level.
std::vector<unsigned char> texels(GLuint id, GLint level, GLint& width, GLint& height) {
    glBindTexture(GL_TEXTURE_2D, id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// Both panoramas have the same grid, geometry and tiles, texel for texel in
// every mipmap level (the pipeline's are made on the worker).
void expectSameTiles(const ZylinderPanorama& whole, const ZylinderPanorama& piped) {
    ASSERT_EQ(piped.columns, whole.columns);
    ASSERT_EQ(piped.rows, whole.rows);
    ASSERT_EQ(piped.cellsPerPage, whole.cellsPerPage);
    ASSERT_EQ(piped.tiles.size(), whole.tiles.size());
    EXPECT_FLOAT_EQ(piped.width, whole.width);
    EXPECT_FLOAT_EQ(piped.tileHeight, whole.tileHeight);
    EXPECT_FLOAT_EQ(piped.lastTileHeight, whole.lastTileHeight);
    EXPECT_DOUBLE_EQ(piped.lastColumnAngle, whole.lastColumnAngle);
    // Small tiles share the textures of their pages.
    for (int row = 0; row < whole.pageRows; ++row) {
        for (int column = 0; column < whole.pageColumns; ++column) {
            const Tile& a = *whole.tileAt(column, row);
            const Tile& b = *piped.tileAt(column, row);
            ASSERT_EQ(typeid(b), typeid(a));
            ASSERT_EQ(b.width(), a.width());
            ASSERT_EQ(b.height(), a.height());
            EXPECT_EQ(b.image(), nullptr) << "the CPU copy stayed";
            ASSERT_NE(b.textureId(), 0u);
            for (GLint level = 0;; ++level) {
                GLint wa = 0, ha = 0, wb = 0, hb = 0;
                const std::vector<unsigned char> ta = texels(a.textureId(), level, wa, ha);
                const std::vector<unsigned char> tb = texels(b.textureId(), level, wb, hb);
                ASSERT_EQ(wb, wa) << "level " << level;
                ASSERT_EQ(hb, ha) << "level " << level;
                ASSERT_TRUE(ta == tb) << "tile (" << column << "," << row << ") differs at level " << level;
                if (wa == 0) {
                    // Filtered tiles larger than a texel have levels below 0.
                    if (piped.filter == GL_LINEAR && (a.width() > 1 || a.height() > 1)) {
                        EXPECT_GT(level, 1);
                    }
                    break;
                }
            }
        }
    }
}

std::unique_ptr<ZylinderPanorama> loadWhole(int edge, int border, std::unique_ptr<Image> picture) {
    auto panorama = std::make_unique<ZylinderPanorama>(edge, border, GL_LINEAR);
    std::unique_ptr<TileSource> source = makeTileSource(border);
    source->setImage(std::move(picture));
    EXPECT_TRUE(loadWholePictureFrom(*panorama, *source));
    return panorama;
}

class PipelineTilesTest : public ::testing::TestWithParam<TilesCase> {};

TEST_P(PipelineTilesTest, BuildsTheTilesOfTheWholePicturePath) {
    REQUIRE_GL_CONTEXT();
    const TilesCase& c = GetParam();
    const auto whole = loadWhole(c.edge, c.border, bandPicture(c.width, c.height));

    BandPlan plan;
    plan.width = c.width;
    plan.height = c.height;
    plan.band = c.band;
    plan.order = c.order;
    PanoramaLoad load("bands", std::make_unique<BandReader>(plan), emptySource(),
                      std::make_unique<ZylinderPanorama>(c.edge, c.border, GL_LINEAR));
    ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
    EXPECT_EQ(load.failure(), LoadFailure::NoFailure);
    EXPECT_FLOAT_EQ(load.progress(), 1.0f);
    const std::unique_ptr<ZylinderPanorama> piped = load.takePanorama();
    ASSERT_TRUE(piped);
    EXPECT_FALSE(load.takePanorama()) << "handed over twice";
    expectSameTiles(*whole, *piped);
}

INSTANTIATE_TEST_SUITE_P(Table, PipelineTilesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TilesCase>& p) { return std::string(p.param.label); });

// The JPEG reader, top row first, one row at a time, read by name.
TEST(PipelineTiles, JpegFileByNameGivesTheTilesOfPanoramaLoad) {
    REQUIRE_GL_CONTEXT();
    char directory[] = "/tmp/orbisk-pipeline-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string path = std::string(directory) + "/stripes.jpg";
    ASSERT_TRUE(writeRgbJpegFile(path.c_str(), 301, 133, 90, [](int y, unsigned char* row) {
        for (int x = 0; x < 301; ++x)
            for (int c = 0; c < 3; ++c) row[x * 3 + c] = bandPixel(x, y, c);
    }));
    for (const int border : {0, 1, 2}) {
        auto whole = std::make_unique<ZylinderPanorama>(64, border, GL_LINEAR);
        ASSERT_TRUE(loadWholePicture(*whole, path.c_str()));
        PanoramaLoad load(path.c_str(), std::make_unique<ZylinderPanorama>(64, border, GL_LINEAR));
        ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded) << "border " << border;
        EXPECT_EQ(load.name(), path);
        const std::unique_ptr<ZylinderPanorama> piped = load.takePanorama();
        ASSERT_TRUE(piped);
        SCOPED_TRACE("border " + std::to_string(border));
        expectSameTiles(*whole, *piped);
    }
    std::remove(path.c_str());
    rmdir(directory);
}

// PNG and TIFF files written by netpbm's encoders go through the pipeline by
// their content, whatever their name says, with the same tiles as the
// whole-picture path.
TEST(PipelineTiles, PngAndTiffFilesByNameGiveTheTilesOfPanoramaLoad) {
    REQUIRE_GL_CONTEXT();
    EncodedFixtures fixtures;
    const struct {
        const char* recipe;
        const char* output;
    } cases[] = {
        {"pnmtopng rgb.ppm > rgb.png", "rgb.png"},
        {"pnmtopng -interlace rgb.ppm > interlaced.png", "interlaced.png"},
        {"pnmtotiff -truecolor -lzw -rowsperstrip 3 rgb.ppm > rgb.tif", "rgb.tif"},
        {"pnmtopng grey.pgm > png-named.jpg", "png-named.jpg"},
    };
    for (const auto& c : cases) {
        const std::string path = fixtures.make(c.recipe, c.output);
        ASSERT_FALSE(path.empty()) << c.recipe;
        for (const int border : {0, 1, 2}) {
            SCOPED_TRACE(std::string(c.output) + ", border " + std::to_string(border));
            auto whole = std::make_unique<ZylinderPanorama>(8, border, GL_LINEAR);
            ASSERT_TRUE(loadWholePicture(*whole, path.c_str()));
            PanoramaLoad load(path.c_str(), std::make_unique<ZylinderPanorama>(8, border, GL_LINEAR));
            ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
            const std::unique_ptr<ZylinderPanorama> piped = load.takePanorama();
            ASSERT_TRUE(piped);
            ASSERT_GT(piped->rows, 1);
            expectSameTiles(*whole, *piped);
        }
    }
}

}  // namespace
