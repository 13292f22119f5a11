#pragma once
// The panorama on the inside wall of a vertical cylinder around the origin:
// the point at angle a (radians) and height y is (radius cos a, y, radius sin a);
// angle 0 is the picture's left edge.
#include "viewer/panorama.h"

class ZylinderPanorama final : public Panorama {
public:
    using Panorama::Panorama;

    void drawAll() override;
    void drawGrid() override;
    void drawBands() override;
    void setGeometry(const TileSource& source) override;
    // Draws every column that the angles from startAngle to stopAngle
    // (radians) cover, plus one column beyond the stop angle.
    virtual void drawRange(float startAngle, float stopAngle);

    void drawColumn(int column);
    void drawStrip(float startAngle, float bottom, float angleWidth, float stripHeight);
    void drawTileOutline(float startAngle, float bottom, float angleWidth, float stripHeight);

    double radius = 0.0;
    double angleStep = 0.0;
    double anglePerPixel = 0.0;
    double columnAngle = 0.0;
    double lastColumnAngle = 0.0;
};
