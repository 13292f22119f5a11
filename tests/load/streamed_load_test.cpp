// A picture whose textures pass the panorama's texture budget loads into a
// tile store as levels, by rows where the reader gives them, and the loaded
// panorama streams its finer textures: the settled view shows the picture,
// and the store's file goes with the panorama.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "load/panorama_load.h"
#include "stream/texture_streamer.h"
#include "tests/support/gl_test_context.h"
#include "tests/support/temporary_directory.h"
#include "tests/viewer/coded_columns_shown.h"
#include "tests/viewer/position_code.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/zylinder_viewer.h"

namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
constexpr int kPictureWidth = 4096;
constexpr int kPictureHeight = 512;
// Every tile's texture with its levels takes about 11 MB.
constexpr std::uint64_t kSmallBudget = 4u << 20;
constexpr std::uint64_t kLargeBudget = 64u << 20;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The position-coded picture written as a PPM, then by ImageMagick as
// `recipe` asks.
std::string writtenPicture(TemporaryDirectory& dir, const std::string& recipe, const std::string& output) {
    const auto picture = positionCodedPicture(CodedAxis::Column, kPictureWidth, kPictureHeight);
    const std::string ppm = dir.file("coded.ppm");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << kPictureWidth << " " << kPictureHeight << "\n255\n";
        for (int y = kPictureHeight - 1; y >= 0; --y)
            out.write(reinterpret_cast<const char*>(picture->pixel(0, y)), kPictureWidth * 3);
    }
    const std::string path = dir.file(output);
    const std::string command = "cd '" + dir.path() + "' && " + recipe + " coded.ppm " + output;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
}

struct StreamedCase {
    const char* what;
    const char* recipe;  // ImageMagick's command, given the PPM and the output
    const char* output;
    int border;
    bool storeInFile;
};

class StreamedLoad : public ::testing::TestWithParam<StreamedCase> {};

TEST_P(StreamedLoad, ThePanoramaStreamsItsTexturesFromTheStoreAndItsFileGoesWithIt) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    const StreamedCase c = GetParam();
    TemporaryDirectory dir;
    const std::string path = writtenPicture(dir, c.recipe, c.output);

    auto panorama = std::make_unique<ZylinderPanorama>(256, c.border, GL_LINEAR);
    panorama->textureBudget = kSmallBudget;
    panorama->storeBudget = c.storeInFile ? 1 : (1u << 30);
    PanoramaLoad load(path.c_str(), std::move(panorama));
    ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded) << load.readFailure().reason;
    EXPECT_TRUE(load.decodeProgress().streamed);
    std::unique_ptr<ZylinderPanorama> loaded = load.takePanorama();
    ASSERT_TRUE(loaded);
    const auto* streamer = dynamic_cast<const TextureStreamer*>(loaded->textureSupply());
    ASSERT_NE(streamer, nullptr);
    const std::string storeFile = streamer->storeFile();
    EXPECT_EQ(storeFile.empty(), !c.storeInFile);
    if (c.storeInFile) {
        EXPECT_TRUE(exists(storeFile)) << storeFile;
    }
    EXPECT_LE(streamer->residentBytes(), kSmallBudget);

    ZylinderViewer viewer;
    viewer.reshape(kWindowWidth, kWindowHeight);
    viewer.setPanorama(std::move(loaded));
    viewer.setAlpha(1.0f);
    for (const float zoom : {1.0f, 5.0f}) {
        viewer.setZoom(zoom);
        viewer.setHeading(95.0f);
        bool settled = false;
        for (int frame = 0; frame < 400 && !settled; ++frame) {
            viewer.draw();
            ASSERT_LE(streamer->residentBytes(), kSmallBudget);
            settled = !viewer.texturesPending();
        }
        ASSERT_TRUE(settled);
        SCOPED_TRACE(::testing::Message() << "zoom " << zoom);
        expectCodedColumnsShown(viewer, kWindowWidth, kWindowHeight, kPictureWidth, kPictureHeight, 3.0);
    }
    // The panorama goes, and its store's file with it.
    viewer.setPanorama(nullptr);
    if (c.storeInFile) {
        EXPECT_FALSE(exists(storeFile)) << storeFile;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, StreamedLoad,
    ::testing::Values(StreamedCase{"PNG by rows, store in a file", "convert", "f.png", 1, true},
                      StreamedCase{"PNG by rows, plain tiles", "convert", "f.png", 0, false},
                      StreamedCase{"interlaced PNG, whole", "convert -interlace PNG", "f.png", 1, false},
                      StreamedCase{"TIFF in strips by rows, OpenGL border", "convert -compress zip", "f.tif", 2, true},
                      StreamedCase{"TIFF stored upside down, whole", "convert -orient BottomLeft -flip", "f.tif", 1,
                                   true},
                      // cjpeg names its output with an option: the shell passes it the two names.
                      StreamedCase{"JPEG with a restart marker every MCU row, by rows in bands",
                                   "sh -c 'cjpeg -quality 98 -sample 1x1 -restart 1 -outfile \"$1\" \"$0\"'", "f.jpg",
                                   1, true}),
    [](const ::testing::TestParamInfo<StreamedCase>& param) { return std::to_string(param.index); });

// Within the budget, or for a panorama without one, every tile is a texture
// of its own as before.
TEST(StreamedLoadChoice, APictureWithinTheBudgetLoadsWhole) {
    REQUIRE_GL_CONTEXT();
    TemporaryDirectory dir;
    const std::string path = writtenPicture(dir, "convert", "f.png");
    for (const std::uint64_t budget : {kLargeBudget, std::uint64_t{0}}) {
        auto panorama = std::make_unique<ZylinderPanorama>(256, 1, GL_LINEAR);
        panorama->textureBudget = budget;
        PanoramaLoad load(path.c_str(), std::move(panorama));
        ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
        EXPECT_FALSE(load.decodeProgress().streamed);
        EXPECT_EQ(load.takePanorama()->textureSupply(), nullptr);
    }
    // Small tiles share pages and stay whole whatever the budget.
    auto panorama = std::make_unique<ZylinderPanorama>(32, 1, GL_LINEAR);
    panorama->textureBudget = kSmallBudget;
    PanoramaLoad load(path.c_str(), std::move(panorama));
    ASSERT_EQ(load.finish(), PanoramaLoad::State::Loaded);
    EXPECT_FALSE(load.decodeProgress().streamed);
}

// The choice itself: streamed when the tiles' textures pass the budget or
// the picture cannot be held in one piece, and only where it is possible.
TEST(StreamedLoadChoice, LoadsStreamedWhenTheTexturesPassTheBudget) {
    StreamSettings settings;
    settings.possible = true;
    settings.ring = 1;
    settings.textureBudget = 16u << 20;
    // 2048 x 1024: 256 x 256 tiles with their ring, 258 x 258 texels and a
    // third more for their levels, 32 of them: about 11.4 MB.
    EXPECT_FALSE(loadsStreamed(settings, 256, 2048, 1024, 3));
    EXPECT_TRUE(loadsStreamed(settings, 256, 4096, 1024, 3));
    settings.textureBudget = 1u << 30;
    EXPECT_FALSE(loadsStreamed(settings, 256, 16000, 3200, 3));
    // 30000 x 30000 RGB is past a signed 32-bit byte count.
    EXPECT_TRUE(loadsStreamed(settings, 256, 30000, 30000, 3));
    settings.possible = false;
    EXPECT_FALSE(loadsStreamed(settings, 256, 30000, 30000, 3));
}

}  // namespace
