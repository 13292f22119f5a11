#pragma once
// The camera on the axis of the cylinder: heading and pitch in degrees, zoom
// as a divisor of the 50-degree vertical field of view, kept inside the wall.
// Heading h looks at the wall angle h·π/180; a positive pitch looks down.
// The camera keeps its own rules: every operation below leaves zoom, pitch
// and heading within the limits of view_limits.h.
#include <memory>

#include "viewer/view_limits.h"
#include "viewer/viewer.h"
#include "viewer/zylinder_panorama.h"

class ZylinderViewer final : public Viewer {
public:
    ZylinderViewer() = default;
    ~ZylinderViewer() override;  // deletes the panorama (and its textures)

    // Grid off, then the start view. For a panorama that goes round: heading
    // at half the horizontal field of view of the zoom in force (so the range
    // drawn starts at the picture's left edge), pitch, roll 0 and zoom 1, each
    // applied through setProjection. For a partial one: zoom 1 (or its
    // floor), pitch and roll 0, and the picture's left edge at the window's
    // left edge. Without a panorama: heading 0 and the fallback projection.
    void reset() override;
    // Deletes the current panorama and shows `panorama`: reset, then a
    // fade-in. Null only deletes the current one.
    void setPanorama(std::unique_ptr<ZylinderPanorama> panorama) override;
    // One frame: the fade step, the columns heading ± half the horizontal
    // field of view (on a partial wall at least as far as the window's true
    // edges reach), and the grid while showGrid is set.
    void draw() override;
    // Limits zoom and pitch to the wall, and on a partial wall the heading to
    // the picture, then sets the projection (near and far planes around the
    // wall), texture and model-view matrices and writes the three 'v' trace
    // lines. Without a panorama: gluPerspective(fov, aspect, 0.1, 1.0),
    // identity model-view, nothing logged.
    void setProjection() override;

    // Turns the view by `degrees` about the axis, positive toward larger
    // picture x (to the right), and applies it.
    void turn(float degrees);
    // Tilts the view by `degrees`, positive downward, and applies it.
    void tilt(float degrees);
    // Multiplies the zoom by `factor` (above 1 zooms in) about the window's
    // centre and applies it; the floor and limits still hold.
    void zoomBy(float factor);
    // Multiplies the zoom by `factor` about GLUT window pixel (x, y), counted
    // from the upper left corner: the wall point seen there stays there, as
    // far as the zoom floor and the limits allow. At the floor, zooming out
    // changes nothing. Without a panorama or with an empty viewport, as
    // zoomBy(factor).
    void zoomBy(float factor, int x, int y);

    // Vertical field of view in degrees: fov / zoom, at most the widest the
    // wall allows for the window's shape (widestVerticalFov; also for a zoom
    // that is not positive). Without a panorama, fov / zoom (fov for a zoom
    // that is not positive).
    float verticalFov() const;
    // verticalFov() scaled by the aspect.
    float horizontalFov() const;
    // Stores the heading and re-applies the projection: wrapped once into
    // 0..360 (so 360 stays 360 and 730 becomes 370) when the picture goes
    // round, held between the picture's ends when it does not.
    void setHeading(float degrees);
    // The wall's shape for the limits; needs a panorama.
    WallShape wallShape() const;

    ZylinderPanorama* panorama() const { return panorama_.get(); }

    float heading = 0.0f;
    float pitch = 0.0f;  // the shell may write it, then calls setProjection
    float roll = 0.0f;   // reported only
    float zoom = 1.0f;   // the shell may write it, then calls setProjection
    float fov = 50.0f;

private:
    // Half the vertical angle the wall covers, seen from the axis, in radians.
    double halfWall() const;
    // Brings zoom, pitch and (on a partial wall) heading within their limits;
    // returns the vertical field of view they were limited for.
    float applyLimits();

    std::unique_ptr<ZylinderPanorama> panorama_;
};
