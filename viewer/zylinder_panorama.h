#pragma once
// The panorama on the inside wall of a vertical cylinder around the origin:
// the point at angle a (radians) and height y is (radius cos a, y, radius sin a);
// angle 0 is the picture's left edge, and angles grow with the picture's x.
// The wall is `height` (1) high, centred on y = 0, and `width` long; it runs
// over `arc` radians (the coverage), so its radius is width / arc and every
// picture pixel is as high on the wall whatever the coverage. A picture that
// covers the full circle closes the ring; a partial one leaves a gap behind
// the camera. All drawing needs a loaded grid and a current GL context, with
// GL_TEXTURE_2D enabled for the strips.
#include "viewer/panorama.h"

class ZylinderPanorama final : public Panorama {
public:
    using Panorama::Panorama;

    // Draws every column, 0 upward, with the tiles' texture environment mode
    // set on the unit for the draw; nothing without a grid.
    void drawAll() override;
    // Draws the wire-frame of every tile strip: white diagonals and inner
    // verticals, red edges; where small cells share pages, of every page's
    // strip, with every cell's edges in red. Texturing is off for the lines
    // and on again afterwards; the current colour is left red.
    void drawGrid() override;
    // Draws two untextured bands in the current colour along the wall's arc,
    // reaching 10 units beyond its lower and upper edges; texturing is on
    // again after.
    void drawBands() override;
    // The base's geometry, then the arc from the coverage, the radius and the
    // column angles.
    void setGeometry(const GridGeometry& grid) override;
    // Draws every column of pages that the angles from startAngle to
    // stopAngle (radians) cover, plus one column beyond the stop angle, each once (see
    // visibleColumns); a range around the whole wall draws every column. On
    // a partial wall the angles are not wrapped, and only its own columns
    // are drawn (visibleColumnsOnArc). The tiles' texture environment mode
    // is set for the draw and the unit's earlier one put back. Nothing
    // without a grid.
    virtual void drawRange(float startAngle, float stopAngle);

    // Draws one column of pages (of tiles, where each cell is a page of its
    // own), row 0 (the picture's bottom) upward, each page one strip, in the
    // unit's current texture environment mode; no bounds check.
    void drawColumn(int column);
    // One textured strip of the wall from startAngle over angleWidth radians
    // and from bottom up by stripHeight, in steps of angleStep: texture s runs
    // 0..1 across, t 0..1 upward.
    void drawStrip(float startAngle, float bottom, float angleWidth, float stripHeight);
    // The edges of the triangles drawStrip draws for the same arguments, as
    // lines; see drawGrid for the colours.
    void drawTileOutline(float startAngle, float bottom, float angleWidth, float stripHeight);

    double arc = 0.0;            // coverage in radians: 2π for a full circle
    double radius = 0.0;         // width / arc
    // A sixteenth of columnAngle (of the one column, if there is only one),
    // doubled up to 4 times (any number of times where small cells share
    // pages) while within 4 degrees.
    double angleStep = 0.0;
    double anglePerPixel = 0.0;  // arc / picture width
    double columnAngle = 0.0;      // every column but the last
    double lastColumnAngle = 0.0;  // the last column
    double pageAngle = 0.0;        // every column of pages but the last
    double lastPageAngle = 0.0;    // the last column of pages

    // True when the wall closes the ring (a coverage of 360 degrees).
    bool wrapsAround() const;

private:
    // True once finishGrid has made the grid the geometry describes; the
    // column draws do nothing without it.
    bool hasGrid() const;
    // drawGrid where small cells share pages: the pages' strips outlined,
    // and every cell edge as one red line down the wall or ring along it.
    void drawPagedGrid();
    // Adds angleStep to t in single precision; false when that no longer
    // moves t, which ends any walk along a strip.
    bool advance(float& t) const;
    // The wall point at `angle` and height y.
    void wallVertex(float angle, float y) const;
    // The two vertices at `angle`, at heights `bottom` and `top`, with the
    // texture coordinate `s` across and 0 and 1 up (only when `textured`):
    // one cosine and one sine for both.
    void wallEdge(float angle, float bottom, float top, float s, bool textured) const;
};
