#pragma once
// Fixtures for the viewer tests: pictures whose colours tell where they were
// taken from, panoramas built from them without any file, and the camera
// arithmetic worked out independently of the viewer.
#include <GL/gl.h>

#include <array>
#include <memory>

#include "image/image.h"
#include "viewer/zylinder_panorama.h"

// A width x height picture with `components` (1, 3 or 4) whose pixel (x, y)
// is red x / 2, green 2 y and blue 128 (alpha 255; grey 2 y for one
// component). Sized up to 512 x 128, so each channel stays within a byte.
std::unique_ptr<Image> positionImage(int width, int height, int components = 3);

// A panorama whose grid is built from `image` (no file involved) through the
// tile source of `borderMode`; null when loadWholePictureFrom refused it. Needs the GL
// test context.
// `coverage` is the panorama's requested coverage in degrees (0: the
// picture's own, which for these pictures is the full circle).
std::unique_ptr<ZylinderPanorama> loadedPanorama(std::unique_ptr<Image> image, int tileSize, int borderMode,
                                                 GLint filter = GL_LINEAR, float coverage = 0.0f);

// A panorama with the geometry of a width x height picture and no tiles: for
// camera arithmetic only, never to be drawn. It covers `coverage` degrees.
std::unique_ptr<ZylinderPanorama> geometryOnlyPanorama(int width, int height, int tileSize, int borderMode,
                                                       float coverage = 360.0f);

// The state the program sets at start-up and the test window's viewport,
// with every matrix at identity; undoes what earlier tests left behind.
void resetGlState();

// Column-major 4 x 4 matrices, as OpenGL stores them.
using Mat4 = std::array<double, 16>;
Mat4 readGlMatrix(GLenum which);  // GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX, ...
Mat4 identityMatrix();
// The matrix gluPerspective multiplies by.
Mat4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar);
// The matrix glRotate multiplies by for a rotation about the x or y axis.
Mat4 rotationX(double degrees);
Mat4 rotationY(double degrees);
Mat4 operator*(const Mat4& a, const Mat4& b);
// Largest difference between corresponding entries.
double maxDifference(const Mat4& a, const Mat4& b);

// Where on the wall the camera (heading, pitch in degrees, vertical field of
// view in degrees, viewport width x height) looks through the centre of
// window pixel (px, py), y counted from the bottom: picture column u and row
// v, continuous (pixel x covers u = x..x+1), for a picture W x H on a wall of
// height 1 and radius W / H / 2π, or, for a picture covering `coverage`
// degrees, W / H over that angle in radians. Angles are taken in the range
// that centres the gap behind a partial picture, so a point beyond its ends
// has u below 0 or above W.
struct WallPoint {
    double u;
    double v;
};
WallPoint wallPointSeen(double heading, double pitch, double verticalFov, int viewportWidth, int viewportHeight,
                        int px, int py, int pictureWidth, int pictureHeight, double coverage = 360.0);
