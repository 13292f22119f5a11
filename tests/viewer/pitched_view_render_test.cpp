// Frames of a tall panorama tilted up and down from its start view, read
// back pixel by pixel: a pitched view's corners nearer the pole reach far
// round the wall, past the picture's seam at the start heading, and every
// one of its pixels must show the wall point the camera looks at there.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/gl_test_context.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/zylinder_viewer.h"

namespace {

// As tall as wide: the wall reaches 72 degrees up and down from the axis.
constexpr int kPictureSide = 256;
constexpr int kTileSize = 64;

// Pixel (x, y) of the picture is red x, green y, blue 128.
std::unique_ptr<Image> squarePositionImage() {
    auto image = std::make_unique<Image>(kPictureSide, kPictureSide, 3, 1);
    for (int y = 0; y < kPictureSide; ++y) {
        for (int x = 0; x < kPictureSide; ++x) {
            unsigned char* p = image->pixel(x, y);
            p[0] = static_cast<unsigned char>(x);
            p[1] = static_cast<unsigned char>(y);
            p[2] = 128;
        }
    }
    return image;
}

struct RenderCase {
    int borderMode;
    GLint filter;
};

struct Viewport {
    unsigned width;
    unsigned height;
};

class PitchedViewRender : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override {
        REQUIRE_GL_CONTEXT();
        resetGlState();
        viewer.reshape(512, 384);
        viewer.setPanorama(loadedPanorama(squarePositionImage(), kTileSize, GetParam().borderMode, GetParam().filter));
        ASSERT_NE(viewer.panorama(), nullptr);
        // Opaque from the first frame.
        viewer.setAlpha(1.0f);
    }

    // Draws the view over magenta and counts the pixels of `viewport` that
    // do not show, within a pixel and a half, the picture pixel the camera
    // model says they look at; the first few are described in `report`.
    int wrongPixels(const Viewport& viewport, std::string& report) {
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        viewer.draw();
        glFinish();
        std::vector<unsigned char> frame(static_cast<size_t>(viewport.width) * viewport.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, static_cast<GLsizei>(viewport.width), static_cast<GLsizei>(viewport.height), GL_RGBA,
                     GL_UNSIGNED_BYTE, frame.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        int wrong = 0;
        for (int py = 0; py < static_cast<int>(viewport.height); ++py) {
            for (int px = 0; px < static_cast<int>(viewport.width); ++px) {
                const unsigned char* pixel = &frame[(static_cast<size_t>(py) * viewport.width + px) * 4];
                const WallPoint seen =
                    wallPointSeen(viewer.heading(), viewer.pitch(), viewer.verticalFov(), static_cast<int>(viewport.width),
                                  static_cast<int>(viewport.height), px, py, kPictureSide, kPictureSide);
                double du = (pixel[0] + 0.5) - seen.u;
                du -= kPictureSide * std::round(du / kPictureSide);  // the wall is a circle
                const double dv = (pixel[1] + 0.5) - seen.v;
                if (pixel[2] == 128 && std::fabs(du) <= 1.5 && std::fabs(dv) <= 1.5) continue;
                if (++wrong <= 3)
                    report += "at " + std::to_string(px) + "," + std::to_string(py) + " expected " +
                              std::to_string(seen.u) + "," + std::to_string(seen.v) + ", colour " +
                              std::to_string(pixel[0]) + "," + std::to_string(pixel[1]) + "," +
                              std::to_string(pixel[2]) + "\n";
            }
        }
        return wrong;
    }

    ZylinderViewer viewer;
};

TEST_P(PitchedViewRender, EveryPixelOfAPitchedStartViewShowsItsWallPoint) {
    struct ViewCase {
        const char* label;
        // Arrow presses from the start view: a degree over the zoom each,
        // positive down.
        int tiltSteps;
        // Degrees turned after the tilt (a full turn lands on the start
        // heading again).
        float turn;
    };
    const ViewCase views[] = {
        {"start", 0, 0.0f},          {"down_x100", -100, 0.0f}, {"up_x100", 100, 0.0f},
        {"down_20", -20, 0.0f},      {"up_35", 35, 0.0f},       {"down_x100_full_turn", -100, 360.0f},
        {"up_x100_back_a_degree", 100, -1.0f},
    };
    const Viewport viewports[] = {{512, 384}, {300, 384}, {512, 200}};
    for (const Viewport& viewport : viewports) {
        viewer.reshape(viewport.width, viewport.height);
        for (const ViewCase& view : views) {
            viewer.reset();
            for (int i = 0; i < std::abs(view.tiltSteps); ++i) viewer.tilt(view.tiltSteps > 0 ? 1.0f : -1.0f);
            viewer.turn(view.turn);
            SCOPED_TRACE(::testing::Message() << view.label << " in " << viewport.width << "x" << viewport.height
                                              << ": heading " << viewer.heading() << " pitch " << viewer.pitch());
            std::string report;
            EXPECT_EQ(wrongPixels(viewport, report), 0) << report;
        }
    }
    viewer.reshape(512, 384);
}

INSTANTIATE_TEST_SUITE_P(BorderModes, PitchedViewRender,
                         ::testing::Values(RenderCase{0, GL_NEAREST}, RenderCase{1, GL_LINEAR},
                                           RenderCase{2, GL_NEAREST}),
                         [](const ::testing::TestParamInfo<RenderCase>& param) {
                             return "Mode" + std::to_string(param.param.borderMode) +
                                    (param.param.filter == GL_LINEAR ? "Linear" : "Nearest");
                         });

}  // namespace
