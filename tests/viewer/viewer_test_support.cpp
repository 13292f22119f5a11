/*
 * Builds the pictures and panoramas the viewer tests draw, and an independent camera model to
 * check the viewer against. positionImage colours each pixel by its position; loadedPanorama and
 * geometryOnlyPanorama turn such pictures into panoramas through the tile source of a border mode,
 * the first with tiles and the second with geometry alone. resetGlState restores start-up GL state
 * between tests. The Mat4 helpers rebuild in column-major order the matrices gluPerspective and
 * glRotated produce, and wallPointSeen sends a pixel's ray through those matrices onto the
 * cylinder wall.
 */
#include "tests/viewer/viewer_test_support.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/gl_start_state.h"
#include "viewer/tile_source_factory.h"
#include "tests/viewer/whole_picture_load.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

}  // namespace

std::unique_ptr<Image> positionImage(int width, int height, int components) {
    auto image = std::make_unique<Image>(width, height, components, 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char* p = image->pixel(x, y);
            // The casts wrap past 255, which is why pictures stay within 512 x 128: x = 511 gives
            // red 255 and y = 127 gives green 254.
            const auto red = static_cast<unsigned char>(x / 2);
            const auto green = static_cast<unsigned char>(2 * y);
            // A one-component picture keeps only the row code.
            if (components == 1) {
                p[0] = green;
                continue;
            }
            p[0] = red;
            p[1] = green;
            p[2] = 128;
            if (components == 4) p[3] = 255;
        }
    }
    return image;
}

std::unique_ptr<ZylinderPanorama> loadedPanorama(std::unique_ptr<Image> image, int tileSize, int borderMode,
                                                 GLint filter, float coverage) {
    auto panorama = std::make_unique<ZylinderPanorama>(tileSize, borderMode, filter);
    // Set before the load, unlike geometryOnlyPanorama, which sets coverage itself because it
    // never loads.
    panorama->requestedCoverage = coverage;
    std::unique_ptr<TileSource> source = makeTileSource(borderMode);
    if (!source) return nullptr;
    source->setImage(std::move(image));
    if (!loadWholePictureFrom(*panorama, *source)) return nullptr;
    return panorama;
}

std::unique_ptr<ZylinderPanorama> geometryOnlyPanorama(int width, int height, int tileSize, int borderMode,
                                                       float coverage) {
    auto panorama = std::make_unique<ZylinderPanorama>(tileSize, borderMode, GL_LINEAR);
    panorama->coverage = coverage;
    std::unique_ptr<TileSource> source = makeTileSource(borderMode);
    if (!source) return nullptr;
    source->setImage(std::make_unique<Image>(width, height, 3, 1));
    // The tile size is set before geometry() is read, so the grid the panorama takes uses
    // tileSize.
    source->setTileSize(tileSize, tileSize);
    panorama->setGeometry(source->geometry());
    return panorama;
}

void resetGlState() {
    glViewport(0, 0, 512, 384);
    applyWindowGlState();
    // Each stack's current matrix goes to identity; the loop ends in GL_MODELVIEW, the mode left
    // current.
    for (const GLenum mode : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(mode);
        glLoadIdentity();
    }
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

Mat4 readGlMatrix(GLenum which) {
    GLfloat m[16];
    glGetFloatv(which, m);
    Mat4 result{};
    std::copy(m, m + 16, result.begin());
    return result;
}

Mat4 identityMatrix() {
    Mat4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

Mat4 perspectiveMatrix(double fovyDegrees, double aspect, double zNear, double zFar) {
    // fovy * π / 360 is half the field in radians: for 50 degrees, f = 1 / tan 25° ≈ 2.1445.
    const double f = 1.0 / std::tan(fovyDegrees * kPiD / 360.0);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    // Column-major index 11 is row 3, column 2, so w becomes -z, as in a perspective divide.
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

Mat4 rotationX(double degrees) {
    const double c = std::cos(degrees * kPiD / 180.0), s = std::sin(degrees * kPiD / 180.0);
    Mat4 m = identityMatrix();
    m[5] = c;
    // Index 6 is row 2, column 1, and index 9 is row 1, column 2: the signs glRotate uses about x.
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return m;
}

Mat4 rotationY(double degrees) {
    const double c = std::cos(degrees * kPiD / 180.0), s = std::sin(degrees * kPiD / 180.0);
    Mat4 m = identityMatrix();
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            // a[k * 4 + row] is a(row, k) and b[col * 4 + k] is b(k, col), the usual product in
            // column-major storage.
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = sum;
        }
    return r;
}

double maxDifference(const Mat4& a, const Mat4& b) {
    double worst = 0.0;
    for (size_t i = 0; i < 16; ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

WallPoint wallPointSeen(double heading, double pitch, double verticalFov, int viewportWidth, int viewportHeight,
                        int px, int py, int pictureWidth, int pictureHeight, double coverage) {
    const double aspect = static_cast<double>(viewportWidth) / viewportHeight;
    const double halfTan = std::tan(verticalFov * kPiD / 360.0);
    const double xn = 2.0 * (px + 0.5) / viewportWidth - 1.0;
    const double yn = 2.0 * (py + 0.5) / viewportHeight - 1.0;
    // The ray through the pixel centre, on the plane z = -1 in eye space.
    const double eye[3] = {xn * aspect * halfTan, yn * halfTan, -1.0};
    // The model-view is a rotation, so model space is reached through its
    // transpose.
    const Mat4 view = rotationX(pitch) * rotationY(heading + 90.0);
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = view[i * 4 + 0] * eye[0] + view[i * 4 + 1] * eye[1] + view[i * 4 + 2] * eye[2];
    const double arc = coverage * kPiD / 180.0;
    // A wall 1 high and W / H long on the arc: 3600 x 600 over 360 degrees gives radius 6 / 2π ≈
    // 0.955.
    const double radius = static_cast<double>(pictureWidth) / pictureHeight / arc;
    double angle = std::atan2(d[2], d[0]);
    const double gapMiddle = arc + (2.0 * kPiD - arc) / 2.0;
    if (angle < 0.0) angle += 2.0 * kPiD;
    // With coverage 90 the gap's middle is at 225 degrees, so a ray at 300 degrees becomes -60 and
    // gives u = -W × 60 / 90.
    if (coverage < 360.0 && angle >= gapMiddle) angle -= 2.0 * kPiD;
    // The ray meets the wall where its horizontal length reaches the radius; y runs from -0.5 to
    // 0.5 on the picture, so v counts rows from the wall's bottom.
    const double y = radius * d[1] / std::hypot(d[0], d[2]);
    return WallPoint{angle / arc * pictureWidth, (y + 0.5) * pictureHeight};
}
