// Frames of a sphere read back from the frame buffer: 3600 x 1800
// equirectangular pictures whose colours give their own position show, at
// every window pixel, the direction the camera looks through that pixel,
// worked out here by an independent ray model. Poses include the zenith and
// the nadir, the picture's seam and a tile corner near the pole; every
// border mode, with filtering on and off.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/gl_start_state.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/position_code.h"
#include "tests/viewer/viewer_test_support.h"
#include "viewer/sphere_panorama.h"
#include "viewer/tile_source_factory.h"
#include "viewer/zylinder_panorama.h"
#include "viewer/zylinder_viewer.h"
#include "tests/viewer/whole_picture_load.h"

namespace {

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
constexpr int kPictureWidth = 3600;  // a tenth of a degree a pixel
constexpr int kPictureHeight = 1800;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

enum class Axis { Column, Row };

std::unique_ptr<Image> codedSphere(Axis axis) {
    return positionCodedPicture(axis == Axis::Column ? CodedAxis::Column : CodedAxis::Row, kPictureWidth,
                                kPictureHeight);
}

struct Direction {
    double x, y, z;
};

Direction fromAngles(double longitude, double latitude) {
    return {std::cos(latitude) * std::cos(longitude), std::sin(latitude), std::cos(latitude) * std::sin(longitude)};
}

// The picture position the two frames' colours give, as a direction.
Direction decodedDirection(const unsigned char* columnCode, const unsigned char* rowCode) {
    const double x = decodePosition(columnCode, kPictureWidth);
    const double fromTop = decodePosition(rowCode, kPictureHeight);
    return fromAngles(x / kPictureWidth * 2.0 * kPi, (0.5 - fromTop / kPictureHeight) * kPi);
}

// The camera's ray through the centre of window pixel (px, py), y from the
// bottom: heading h turns the view toward longitude h, a positive pitch
// looks down, the vertical field is `fov` degrees.
Direction rayThrough(double heading, double pitch, double fov, int px, int py) {
    const double aspect = static_cast<double>(kWindowWidth) / kWindowHeight;
    const double half = std::tan(fov * kDegree / 2.0);
    const double ex = (2.0 * (px + 0.5) / kWindowWidth - 1.0) * half * aspect;
    const double ey = (2.0 * (py + 0.5) / kWindowHeight - 1.0) * half;
    const double ez = -1.0;
    // Undo the pitch: a rotation about x by -pitch.
    const double p = -pitch * kDegree;
    const double y1 = ey * std::cos(p) - ez * std::sin(p);
    const double z1 = ey * std::sin(p) + ez * std::cos(p);
    // Undo the turn toward the heading: about y by -(heading + 90).
    const double a = -(heading + 90.0) * kDegree;
    const double x2 = ex * std::cos(a) + z1 * std::sin(a);
    const double z2 = -ex * std::sin(a) + z1 * std::cos(a);
    const double length = std::sqrt(x2 * x2 + y1 * y1 + z2 * z2);
    return {x2 / length, y1 / length, z2 / length};
}

double degreesBetween(const Direction& a, const Direction& b) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    return std::acos(std::clamp(dot, -1.0, 1.0)) / kDegree;
}

struct Pose {
    const char* label;
    double heading, pitch, fov;
};

const Pose kPoses[] = {
    {"start", 180.0, 0.0, 50.0},
    {"zenith", 180.0, -90.0, 50.0},
    {"nadir", 30.0, 90.0, 50.0},
    {"across_the_seam", 0.0, 10.0, 50.0},
    // Column 1 begins at 25.6 degrees; the top row of tiles at 89.2.
    {"tile_corner_near_the_pole", 25.6, -85.0, 20.0},
    {"zoomed_in_at_a_tile_corner", 25.6, -63.6, 5.0},
};

struct ModeCase {
    const char* label;
    int borderMode;
    GLint filter;
    SpherePanorama::Mapping mapping;
};

const ModeCase kModes[] = {
    {"plain_linear", 0, GL_LINEAR, SpherePanorama::Mapping::PerPixel},
    {"sw_linear", 1, GL_LINEAR, SpherePanorama::Mapping::PerPixel},
    {"hw_linear", 2, GL_LINEAR, SpherePanorama::Mapping::PerPixel},
    {"plain_nearest", 0, GL_NEAREST, SpherePanorama::Mapping::PerPixel},
    {"sw_nearest", 1, GL_NEAREST, SpherePanorama::Mapping::PerPixel},
    {"hw_nearest", 2, GL_NEAREST, SpherePanorama::Mapping::PerPixel},
    // Texture coordinates at the patches' vertices, for drivers without
    // GLSL: fine patches keep them as exact.
    {"per_vertex_sw_linear", 1, GL_LINEAR, SpherePanorama::Mapping::PerVertex},
    {"per_vertex_plain_nearest", 0, GL_NEAREST, SpherePanorama::Mapping::PerVertex},
};

// The picture loaded as any panorama is, then laid on the sphere its shape
// names (a picture twice as wide as high is a full sphere).
std::unique_ptr<SpherePanorama> loadedSphere(Axis axis, int borderMode, GLint filter) {
    ZylinderPanorama grid(256, borderMode, filter);
    std::unique_ptr<TileSource> source = makeTileSource(borderMode);
    if (!source) return nullptr;
    source->setImage(codedSphere(axis));
    if (!loadWholePictureFrom(grid, *source) || grid.shape.surface != Surface::Sphere) return nullptr;
    std::unique_ptr<SpherePanorama> sphere = SpherePanorama::fromGrid(grid);
    EXPECT_TRUE(grid.tiles.empty());
    EXPECT_TRUE(sphere->extent() == SphereExtent{});
    return sphere;
}

// The share of window pixels within 0.1 degree of the ray model, and the
// worst error, for one pose.
struct Accuracy {
    double withinTenth;
    double worst;
};

std::vector<unsigned char> frameOf(SpherePanorama& panorama, const Pose& pose) {
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(pose.fov, static_cast<double>(kWindowWidth) / kWindowHeight, 0.01, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(pose.pitch, 1.0, 0.0, 0.0);
    glRotated(pose.heading + 90.0, 0.0, 1.0, 0.0);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    panorama.drawAll();
    std::vector<unsigned char> frame(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return frame;
}

Accuracy render(SpherePanorama& columns, SpherePanorama& rows, const Pose& pose) {
    const std::vector<unsigned char> columnFrame = frameOf(columns, pose);
    const std::vector<unsigned char> rowFrame = frameOf(rows, pose);
    size_t good = 0;
    double worst = 0.0;
    for (int py = 0; py < kWindowHeight; ++py)
        for (int px = 0; px < kWindowWidth; ++px) {
            const size_t at = (static_cast<size_t>(py) * kWindowWidth + static_cast<size_t>(px)) * 3;
            const double error = degreesBetween(decodedDirection(&columnFrame[at], &rowFrame[at]),
                                                rayThrough(pose.heading, pose.pitch, pose.fov, px, py));
            worst = std::max(worst, error);
            if (error <= 0.1) ++good;
        }
    return {static_cast<double>(good) / static_cast<double>(columnFrame.size() / 3), worst};
}

class SphereRender : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SphereRender, EveryPixelShowsItsRaysDirection) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    std::unique_ptr<SpherePanorama> columns = loadedSphere(Axis::Column, GetParam().borderMode, GetParam().filter);
    std::unique_ptr<SpherePanorama> rows = loadedSphere(Axis::Row, GetParam().borderMode, GetParam().filter);
    ASSERT_NE(columns, nullptr);
    ASSERT_NE(rows, nullptr);
    columns->setMapping(GetParam().mapping);
    rows->setMapping(GetParam().mapping);
    for (const Pose& pose : kPoses) {
        SCOPED_TRACE(pose.label);
        const Accuracy a = render(*columns, *rows, pose);
        EXPECT_GE(a.withinTenth, 0.99) << "worst " << a.worst << " degrees";
    }
    EXPECT_EQ(columns->mapping(), GetParam().mapping);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Modes, SphereRender, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return std::string(p.param.label); });

}  // namespace


namespace {

struct Viewport {
    unsigned width, height;
};

// A partial sphere in the viewer, turned, tilted and zoomed out against
// each of its edges: no window pixel shows what lies outside the picture
// (the magenta cleared before the frame), in windows of three shapes.
std::unique_ptr<SpherePanorama> croppedSphere(const char* gpano) {
    auto image = std::make_unique<Image>(800, 400, 3, 1);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x) {
            unsigned char* p = image->pixel(x, y);
            p[0] = static_cast<unsigned char>(x % 200);
            p[1] = static_cast<unsigned char>(100 + y % 100);
            p[2] = 40;
        }
    image->xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                             "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
                             "GPano:ProjectionType=\"equirectangular\" ") +
                 gpano + "/></rdf:RDF></x:xmpmeta>";
    ZylinderPanorama grid(128, 1, GL_LINEAR);
    std::unique_ptr<TileSource> source = makeTileSource(1);
    source->setImage(std::move(image));
    if (!loadWholePictureFrom(grid, *source) || grid.shape.surface != Surface::Sphere) return nullptr;
    return SpherePanorama::fromGrid(grid);
}

int outsidePixels(ZylinderViewer& viewer) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewer.setAlpha(1.0f);
    viewer.draw();
    glFinish();
    const int w = static_cast<int>(viewer.width()), h = static_cast<int>(viewer.height());
    std::vector<unsigned char> frame(static_cast<size_t>(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    int magenta = 0;
    for (size_t i = 0; i < frame.size(); i += 3)
        if (frame[i] == 255 && frame[i + 1] == 0 && frame[i + 2] == 255) ++magenta;
    return magenta;
}

TEST(PartialSphereRender, NothingOutsideShowsAtAnyEdge) {
    REQUIRE_GL_CONTEXT();
    const struct {
        const char* label;
        const char* gpano;
    } crops[] = {
        {"crop_180_by_90", "GPano:FullPanoWidthPixels=\"1600\" GPano:FullPanoHeightPixels=\"800\" "
                           "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                           "GPano:CroppedAreaLeftPixels=\"200\" GPano:CroppedAreaTopPixels=\"120\""},
        {"band_360_by_90", "GPano:FullPanoWidthPixels=\"800\" GPano:FullPanoHeightPixels=\"800\" "
                           "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                           "GPano:CroppedAreaLeftPixels=\"0\" GPano:CroppedAreaTopPixels=\"200\""},
        {"upper_cap_with_zenith", "GPano:FullPanoWidthPixels=\"1600\" GPano:FullPanoHeightPixels=\"800\" "
                                  "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                                  "GPano:CroppedAreaLeftPixels=\"600\" GPano:CroppedAreaTopPixels=\"0\""},
    };
    const Viewport windows[] = {{512, 384}, {512, 200}, {300, 384}};
    for (const auto& crop : crops)
        for (const Viewport& window : windows) {
            SCOPED_TRACE(testing::Message() << crop.label << " " << window.width << "x" << window.height);
            resetGlState();
            ZylinderViewer viewer;
            viewer.reshape(window.width, window.height);
            viewer.setSphere(croppedSphere(crop.gpano));
            ASSERT_NE(viewer.sphere(), nullptr);
            EXPECT_EQ(outsidePixels(viewer), 0) << "start view";
            const struct {
                const char* what;
                float turn, tilt, zoom;
            } pushes[] = {{"left", -1000, 0, 1}, {"right", 1000, 0, 1}, {"up", 0, -200, 1}, {"down", 0, 200, 1},
                          {"zoomed out", 0, 0, 0.01f}, {"zoomed out, up and left", -1000, -200, 0.01f},
                          {"zoomed out, down and right", 1000, 200, 0.01f}};
            for (const auto& push : pushes) {
                viewer.zoomBy(push.zoom);
                viewer.turn(push.turn);
                viewer.tilt(push.tilt);
                EXPECT_EQ(outsidePixels(viewer), 0) << push.what;
            }
        }
}

}  // namespace
