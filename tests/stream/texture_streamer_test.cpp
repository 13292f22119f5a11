// A panorama streamed from its levels within a texture budget, drawn in a
// real GL context: the textures the driver holds never exceed the budget
// while the view sweeps the panorama, no frame shows a hole, and once the
// view rests its pixels show the picture at the level the window needs.
#include "stream/texture_streamer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/stream/streamed_build.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/coded_columns_shown.h"
#include "tests/viewer/position_code.h"
#include "tests/viewer/viewer_test_support.h"
#include "tiles/texture_caps.h"
#include "viewer/sphere_panorama.h"
#include "viewer/zylinder_viewer.h"

namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
constexpr int kPictureWidth = 8192;
constexpr int kPictureHeight = 1024;
constexpr std::uint64_t kBudget = 6u << 20;

// The bytes the driver says texture `id` takes, every level of it.
std::uint64_t driverBytes(GLuint id) {
    std::uint64_t bytes = 0;
    glBindTexture(GL_TEXTURE_2D, id);
    for (int level = 0; level < 16; ++level) {
        GLint width = 0, height = 0, r = 0, g = 0, b = 0, a = 0, l = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
        if (width == 0 || height == 0) break;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_RED_SIZE, &r);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_GREEN_SIZE, &g);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_BLUE_SIZE, &b);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_ALPHA_SIZE, &a);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_LUMINANCE_SIZE, &l);
        bytes += static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                 static_cast<std::uint64_t>(r + g + b + a + l) / 8u;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return bytes;
}

// Every texture the panorama holds or shows, each once.
std::uint64_t texturesHeld(const Panorama& panorama) {
    std::set<GLuint> ids;
    for (size_t i = 0; i < panorama.tiles.size(); ++i) {
        ids.insert(panorama.tiles[i]->textureId());
        ids.insert(panorama.tileShown(i)->textureId());
    }
    std::uint64_t bytes = 0;
    for (const GLuint id : ids) bytes += driverBytes(id);
    return bytes;
}

class TextureStreamerTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
        viewer.reshape(kWindowWidth, kWindowHeight);
        auto panorama = std::make_unique<ZylinderPanorama>(256, GetParam(), GL_LINEAR);
        ZylinderPanorama* drawn = panorama.get();
        const auto picture = positionCodedPicture(CodedAxis::Column, kPictureWidth, kPictureHeight);
        std::string failure;
        // A store budget of 0: in a file, read back on demand.
        streamer = buildStreamedPanorama(*drawn, *picture, kBudget, 0, &failure);
        ASSERT_TRUE(streamer) << failure;
        viewer.setPanorama(std::move(panorama));
        viewer.setAlpha(1.0f);
        panorama_ = drawn;
    }

    // The picture shown within `tolerance` picture pixels: the texels of
    // the level it is drawn at, and a pixel and a half for the rounding.
    void expectPictureShown(double tolerance) {
        expectCodedColumnsShown(viewer, kWindowWidth, kWindowHeight, kPictureWidth, kPictureHeight, tolerance);
    }

    // Draws until the streamer has nothing left to do (at most 400 frames),
    // checking the budget after every frame.
    void settle() {
        for (int frame = 0; frame < 400; ++frame) {
            viewer.draw();
            ASSERT_LE(streamer->residentBytes(), kBudget);
            if (!viewer.texturesPending()) return;
        }
        FAIL() << "the streamer never settled";
    }

    ZylinderViewer viewer;
    TextureStreamer* streamer = nullptr;  // the panorama's
    ZylinderPanorama* panorama_ = nullptr;
};

TEST_P(TextureStreamerTest, TheTexturesHeldNeverExceedTheBudgetWhileTheViewSweeps) {
    // The coarse level alone is a fraction of the budget, the whole picture
    // at full resolution more than it.
    ASSERT_LT(streamer->coarse().bytes, kBudget);
    ASSERT_GT(static_cast<std::uint64_t>(kPictureWidth) * kPictureHeight * 4u, kBudget);
    std::uint64_t most = 0;
    for (const float zoom : {1.0f, 3.0f, 8.0f}) {
        viewer.setZoom(zoom);
        for (float heading = 0.0f; heading < 360.0f; heading += 15.0f) {
            viewer.setHeading(heading);
            viewer.draw();
            const std::uint64_t held = texturesHeld(*panorama_);
            ASSERT_LE(held, kBudget) << "zoom " << zoom << " heading " << heading;
            ASSERT_LE(streamer->residentBytes(), kBudget);
            // The streamer's own count holds at least what the driver does.
            EXPECT_GE(streamer->residentBytes(), held);
            most = std::max(most, held);
        }
    }
    EXPECT_GT(streamer->uploads(), 0u);
    EXPECT_GT(streamer->releases(), 0u);
    EXPECT_GT(most, streamer->coarse().bytes) << "finer textures were held";
}

TEST_P(TextureStreamerTest, NoFrameShowsAHoleAndTheRestingViewIsSharp) {
    for (const float zoom : {1.0f, 6.0f}) {
        viewer.setZoom(zoom);
        for (const float heading : {10.0f, 130.0f, 275.0f}) {
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << " heading " << heading);
            viewer.setHeading(heading);
            // The first frame of a new view shows the coarse level where
            // nothing finer is resident yet: a texel of that level is 2^k
            // picture pixels.
            expectPictureShown(std::ldexp(1.0, streamer->coarse().level) + 1.5);
            settle();
            expectPictureShown(3.0);
        }
    }
}

// A checkerboard of single pixels is grey at every level but the picture's
// own: zoomed in to the ceiling, where the window needs level 0, the
// settled view shows black and white squares; before the finer textures
// come, only grey.
TEST_P(TextureStreamerTest, ZoomedInTheSettledViewShowsThePicturesOwnPixels) {
    auto panorama = std::make_unique<ZylinderPanorama>(256, GetParam(), GL_LINEAR);
    ZylinderPanorama* drawn = panorama.get();
    Image checker(kPictureWidth, kPictureHeight, 3, 1);
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x) {
            unsigned char* p = checker.pixel(x, y);
            p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
        }
    std::string failure;
    streamer = buildStreamedPanorama(*drawn, checker, kBudget, 64u << 20, &failure);
    ASSERT_TRUE(streamer) << failure;
    viewer.setPanorama(std::move(panorama));
    viewer.setAlpha(1.0f);
    viewer.setZoom(1000.0f);
    viewer.setHeading(200.0f);
    const auto extremes = [this](int& dark, int& bright) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.draw();
        glFinish();
        dark = bright = 0;
        // A step that is no multiple of the 16 pixels a zoomed-in texel
        // covers, so the samples fall at every place within the texels.
        for (int y = 5; y < kWindowHeight; y += 13)
            for (int x = 5; x < kWindowWidth; x += 13) {
                const Rgba pixel = readBackPixel(x, y);
                ASSERT_FALSE(pixel.r == 255 && pixel.b == 255 && pixel.g == 0) << "a hole at " << x << "," << y;
                if (pixel.g < 96) ++dark;
                if (pixel.g > 160) ++bright;
            }
    };
    int dark = 0, bright = 0;
    // Drawn without its supply, the panorama shows its coarse textures only.
    std::unique_ptr<TextureSupply> supply = drawn->takeTextureSupply();
    extremes(dark, bright);
    EXPECT_EQ(dark + bright, 0) << "the coarse level is grey";
    drawn->setTextureSupply(std::move(supply));
    settle();
    extremes(dark, bright);
    EXPECT_GT(dark, 100);
    EXPECT_GT(bright, 100);
}

// A photo sphere streams as a cylinder does: its tiles' finer textures come
// for the view, within the budget, up to the pole, and zoomed in the view
// shows the picture's own pixels.
TEST(SphereTextureStreamer, ASphereStreamsItsTexturesUpToThePole) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    ZylinderViewer viewer;
    viewer.reshape(kWindowWidth, kWindowHeight);
    const int width = 4096, height = 2048;
    Image checker(width, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = checker.pixel(x, y);
            p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
        }
    ZylinderPanorama grid(256, 1, GL_LINEAR);
    grid.requestedProjection = ProjectionChoice::Sphere;
    std::string failure;
    TextureStreamer* streamer = buildStreamedPanorama(grid, checker, kBudget, 64u << 20, &failure);
    ASSERT_TRUE(streamer) << failure;
    ASSERT_EQ(grid.shape.surface, Surface::Sphere);
    viewer.setSphere(SpherePanorama::fromGrid(grid));
    ASSERT_EQ(viewer.sphere()->textureSupply(), streamer) << "the supply goes with the tiles";
    viewer.setAlpha(1.0f);
    const auto settle = [&] {
        for (int frame = 0; frame < 400; ++frame) {
            viewer.draw();
            EXPECT_LE(streamer->residentBytes(), kBudget);
            if (!viewer.texturesPending()) return true;
        }
        return false;
    };
    const auto count = [&](int& dark, int& bright, int& holes) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.draw();
        glFinish();
        dark = bright = holes = 0;
        // A step that is no multiple of the 16 pixels a zoomed-in texel
        // covers, so the samples fall at every place within the texels.
        for (int y = 5; y < kWindowHeight; y += 13)
            for (int x = 5; x < kWindowWidth; x += 13) {
                const Rgba pixel = readBackPixel(x, y);
                if (pixel.r == 255 && pixel.b == 255 && pixel.g == 0) ++holes;
                if (pixel.g < 96) ++dark;
                if (pixel.g > 160) ++bright;
            }
    };
    int dark = 0, bright = 0, holes = 0;
    // Looking at the zenith, and near the horizon zoomed in.
    viewer.setPitch(-90.0f);
    ASSERT_TRUE(settle());
    count(dark, bright, holes);
    EXPECT_EQ(holes, 0);
    viewer.setPitch(-20.0f);
    viewer.setHeading(100.0f);
    viewer.setZoom(1000.0f);
    ASSERT_TRUE(settle());
    count(dark, bright, holes);
    EXPECT_EQ(holes, 0);
    EXPECT_GT(dark, 100);
    EXPECT_GT(bright, 100);
}

// The tiles a view needs and their levels are worked out again only when
// what they depend on changes: the pose, the window's size, the zoom, the
// view mode, the panorama. Otherwise the last choice serves, and it is
// always the one a streamer that never saw the earlier views makes.
struct ViewStep {
    const char* what;
    ViewWindow view;
    bool sphere;  // shown as the sphere made from the grid, from this step on
};

// A streamed panorama of `picture` (a sphere when `projection` says so)
// and its streamer.
struct StreamedScene {
    std::unique_ptr<ZylinderPanorama> grid;
    std::unique_ptr<SpherePanorama> sphere;
    TextureStreamer* streamer = nullptr;

    StreamedScene(const Image& picture, ProjectionChoice projection) : grid(new ZylinderPanorama(256, 1, GL_LINEAR)) {
        grid->requestedProjection = projection;
        std::string failure;
        streamer = buildStreamedPanorama(*grid, picture, kBudget, 64u << 20, &failure);
        EXPECT_TRUE(streamer) << failure;
    }
    void becomeSphere() {
        if (!sphere) sphere = SpherePanorama::fromGrid(*grid);
    }
    Panorama& shown() { return sphere ? static_cast<Panorama&>(*sphere) : *grid; }
};

bool sameNeeds(const std::vector<TileNeed>& a, const std::vector<TileNeed>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].column != b[i].column || a[i].row != b[i].row || a[i].level != b[i].level ||
            a[i].priority != b[i].priority)
            return false;
    return true;
}

std::string describe(const std::vector<TileNeed>& needs) {
    std::string text;
    for (const TileNeed& n : needs)
        text += std::to_string(n.column) + "," + std::to_string(n.row) + "@" + std::to_string(n.level) + " ";
    return text;
}

// Runs `steps` on one streamer, each view drawn until its textures are all
// there, one tile's upload a frame, and compares its choice with a fresh
// streamer's for the same view and panorama.
void expectChoicesKeptUntilTheViewChanges(const Image& picture, ProjectionChoice projection,
                                          const std::vector<ViewStep>& steps) {
    StreamedScene kept(picture, projection);
    ASSERT_TRUE(kept.streamer);
    std::vector<TileNeed> before;
    for (size_t i = 0; i < steps.size(); ++i) {
        const ViewStep& step = steps[i];
        SCOPED_TRACE(step.what);
        if (step.sphere) kept.becomeSphere();
        const std::uint64_t choices = kept.streamer->levelChoices();
        const std::uint64_t uploads = kept.streamer->uploads();
        bool pending = kept.streamer->update(kept.shown(), step.view, 1);
        EXPECT_EQ(kept.streamer->levelChoices(), choices + 1) << "worked out once for the change";
        const std::vector<TileNeed> chosen = kept.streamer->viewTiles();
        ASSERT_FALSE(chosen.empty());
        if (i > 0) {
            EXPECT_FALSE(sameNeeds(chosen, before)) << "the change changes the choice";
        }
        // Further frames of the same view go on uploading, one tile each,
        // on the choice kept.
        int frames = 1;
        for (; pending && frames < 400; ++frames) pending = kept.streamer->update(kept.shown(), step.view, 1);
        EXPECT_FALSE(pending);
        if (i == 0) {
            EXPECT_GT(kept.streamer->uploads(), uploads + 2) << "the first view's uploads take several frames";
            EXPECT_GT(frames, 2);
        }
        // A still view with everything there does nothing.
        const std::uint64_t uploadsSettled = kept.streamer->uploads();
        EXPECT_FALSE(kept.streamer->update(kept.shown(), step.view, 1));
        EXPECT_EQ(kept.streamer->uploads(), uploadsSettled);
        EXPECT_EQ(kept.streamer->levelChoices(), choices + 1) << "reused while the view stays";
        EXPECT_TRUE(sameNeeds(kept.streamer->viewTiles(), chosen));

        StreamedScene fresh(picture, projection);
        ASSERT_TRUE(fresh.streamer);
        if (kept.sphere) fresh.becomeSphere();
        fresh.streamer->update(fresh.shown(), step.view, 1);
        EXPECT_TRUE(sameNeeds(chosen, fresh.streamer->viewTiles()))
            << "kept:  " << describe(chosen) << "\nfresh: " << describe(fresh.streamer->viewTiles());
        before = chosen;
    }
    // The surface and its rows' level bias: once for each panorama shown.
    EXPECT_EQ(kept.streamer->surfacesMade(), kept.sphere ? 2u : 1u);
}

ViewWindow viewOf(double heading, double pitch, double verticalFov, int width, int height, double eye,
                  Surface surface) {
    ViewWindow view;
    view.heading = heading;
    view.pitch = pitch;
    view.lens.verticalFov = verticalFov;
    view.lens.aspect = static_cast<double>(width) / height;
    view.lens.eye = eye;
    view.lens.surface = surface;
    view.width = width;
    view.height = height;
    return view;
}

TEST(TextureStreamerViewChoice, ACylindersChoiceIsKeptUntilTheViewChanges) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    const auto picture = positionCodedPicture(CodedAxis::Column, kPictureWidth, kPictureHeight);
    constexpr Surface kCylinder = Surface::Cylinder;
    expectChoicesKeptUntilTheViewChanges(
        *picture, ProjectionChoice::Cylinder,
        {
            {"first view", viewOf(30, 0, 50, 512, 384, 0, kCylinder), false},
            {"turned", viewOf(75, 0, 50, 512, 384, 0, kCylinder), false},
            {"tilted", viewOf(75, 8, 50, 512, 384, 0, kCylinder), false},
            {"window resized", viewOf(75, 8, 50, 800, 300, 0, kCylinder), false},
            {"wide view", viewOf(75, 8, 50, 800, 300, 1, kCylinder), false},
            {"perspective again", viewOf(75, 8, 50, 800, 300, 0, kCylinder), false},
            {"zoomed in", viewOf(75, 8, 12.5, 800, 300, 0, kCylinder), false},
        });
}

// A sphere's tiles are chosen finer toward the poles by their rows' level
// bias, which the grid it is made from does not have.
TEST(TextureStreamerViewChoice, ASpheresChoiceIsKeptUntilTheViewOrThePanoramaChanges) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    const auto picture = positionCodedPicture(CodedAxis::Column, 4096, 2048);
    constexpr Surface kSphere = Surface::Sphere;
    expectChoicesKeptUntilTheViewChanges(
        *picture, ProjectionChoice::Sphere,
        {
            {"the grid", viewOf(30, -50, 50, 512, 384, 0, kSphere), false},
            {"the grid made a sphere", viewOf(30, -50, 50, 512, 384, 0, kSphere), true},
            {"turned", viewOf(80, -50, 50, 512, 384, 0, kSphere), true},
            {"tilted", viewOf(80, -75, 50, 512, 384, 0, kSphere), true},
            {"window resized", viewOf(80, -75, 50, 640, 480, 0, kSphere), true},
            {"wide view", viewOf(80, -75, 50, 640, 480, 1, kSphere), true},
            {"zoomed in", viewOf(80, -75, 20, 640, 480, 1, kSphere), true},
        });
}

INSTANTIATE_TEST_SUITE_P(BorderModes, TextureStreamerTest, ::testing::Values(0, 1));

}  // namespace
