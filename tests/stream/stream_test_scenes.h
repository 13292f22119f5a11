#pragma once
// Views of panoramas for the stream tests: a picture on a surface, cut into
// a grid, seen by a camera settled within its limits in a window.
#include <ostream>
#include <vector>

#include "stream/view_levels.h"
#include "tiles/grid_geometry.h"
#include "viewer/panorama_shape.h"

// How far the camera is zoomed: the start view, the widest view the limits
// allow, one picture pixel to a window pixel at the window's centre, and
// four window pixels to a picture pixel.
enum class Zoom { Start, Widest, TexelPerPixel, Beyond };

struct Scene {
    const char* name;
    const char* what;
    bool sphere;
    int pictureWidth;
    int pictureHeight;
    int tilePitch;
    double coverage;      // cylinder: degrees
    SphereExtent extent;  // sphere
    int windowWidth;
    int windowHeight;
    Zoom zoom;
    double heading;
    double pitch;
    double eye;
    std::vector<double> rowBias;  // per grid row
};

// The scenes of the level table.
std::vector<Scene> levelScenes();
// Small windows over a cylinder and a sphere at every combination of a few
// pitches, zooms and eye distances, the heading stepping on by an odd angle.
std::vector<Scene> poseScenes();
// The grid the scene's picture is cut into: tilePitch squares, the last
// column and top row what is left.
GridGeometry gridOf(const Scene& scene);
// The surface of the scene's picture.
PictureSurface surfaceOf(const Scene& scene);
// The view of a camera given the scene's wall, window, eye, zoom, pitch and
// heading in that order, each settled within the camera's limits.
ViewWindow viewOf(const Scene& scene);
// The sphere's bias toward the poles: each row finer by the squeeze of its
// middle latitude, log2(cos), at most 4 levels, none above -0.05.
std::vector<double> poleBias(const SphereExtent& extent, int pictureHeight, int tilePitch);

// The scene's description, for GoogleTest's messages.
void PrintTo(const Scene& scene, std::ostream* out);
