#pragma once
// The camera on the axis of the cylinder: heading and pitch in degrees, zoom
// as a divisor of the 50-degree vertical field of view, kept inside the wall.
#include <memory>

#include "viewer/viewer.h"
#include "viewer/zylinder_panorama.h"

class ZylinderViewer final : public Viewer {
public:
    ZylinderViewer() = default;
    ~ZylinderViewer() override;  // deletes the panorama

    void reset() override;
    void setPanorama(std::unique_ptr<ZylinderPanorama> panorama) override;
    void draw() override;
    void setProjection() override;

    float verticalFov() const;    // needs a panorama
    float horizontalFov() const;  // needs a panorama
    // Stores the heading wrapped once into 0..360 and re-applies the projection.
    void setHeading(float degrees);

    ZylinderPanorama* panorama() const { return panorama_.get(); }

    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;
    float zoom = 1.0f;
    float fov = 50.0f;

private:
    std::unique_ptr<ZylinderPanorama> panorama_;
};
