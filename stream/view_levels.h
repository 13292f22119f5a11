#pragma once
// Which tiles a view shows and the mipmap level each needs, worked out from
// the camera's numbers alone (no GL), fast enough to run whenever the pose
// changes. Picture coordinates count pixels from the picture's left edge and
// from its bottom, as the grid does (row 0 is the bottom).
//
// The level is the one GL's trilinear filter reads finest for any of the
// tile's pixels: with rho the scale factor (the larger of the lengths of the
// derivatives of the level-0 texel coordinates along window x and y),
// floor(log2(rho) + bias), held between 0 and the tile's last level, the
// smallest over the tile's pixels.
//
// Method: the window is sampled on a lattice of nodes kLatticeStep pixels apart
// (and along its last row and column), each node at a pixel centre with its
// picture position and the derivatives there, worked out in closed form. Each
// lattice cell shows the tiles under the box of its corners' picture positions,
// widened by how far the cell's image can bulge beyond its corners (from the
// change of the derivatives between corners, with a safety factor of 2) and by
// one pixel's reach, and its rho is taken as 0.95 times its corners' smallest.
// A cell whose corners' rho differ by more than half, or that holds a pole's
// window point or winds around a pole, is split in four and each part sampled
// again (its nodes' derivatives now one-pixel differences, to the right and
// down, as GL takes them), down to cells of one pixel, where each corner marks
// its own tile with its own rho (the smaller of its differences with the
// neighbours on either side). The level is therefore never coarser than the
// pixels', and at most one finer: where the cell's corners lie beyond the tile,
// nearer the view's centre, or where log2(rho) lies just above a whole number.
#include <vector>

#include "tiles/grid_geometry.h"
#include "viewer/panorama_shape.h"
#include "viewer/view_rays.h"

// What the picture lies on.
struct PictureSurface {
    Surface surface = Surface::Cylinder;
    // Cylinder: the radians of the circle the picture's width covers, (0, 2π].
    double arc = 6.283185307179586;
    // Sphere: where the picture lies on it.
    SphereExtent extent;
    // Added to log2(rho) before the level is chosen, one value per grid row
    // (the sphere's tiles are sharpened toward the poles by a texture LOD
    // bias); empty, or a row beyond its end: no bias.
    std::vector<double> rowLevelBias;
};

// A view: the camera's pose and lens and the window's size in pixels.
struct ViewWindow {
    double heading = 0.0;  // degrees, as the camera's
    double pitch = 0.0;    // degrees, positive looks down
    Lens lens;
    int width = 0;
    int height = 0;
    bool operator==(const ViewWindow& o) const {
        return heading == o.heading && pitch == o.pitch && lens == o.lens && width == o.width && height == o.height;
    }
};

// One tile a view shows, the level it needs, and how urgent it is.
struct TileNeed {
    int column = 0;
    int row = 0;
    int level = 0;
    // Window pixels from the window's centre to the nearest sampled part of
    // the window that shows the tile, in steps of a sixteenth: smaller is
    // nearer, 0 under the centre.
    double priority = 0.0;
};

// The lattice step in window pixels.
constexpr int kLatticeStep = 32;

// Every tile of `grid` that a pixel of `view` shows on `surface`, each once
// with the level it needs, nearest the centre first (then by row and
// column). Empty for an empty window or grid.
std::vector<TileNeed> tilesForView(const ViewWindow& view, const PictureSurface& surface, const GridGeometry& grid);
