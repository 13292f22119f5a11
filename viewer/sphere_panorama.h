#pragma once
// The panorama on the inside of the unit sphere around the origin: the point
// at longitude λ and latitude φ is (cos φ cos λ, sin φ, cos φ sin λ), so
// longitude 0 is where the cylinder's angle 0 is and a camera's heading
// looks along the same directions on both. Longitude counts from the full
// panorama's left edge and grows with the picture's x; the picture covers
// `extent` (panorama_shape.h). Each tile is drawn on a patch of the sphere
// finely enough divided (3 degrees) that its chords stay within a few
// hundredths of a degree of the sphere. The patch's vertices carry the
// picture's coordinates, exact at the vertices and interpolated between; on
// request, where the driver runs GLSL, each fragment reads the picture at its
// ray's exact longitude and latitude instead (sphere_program.h), exact from
// any eye but half as fast on a software renderer. All drawing needs a
// loaded grid and a current GL context, with GL_TEXTURE_2D enabled.
#include <memory>
#include <vector>

#include "viewer/panorama.h"
#include "viewer/panorama_shape.h"
#include "viewer/sphere_program.h"

// What a view can see: directions within halfAngle (radians) of `axis`, a
// unit vector in model coordinates, seen from `eye` (model coordinates).
struct ViewCone {
    float axis[3] = {0.0f, 0.0f, -1.0f};
    double halfAngle = 3.2;  // more than π: everything
    float eye[3] = {0.0f, 0.0f, 0.0f};
};

class SpherePanorama final : public Panorama {
public:
    // How a tile's picture coordinates are found: per fragment from its ray,
    // or per vertex and interpolated.
    enum class Mapping { PerPixel, PerVertex };

    SpherePanorama(int tileSize, int borderMode, int filter, const SphereExtent& extent);
    // A sphere made of `grid`, a panorama whose grid is finished or open
    // (Panorama::openGrid) and whose shape is a sphere: its tiles (taken,
    // leaving it none), its grid, its shape and its texture supply, laid
    // over the shape's extent.
    static std::unique_ptr<SpherePanorama> fromGrid(Panorama& grid);

    // Draws every tile, with the tiles' texture environment mode set on the
    // unit for the draw; nothing without a grid.
    void drawAll() override;
    // Draws the tiles that may show in `view`.
    void drawVisible(const ViewCone& view);
    // Draws the tile boundaries as red lines along the sphere; texturing is
    // off for the lines and on again afterwards; the current colour is left
    // red.
    void drawGrid() override;
    // The base's geometry, then every tile's patch and its bounding cone.
    void setGeometry(const GridGeometry& grid) override;
    // The squeeze across at the tile's middle latitude (see
    // sharpenTowardThePoles), for linear filtering; else 0.
    float levelBias(size_t index) const override;

    // PerVertex unless PerPixel is asked for, or a view's eye is away from
    // the centre, and the driver runs the program (decided at each draw).
    void setMapping(Mapping mapping) { requested_ = mapping; }
    Mapping mapping() const { return mapping_; }
    const SphereExtent& extent() const { return extent_; }

private:
    struct Patch {
        double west, east, south, north;  // radians
        float centre[3];                  // unit vector
        double radius;                    // angular radius of the patch around `centre`
        int segmentsAcross, segmentsUp;
        std::vector<float> positions;  // (segmentsAcross + 1) x (segmentsUp + 1) points
        std::vector<float> texCoords;  // the same points' tile coordinates, 0..1
        std::vector<unsigned> indices;  // triangles
    };
    bool hasGrid() const;
    void drawTiles(const ViewCone* view);
    Patch makePatch(double west, double east, double south, double north) const;
    // Every tile's patch, from the grid's geometry and the extent.
    void layPatches();
    // Biases each tile's level choice by its latitude, once.
    void sharpenTowardThePoles();

    SphereExtent extent_;
    std::vector<Patch> patches_;  // as the tiles: pageColumns x pageRows, row-major
    // Per vertex by default: on patches of 3 degrees it meets the same
    // accuracy (0.1 degree for 99 % of the pixels, the poles included), and
    // llvmpipe draws it at twice the per-fragment program's rate.
    Mapping requested_ = Mapping::PerVertex;
    Mapping mapping_ = Mapping::PerVertex;
    SphereProgram program_;
    bool levelsBiased_ = false;
};
