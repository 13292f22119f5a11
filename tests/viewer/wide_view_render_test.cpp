// Frames of wide views read back from the frame buffer: position-coded
// pictures on the cylinder and on the sphere, drawn by the viewer from an eye
// behind the centre, show at every window pixel the direction that the
// published projection (wide_view_model.h) puts there: a Pannini view of
// 150 degrees, the little planet at the nadir, views between.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app/gl_start_state.h"
#include "tests/support/gl_test_context.h"
#include "tests/viewer/position_code.h"
#include "tests/viewer/viewer_test_support.h"
#include "tests/viewer/whole_picture_load.h"
#include "tests/viewer/wide_view_model.h"
#include "viewer/sphere_panorama.h"
#include "viewer/tile_source_factory.h"
#include "viewer/zylinder_viewer.h"

namespace {

using wide_view_model::Direction;
using wide_view_model::kDegree;
using wide_view_model::kPi;

constexpr int kWindowWidth = 512;
constexpr int kWindowHeight = 384;
// 3600 pixels over 360 degrees is a tenth of a degree a pixel. That is also the error each window
// pixel is allowed below.
constexpr int kPictureWidth = 3600;  // a tenth of a degree a pixel
// A sphere is twice as wide as high; the cylinder reaches 60 degrees up and
// down: its height is 2 tan 60 radii of W / 2π.
constexpr int kSphereHeight = 1800;
// The cylinder's radius is 3600 / 2π = 572.96 pixels, and 2 × tan 60° × 572.96 = 1984.8, rounded
// to 1985.
constexpr int kCylinderHeight = 1985;

// Position codes that survive filtering and mipmap levels (position_code.h).
enum class Axis { Column, Row };

// One picture codes each pixel's column and the other its row. The same view drawn from both gives
// both coordinates of whatever shows at a window pixel.
std::unique_ptr<Image> codedPicture(Axis axis, int height) {
    return positionCodedPicture(axis == Axis::Column ? CodedAxis::Column : CodedAxis::Row, kPictureWidth, height);
}

// A unit direction: y up, x toward longitude 0, z toward longitude 90.
struct Vector {
    double x, y, z;
};

// Longitude 90 at latitude 0 gives (0, 0, 1); latitude 90 gives (0, 1, 0) whatever the longitude.
Vector fromAngles(double longitudeDegrees, double latitudeDegrees) {
    const double lon = longitudeDegrees * kDegree, lat = latitudeDegrees * kDegree;
    return {std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
}

// The angle between two unit vectors, from their dot product. The clamp keeps acos defined when
// rounding pushes the product just past ±1.
double degreesBetween(const Vector& a, const Vector& b) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    return std::acos(std::clamp(dot, -1.0, 1.0)) / kDegree;
}

// The direction from the centre of the picture point the two frames' colours
// give: on the sphere its longitude and latitude, on the cylinder its wall
// angle and the elevation of its height over the radius.
Vector decodedDirection(bool sphere, const unsigned char* columnCode, const unsigned char* rowCode) {
    // The height must match the picture drawn, or the row code decodes to the wrong place.
    const int height = sphere ? kSphereHeight : kCylinderHeight;
    const double x = decodePosition(columnCode, kPictureWidth);
    const double fromTop = decodePosition(rowCode, height);
    // Column 900 of 3600 is longitude 90.
    const double longitude = x / kPictureWidth * 360.0;
    // Latitude falls from 90 at the top row to -90 at the bottom: 450 rows down of 1800 is 45
    // degrees.
    if (sphere) return fromAngles(longitude, 90.0 - fromTop / height * 180.0);
    // On the cylinder, height is measured against the radius: the top row gives atan2(992.5,
    // 572.96), which is 60 degrees.
    const double radius = kPictureWidth / (2.0 * kPi);
    return fromAngles(longitude, std::atan2(height * 0.5 - fromTop, radius) / kDegree);
}

// Returns null when there is no tile source, when the load fails, or when the grid's surface is
// not the one the view asks for. The last check is what makes the casts in show match what was
// built.
std::unique_ptr<Panorama> loaded(Axis axis, bool sphere, GLint filter) {
    auto grid = std::make_unique<ZylinderPanorama>(256, 1, filter);
    std::unique_ptr<TileSource> source = makeTileSource(1);
    if (!source) return nullptr;
    source->setImage(codedPicture(axis, sphere ? kSphereHeight : kCylinderHeight));
    if (!loadWholePictureFrom(*grid, *source)) return nullptr;
    if ((grid->shape.surface == Surface::Sphere) != sphere) return nullptr;
    // The sphere is drawn from a SpherePanorama made from the loaded grid; the cylinder is drawn
    // from the grid itself.
    if (sphere) return SpherePanorama::fromGrid(*grid);
    return grid;
}

// One parameter of the render test: the instance's name, the surface, the eye distance, then the
// zoom, pitch and heading given to the viewer.
struct View {
    const char* label;
    bool sphere;
    double eye;
    float zoom, pitch, heading;
    // The little planet shrinks the picture around the nadir to over a
    // degree a window pixel: a filtered blend of so many codes names no one
    // place, so that view reads the nearest texel.
    GLint filter;
};

// Zoom 0.01 asks for the widest field the viewer allows. Pitch 90 looks straight down for the
// little planet, and -90 straight up.
const View kViews[] = {
    {"pannini_1_widest", false, 1.0, 0.01f, 0.0f, 200.0f, GL_LINEAR},
    {"pannini_1_start_zoom", false, 1.0, 1.0f, 0.0f, 359.0f, GL_LINEAR},
    {"pannini_half", false, 0.5, 0.5f, 0.0f, 10.0f, GL_LINEAR},
    {"pannini_1_widest_nearest", false, 1.0, 0.01f, 0.0f, 90.0f, GL_NEAREST},
    {"stereographic_little_planet", true, 1.0, 0.01f, 90.0f, 30.0f, GL_NEAREST},
    {"stereographic_horizon", true, 1.0, 0.6f, 0.0f, 180.0f, GL_LINEAR},
    {"stereographic_zenith", true, 1.0, 0.8f, -90.0f, 0.0f, GL_LINEAR},
    {"general_perspective_half", true, 0.5, 0.5f, 35.0f, 100.0f, GL_LINEAR},
    {"perspective_sphere", true, 0.0, 1.0f, 20.0f, 350.0f, GL_LINEAR},
};

// Lets googletest print a parameter by its label.
void PrintTo(const View& v, std::ostream* os) { *os << v.label; }

// Uncovered pixels keep the magenta clear colour. glFinish completes the frame before it is read.
// Rows are read from the window's bottom, which is why py = 0 maps to y = -1 below. The pack
// alignment goes back to 4, OpenGL's default, for later reads.
std::vector<unsigned char> frameOf(ZylinderViewer& viewer) {
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    viewer.setAlpha(1.0f);
    viewer.draw();
    glFinish();
    std::vector<unsigned char> frame(static_cast<size_t>(kWindowWidth) * kWindowHeight * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWindowWidth, kWindowHeight, GL_RGB, GL_UNSIGNED_BYTE, frame.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return frame;
}

// The window's size is set before the panorama and the view's values. Release and cast hand the
// panorama's ownership to the viewer as the type `loaded` made for this surface. A null panorama
// stays null and is caught by the shown() assertions in the test.
void show(ZylinderViewer& viewer, std::unique_ptr<Panorama> panorama, const View& view) {
    viewer.reshape(kWindowWidth, kWindowHeight);
    if (view.sphere)
        viewer.setSphere(std::unique_ptr<SpherePanorama>(static_cast<SpherePanorama*>(panorama.release())));
    else
        viewer.setPanorama(std::unique_ptr<ZylinderPanorama>(static_cast<ZylinderPanorama*>(panorama.release())));
    viewer.setEyeDistance(view.eye);
    viewer.setZoom(view.zoom);
    viewer.setPitch(view.pitch);
    viewer.setHeading(view.heading);
}

class WideViewRender : public ::testing::TestWithParam<View> {};

// Each window pixel's two codes are decoded to a direction and compared with the direction the
// published projection puts there.
TEST_P(WideViewRender, EveryPixelShowsTheProjectionsDirection) {
    REQUIRE_GL_CONTEXT();
    resetGlState();
    glViewport(0, 0, kWindowWidth, kWindowHeight);
    const View& view = GetParam();
    // Two viewers with the same view: one draws the column code and one the row code.
    ZylinderViewer columns, rows;
    show(columns, loaded(Axis::Column, view.sphere, view.filter), view);
    show(rows, loaded(Axis::Row, view.sphere, view.filter), view);
    ASSERT_NE(columns.shown(), nullptr);
    ASSERT_NE(rows.shown(), nullptr);
    // The viewer's limits may move the pitch asked for. Comparing against the model only makes
    // sense when the drawn view is the asked one.
    ASSERT_FLOAT_EQ(columns.pitch(), view.pitch) << "the limits moved the view";
    const std::vector<unsigned char> columnFrame = frameOf(columns);
    const std::vector<unsigned char> rowFrame = frameOf(rows);
    // The field and aspect come from the viewer after setup, so the model uses the field the zoom
    // produced.
    const double fov = columns.verticalFov(), aspect = columns.aspect();
    // At x = 1 on the horizon the Pannini model gives half the horizontal field, which is doubled
    // to the expected 150 degrees.
    if (view.zoom < 0.1f && !view.sphere) {
        const Direction edge = wide_view_model::pannini(1.0, fov, aspect, 1.0, 0.0);
        EXPECT_NEAR(edge.longitude * 2.0, 150.0, 0.1) << "the widest Pannini view";
    }
    // The corner's angle from the view's axis follows from cos θ = cos lat × cos lon. Doubled, it
    // should span 300 degrees across the diagonal.
    if (view.zoom < 0.1f && view.sphere) {
        const Direction corner = wide_view_model::generalPerspective(1.0, fov, aspect, 0.0, 1.0, 1.0);
        const double fromAxis = std::acos(std::cos(corner.latitude * kDegree) * std::cos(corner.longitude * kDegree));
        EXPECT_NEAR(fromAxis / kDegree * 2.0, 300.0, 0.5) << "the little planet's diagonal";
    }
    size_t good = 0;
    double worst = 0.0;
    for (int py = 0; py < kWindowHeight; ++py)
        for (int px = 0; px < kWindowWidth; ++px) {
            // Three bytes per pixel, rows tightly packed.
            const size_t at = (static_cast<size_t>(py) * kWindowWidth + static_cast<size_t>(px)) * 3;
            // Pixel centres mapped to -1..1: column 0 gives -1 + 1/512.
            const double x = 2.0 * (px + 0.5) / kWindowWidth - 1.0, y = 2.0 * (py + 0.5) / kWindowHeight - 1.0;
            const Direction want = view.sphere
                                       ? wide_view_model::generalPerspective(view.eye, fov, aspect, view.pitch, x, y)
                                       : wide_view_model::pannini(view.eye, fov, aspect, x, y);
            // The model's longitude is relative to the view's heading, so the heading is added.
            const Vector expected = fromAngles(columns.heading() + want.longitude, want.latitude);
            const double error = degreesBetween(decodedDirection(view.sphere, &columnFrame[at], &rowFrame[at]), expected);
            worst = std::max(worst, error);
            // A pixel is good within 0.1 degree, one picture pixel.
            if (error <= 0.1) ++good;
        }
    // 1% of pixels may miss, for example where filtering blends codes.
    EXPECT_GE(static_cast<double>(good) / (kWindowWidth * kWindowHeight), 0.99)
        << "worst " << worst << " degrees, field " << fov;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Each instance is named by its view's label.
INSTANTIATE_TEST_SUITE_P(Views, WideViewRender, ::testing::ValuesIn(kViews),
                         [](const ::testing::TestParamInfo<View>& p) { return std::string(p.param.label); });

}  // namespace

namespace {

// Partial panoramas in wide views, turned, tilted and zoomed out against
// each of their edges: no window pixel shows what lies outside the picture
// (the magenta cleared before the frame), in windows of three shapes.
std::unique_ptr<Image> plainPicture(int width, int height, const std::string& xmp) {
    // Red stays below 200, green between 100 and 199 and blue at 40. No picture pixel can be the
    // magenta (255, 0, 255) counted as outside.
    auto image = std::make_unique<Image>(width, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image->pixel(x, y);
            p[0] = static_cast<unsigned char>(x % 200);
            p[1] = static_cast<unsigned char>(100 + y % 100);
            p[2] = 40;
        }
    image->xmp = xmp;
    return image;
}

// Wraps the given GPano attributes in an XMP packet around an 800 by 400 picture. Returns null
// unless the grid was read as a sphere.
std::unique_ptr<SpherePanorama> croppedSphere(const char* gpano) {
    const std::string xmp = std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                        "xmlns:GPano=\"http://ns.google.com/photos/1.0/panorama/\" "
                                        "GPano:ProjectionType=\"equirectangular\" ") +
                            gpano + "/></rdf:RDF></x:xmpmeta>";
    ZylinderPanorama grid(128, 1, GL_LINEAR);
    std::unique_ptr<TileSource> source = makeTileSource(1);
    source->setImage(plainPicture(800, 400, xmp));
    if (!loadWholePictureFrom(grid, *source) || grid.shape.surface != Surface::Sphere) return nullptr;
    return SpherePanorama::fromGrid(grid);
}

// The frame is sized from the viewer, since the windows differ in shape. Only exact magenta pixels
// count.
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

// A turn and tilt handed to the viewer and a zoom factor; zoom 1 leaves the zoom as it is.
struct Push {
    const char* what;
    float turn, tilt, zoom;
};

// 1000 and 200 go far beyond any picture edge, so each push ends against the limits. 0.01 zooms
// out as far as they allow.
const Push kPushes[] = {{"left", -1000, 0, 1},       {"right", 1000, 0, 1},
                        {"up", 0, -200, 1},          {"down", 0, 200, 1},
                        {"zoomed out", 0, 0, 0.01f}, {"zoomed out, up and left", -1000, -200, 0.01f},
                        {"zoomed out, down and right", 1000, 200, 0.01f}};

struct Partial {
    const char* label;
    const char* gpano;  // a sphere's crop; null: a cylinder of `coverage`
    float coverage;
    int width, height;
};

// A crop of 800 by 400 of a 1600 by 800 whole is 180 by 90 degrees. In the band, the whole is 800
// high, so its 400 rows also make 90 degrees, at the full 360 across.
const Partial kPartials[] = {
    {"cylinder_120", nullptr, 120.0f, 1200, 500},
    {"cylinder_200_tall", nullptr, 200.0f, 1000, 900},
    {"sphere_180_by_90", "GPano:FullPanoWidthPixels=\"1600\" GPano:FullPanoHeightPixels=\"800\" "
                         "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                         "GPano:CroppedAreaLeftPixels=\"200\" GPano:CroppedAreaTopPixels=\"120\"",
     0.0f, 0, 0},
    {"sphere_band_360_by_90", "GPano:FullPanoWidthPixels=\"800\" GPano:FullPanoHeightPixels=\"800\" "
                              "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                              "GPano:CroppedAreaLeftPixels=\"0\" GPano:CroppedAreaTopPixels=\"200\"",
     0.0f, 0, 0},
    {"sphere_upper_cap", "GPano:FullPanoWidthPixels=\"1600\" GPano:FullPanoHeightPixels=\"800\" "
                         "GPano:CroppedAreaImageWidthPixels=\"800\" GPano:CroppedAreaImageHeightPixels=\"400\" "
                         "GPano:CroppedAreaLeftPixels=\"600\" GPano:CroppedAreaTopPixels=\"0\"",
     0.0f, 0, 0},
};

// Every partial picture with eye distances 0.5 and 1, in three window shapes.
TEST(PartialWideViewRender, NothingOutsideShowsAtAnyEdge) {
    REQUIRE_GL_CONTEXT();
    const struct {
        unsigned width, height;
    } windows[] = {{512, 384}, {512, 200}, {300, 384}};
    for (const Partial& partial : kPartials)
        for (const double eye : {0.5, 1.0})
            for (const auto& window : windows) {
                SCOPED_TRACE(testing::Message() << partial.label << " eye " << eye << " in " << window.width << "x"
                                                << window.height);
                // Each case starts from reset GL state with a new viewer.
                resetGlState();
                ZylinderViewer viewer;
                viewer.reshape(window.width, window.height);
                viewer.setEyeDistance(eye);
                if (partial.gpano)
                    viewer.setSphere(croppedSphere(partial.gpano));
                else
                    viewer.setPanorama(loadedPanorama(plainPicture(partial.width, partial.height, ""), 128, 1,
                                                      GL_LINEAR, partial.coverage));
                ASSERT_NE(viewer.shown(), nullptr);
                EXPECT_EQ(outsidePixels(viewer), 0) << "start view";
                // The pushes add up: each starts from the view the last one left.
                for (const Push& push : kPushes) {
                    viewer.zoomBy(push.zoom);
                    viewer.turn(push.turn);
                    viewer.tilt(push.tilt);
                    EXPECT_EQ(outsidePixels(viewer), 0) << push.what << ": heading " << viewer.heading() << " pitch "
                                                        << viewer.pitch() << " field " << viewer.verticalFov();
                }
                // Space goes back to the start view, in the same view mode.
                viewer.reset();
                // Reset keeps the eye distance, so it returns to the start view in the same mode.
                EXPECT_DOUBLE_EQ(viewer.camera().eyeDistance(), eye);
                EXPECT_EQ(outsidePixels(viewer), 0) << "reset";
            }
}

}  // namespace
