#pragma once
// The camera on the axis of the cylinder: heading and pitch in degrees, zoom
// as a divisor of the 50-degree vertical field of view, kept inside the wall.
// Heading h looks at the wall angle h·π/180; a positive pitch looks down.
#include <memory>

#include "viewer/viewer.h"
#include "viewer/zylinder_panorama.h"

class ZylinderViewer final : public Viewer {
public:
    ZylinderViewer() = default;
    ~ZylinderViewer() override;  // deletes the panorama (and its textures)

    // Grid off, then heading at half the horizontal field of view (so the
    // view starts at the picture's left edge), pitch, roll 0 and zoom 1, each
    // applied through setProjection. Without a panorama: heading 0 and the
    // fallback projection.
    void reset() override;
    // Deletes the current panorama and shows `panorama`: reset, then a
    // fade-in. Null only deletes the current one.
    void setPanorama(std::unique_ptr<ZylinderPanorama> panorama) override;
    // One frame: the fade step, the columns heading ± half the horizontal
    // field of view, and the grid while showGrid is set.
    void draw() override;
    // Limits zoom and pitch to the wall, then sets the projection, texture and
    // model-view matrices and writes the three 'v' trace lines. Without a
    // panorama: gluPerspective(fov, aspect, 0.1, 1.0), identity model-view,
    // nothing logged.
    void setProjection() override;

    // Vertical field of view in degrees: fov / zoom, at most the wall's angle
    // (also for a zoom that is not positive). Without a panorama, fov / zoom
    // (fov for a zoom that is not positive).
    float verticalFov() const;
    // verticalFov() scaled by the aspect.
    float horizontalFov() const;
    // Stores the heading wrapped once into 0..360 (so 360 stays 360 and 730
    // becomes 370) and re-applies the projection.
    void setHeading(float degrees);

    ZylinderPanorama* panorama() const { return panorama_.get(); }

    float heading = 0.0f;
    float pitch = 0.0f;  // the shell may write it, then calls setProjection
    float roll = 0.0f;   // reported only
    float zoom = 1.0f;   // the shell may write it, then calls setProjection
    float fov = 50.0f;

private:
    // Half the vertical angle the wall covers, seen from the axis, in radians.
    double halfWall() const;

    std::unique_ptr<ZylinderPanorama> panorama_;
};
