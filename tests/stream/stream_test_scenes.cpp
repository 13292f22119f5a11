/*
 * Builds the panorama scenes that the streaming tests share and turns each one into the inputs
 * those tests need. levelScenes gives a fixed list of cylinders and spheres at varied sizes,
 * zooms, headings and projections, while poseScenes generates a grid of small-window poses; both
 * go through the cylinder and sphere helpers. From one Scene, gridOf, surfaceOf and viewOf derive
 * the tile grid, the surface and the window a Camera sees, and poleBias makes per-row level
 * biases.
 */
#include "stream_test_scenes.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>

#include "viewer/camera.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

SphereExtent fullSphere() { return SphereExtent{}; }

// A span of 200 by 90 degrees with left at 80 and top at 30; with the 8000 x 3600 pictures below,
// this gives 40 picture pixels a degree in both directions.
SphereExtent partSphere() {
    SphereExtent e;
    e.longitudeSpan = 200.0;
    e.latitudeSpan = 90.0;
    e.left = 80.0;
    e.top = 30.0;
    return e;
}

// The braces fill Scene in declaration order: name, description, sphere flag, picture size, tile
// pitch, coverage, extent, window, zoom, heading, pitch, eye and row bias. Reordering Scene's
// fields would silently shift these values.
Scene cylinder(const char* name, const char* what, int w, int h, double coverage, int window_w, int window_h, Zoom zoom,
               double heading, double pitch, double eye = 0.0, int pitchOfTiles = 256) {
    return Scene{name, what, false, w, h, pitchOfTiles, coverage, SphereExtent{}, window_w, window_h, zoom, heading,
                 pitch, eye, {}};
}

Scene sphere(const char* name, const char* what, int w, int h, const SphereExtent& extent, int window_w, int window_h,
             Zoom zoom, double heading, double pitch, double eye = 0.0, int pitchOfTiles = 256) {
    // Coverage is fixed at 360 here, and the extent carries the sphere's real span into viewOf.
    return Scene{name, what, true, w, h, pitchOfTiles, 360.0, extent, window_w, window_h, zoom, heading,
                 pitch, eye, {}};
}

}  // namespace

std::vector<Scene> levelScenes() {
    // The residency sweep test takes front() as the 40000 x 8000 cylinder at 640 x 480, so new
    // scenes belong after it.
    std::vector<Scene> scenes = {
        cylinder("CylinderStart640", "cylinder 640x480 start", 40000, 8000, 360.0, 640, 480, Zoom::Start, 100.0, 0.0),
        cylinder("CylinderStart1920AtSeam", "cylinder 1920x1080 start across the seam", 40000, 8000, 360.0, 1920, 1080,
                 Zoom::Start, 359.0, 0.0),
        cylinder("CylinderWidest1280", "cylinder 1280x1024 widest", 40000, 8000, 360.0, 1280, 1024, Zoom::Widest, 0.0,
                 0.0),
        cylinder("CylinderTexel1280", "cylinder 1280x1024 a texel a pixel", 40000, 8000, 360.0, 1280, 1024,
                 Zoom::TexelPerPixel, 45.0, 10.0),
        cylinder("CylinderBeyond640AtSeam", "cylinder 640x480 four pixels a texel at the seam", 40000, 8000, 360.0, 640,
                 480, Zoom::Beyond, 0.01, 0.0),
        cylinder("CylinderUp640", "cylinder 640x480 pitched up to the top", 40000, 8000, 360.0, 640, 480, Zoom::Start,
                 200.0, -90.0),
        cylinder("CylinderDownWidest1280", "cylinder 1280x1024 widest pitched down", 40000, 8000, 360.0, 1280, 1024,
                 Zoom::Widest, 300.0, 90.0),
        cylinder("CylinderSoftBorders640", "cylinder 640x480 start, 254-pixel pitch", 40000, 8000, 360.0, 640, 480,
                 Zoom::Start, 10.0, 5.0, 0.0, 254),
        cylinder("CylinderBigTiles1280", "cylinder 1280x1024 widest, 1024-pixel tiles", 40000, 8000, 360.0, 1280, 1024,
                 Zoom::Widest, 90.0, 0.0, 0.0, 1024),
        cylinder("PanniniWidest1280", "Pannini 1 1280x1024 widest", 40000, 8000, 360.0, 1280, 1024, Zoom::Widest, 180.0,
                 0.0, 1.0),
        cylinder("PanniniTexel640", "Pannini 0.5 640x480 a texel a pixel pitched", 40000, 8000, 360.0, 640, 480,
                 Zoom::TexelPerPixel, 270.0, 20.0, 0.5),
        cylinder("PartialLeftEnd640", "120-degree cylinder 640x480 at its left end", 12000, 3000, 120.0, 640, 480,
                 Zoom::Start, 0.0, 0.0),
        cylinder("PartialWidest1280", "120-degree cylinder 1280x1024 widest", 12000, 3000, 120.0, 1280, 1024,
                 Zoom::Widest, 60.0, 0.0),
        cylinder("PartialPanniniRightEnd640", "120-degree cylinder, Pannini 1, 640x480 at its right end", 12000, 3000,
                 120.0, 640, 480, Zoom::Start, 120.0, 0.0, 1.0),
        cylinder("GigapixelWidest1920", "65000 x 16000 cylinder 1920x1080 widest", 65000, 16000, 360.0, 1920, 1080,
                 Zoom::Widest, 30.0, 0.0),
        sphere("SphereStart1280", "sphere 1280x1024 start", 16000, 8000, fullSphere(), 1280, 1024, Zoom::Start, 180.0,
               0.0),
        sphere("SphereWidest1920", "sphere 1920x1080 widest", 16000, 8000, fullSphere(), 1920, 1080, Zoom::Widest, 0.0,
               0.0),
        sphere("SphereNearZenith640", "sphere 640x480 pitched up near the zenith", 16000, 8000, fullSphere(), 640, 480,
               Zoom::Start, 30.0, -85.0),
        sphere("SphereNadirTexel640", "sphere 640x480 at the nadir, a texel a pixel", 16000, 8000, fullSphere(), 640,
               480, Zoom::TexelPerPixel, 200.0, 90.0),
        sphere("SphereZenithWidest1280", "sphere 1280x1024 widest at the zenith", 16000, 8000, fullSphere(), 1280, 1024,
               Zoom::Widest, 0.0, -90.0),
        sphere("SphereBeyond640", "sphere 640x480 four pixels a texel", 16000, 8000, fullSphere(), 640, 480,
               Zoom::Beyond, 359.99, -30.0),
        sphere("LittlePlanet1280", "stereographic 1 1280x1024 widest at the nadir", 16000, 8000, fullSphere(), 1280,
               1024, Zoom::Widest, 90.0, 90.0, 1.0),
        sphere("StereographicHalf640", "stereographic 0.5 640x480 pitched up", 16000, 8000, fullSphere(), 640, 480,
               Zoom::Start, 300.0, -40.0, 0.5),
        sphere("PartialSphereStart640", "200 x 90 sphere 640x480 start", 8000, 3600, partSphere(), 640, 480,
               Zoom::Start, 180.0, 0.0),
        sphere("PartialSphereWidest1280", "200 x 90 sphere 1280x1024 widest", 8000, 3600, partSphere(), 1280, 1024,
               Zoom::Widest, 180.0, 0.0),
    };
    // This scene is built separately because its row bias comes from its own extent, height and
    // tile pitch.
    Scene biased = sphere("SphereSharpenedPitched640", "sphere 640x480 sharpened toward the poles, pitched up", 16000,
                          8000, fullSphere(), 640, 480, Zoom::Start, 60.0, -60.0);
    biased.rowBias = poleBias(biased.extent, biased.pictureHeight, biased.tilePitch);
    scenes.push_back(biased);
    return scenes;
}

std::vector<Scene> poseScenes() {
    // The scenes' names and descriptions live as long as the program.
    static std::deque<std::string> texts;
    std::vector<Scene> scenes;
    const double pitches[] = {-90.0, -50.0, 0.0, 35.0, 90.0};
    const Zoom zooms[] = {Zoom::Widest, Zoom::Start, Zoom::TexelPerPixel};
    const double eyes[] = {0.0, 0.6, 1.0};
    double heading = 17.0;
    // Two surfaces, five pitches, three zooms and three eyes give 90 scenes. The heading steps
    // 97.3 degrees a scene, so the first is at 114.3 and the second at 211.6.
    for (const bool onSphere : {false, true})
        for (const double pitch : pitches)
            for (const Zoom zoom : zooms)
                for (const double eye : eyes) {
                    heading = std::fmod(heading + 97.3, 360.0);
                    const int zoomIndex = static_cast<int>(zoom);
                    // Names carry the pitch shifted up by 90, the zoom's enum value and the eye in
                    // tenths: pitch -90 with eye 0.6 gives Pitch0 and Eye6.
                    texts.push_back(std::string(onSphere ? "Sphere" : "Cylinder") + "Pitch" +
                                    std::to_string(static_cast<int>(pitch + 90.0)) + "Zoom" +
                                    std::to_string(zoomIndex) + "Eye" + std::to_string(static_cast<int>(eye * 10.0)));
                    const char* name = texts.back().c_str();
                    texts.push_back(std::string(onSphere ? "sphere" : "cylinder") + " 320x240, pitch " +
                                    std::to_string(static_cast<int>(pitch)) + ", zoom kind " +
                                    std::to_string(zoomIndex) + ", eye " + std::to_string(eye).substr(0, 3) +
                                    ", heading " + std::to_string(static_cast<int>(heading)));
                    const char* what = texts.back().c_str();
                    scenes.push_back(onSphere ? sphere(name, what, 16000, 8000, fullSphere(), 320, 240, zoom, heading,
                                                       pitch, eye)
                                              : cylinder(name, what, 40000, 8000, 360.0, 320, 240, zoom, heading,
                                                         pitch, eye));
                }
    return scenes;
}

GridGeometry gridOf(const Scene& scene) {
    GridGeometry grid;
    grid.imageWidth = scene.pictureWidth;
    grid.imageHeight = scene.pictureHeight;
    grid.pitchX = grid.pitchY = scene.tilePitch;
    // Columns and rows round up, and the last one keeps the remainder: 40000 / 256 gives 157
    // columns with the last 64 wide. An exact multiple leaves a full-pitch last tile, not a
    // zero-wide one.
    grid.columns = (scene.pictureWidth + scene.tilePitch - 1) / scene.tilePitch;
    grid.rows = (scene.pictureHeight + scene.tilePitch - 1) / scene.tilePitch;
    grid.lastColumnWidth = scene.pictureWidth - (grid.columns - 1) * scene.tilePitch;
    grid.lastRowHeight = scene.pictureHeight - (grid.rows - 1) * scene.tilePitch;
    return grid;
}

PictureSurface surfaceOf(const Scene& scene) {
    PictureSurface surface;
    surface.surface = scene.sphere ? Surface::Sphere : Surface::Cylinder;
    surface.arc = scene.coverage * kPi / 180.0;
    surface.extent = scene.extent;
    surface.rowLevelBias = scene.rowBias;
    return surface;
}

ViewWindow viewOf(const Scene& scene) {
    CameraWall wall;
    const double w = scene.pictureWidth, h = scene.pictureHeight;
    // The picture's pixels per radian at the view's centre: along the
    // cylinder's wall, or along the sphere's equator.
    double pixelsPerRadian;
    // On a sphere the wall is 2 high at radius 1 and its half height is half the latitude span.
    // The pixel scale is the width over the longitude span: 8000 over 200 degrees is about 2292 a
    // radian.
    if (scene.sphere) {
        wall.sphere = true;
        wall.extent = scene.extent;
        wall.shape.coverage = scene.extent.longitudeSpan;
        wall.shape.halfWallRadians = scene.extent.latitudeSpan * kPi / 360.0;
        pixelsPerRadian = w / (scene.extent.longitudeSpan * kPi / 180.0);
        wall.radius = 1.0;
        wall.height = 2.0;
    } else {
        // The cylinder's wall is 1 high, and its radius makes the arc's unrolled length equal the
        // picture's aspect. Example: 40000 x 8000 over 360 degrees gives a radius of 5 / 2 pi
        // (about 0.796), a half height of atan(0.628) (about 32 degrees) and about 6366 pixels a
        // radian.
        const double arc = scene.coverage * kPi / 180.0;
        wall.radius = (w / h) / arc;
        wall.height = 1.0;
        wall.shape.coverage = scene.coverage;
        wall.shape.halfWallRadians = std::atan(1.0 / (2.0 * wall.radius));
        pixelsPerRadian = w / arc;
    }
    wall.shape.pixelRadians = 1.0 / pixelsPerRadian;
    Camera camera;
    // Heading and pitch are later read back from camera.pose(), so whatever the camera does to the
    // requested angles reaches the tests.
    camera.setViewport(static_cast<unsigned>(scene.windowWidth), static_cast<unsigned>(scene.windowHeight));
    camera.setWall(wall);
    camera.setEyeDistance(scene.eye);
    // One picture pixel a window pixel where a window pixel spans
    // 2 tan(fov / 2) / height radians at the centre.
    const double texelFov = 2.0 * std::atan(scene.windowHeight / (2.0 * pixelsPerRadian)) * 180.0 / kPi;
    switch (scene.zoom) {
    case Zoom::Start:
        camera.setZoom(1.0f);
        break;
    case Zoom::Widest:
        camera.setZoom(0.0f);
        break;
    // The zoom is Camera::kFov over the wanted field, and Beyond asks for a quarter of the texel
    // field, so four window pixels span one picture pixel.
    case Zoom::TexelPerPixel:
        camera.setZoom(static_cast<float>(Camera::kFov / texelFov));
        break;
    case Zoom::Beyond:
        camera.setZoom(static_cast<float>(4.0 * Camera::kFov / texelFov));
        break;
    }
    camera.setPitch(static_cast<float>(scene.pitch));
    camera.setHeading(static_cast<float>(scene.heading));
    ViewWindow view;
    view.heading = camera.pose().heading;
    view.pitch = camera.pose().pitch;
    view.lens = camera.lens();
    view.width = scene.windowWidth;
    view.height = scene.windowHeight;
    return view;
}

// Gives one bias per tile row, as many as gridOf's rows. The row's middle latitude is measured
// from south by the row's share of the height, and its bias is log2 of the cosine, floored at -4
// and zeroed above -0.05. Example: 60 degrees gives log2(0.5) = -1, and near a pole the cosine is
// held at 1/16, giving -4.
std::vector<double> poleBias(const SphereExtent& extent, int pictureHeight, int tilePitch) {
    std::vector<double> bias;
    const double south = 90.0 - extent.top - extent.latitudeSpan;
    for (int y0 = 0; y0 < pictureHeight; y0 += tilePitch) {
        const int y1 = std::min(y0 + tilePitch, pictureHeight);
        const double middle = (south + (y0 + y1) * 0.5 / pictureHeight * extent.latitudeSpan) * kPi / 180.0;
        const double b = std::max(std::log2(std::max(std::cos(middle), 1.0 / 16.0)), -4.0);
        bias.push_back(b > -0.05 ? 0.0 : b);
    }
    return bias;
}

// googletest calls this overload whenever it prints a Scene, so failure messages show the
// description.
void PrintTo(const Scene& scene, std::ostream* out) { *out << scene.what; }
