#include "viewer/zylinder_viewer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <utility>

#include "diag/message_output.h"
#include "viewer/angle_units.h"

namespace {

constexpr float kNearPlane = 0.1f;
constexpr double kFarPlane = 10.0;
// Before a panorama there is nothing to see; the far plane only has to be
// beyond the near one.
constexpr double kFallbackFarPlane = 1.0;

}  // namespace

ZylinderViewer::~ZylinderViewer() = default;

double ZylinderViewer::halfWall() const { return std::atan(panorama_->height / (2.0 * panorama_->radius)); }

float ZylinderViewer::verticalFov() const {
    // A zoom of 0 or below (or none at all) would turn the view inside out;
    // it counts as zoomed out as far as the wall allows.
    const bool zoomed = zoom > 0.0f;
    if (!panorama_) return zoomed ? fov / zoom : fov;
    const double wall = halfWall() * 360.0 / kPi;
    if (zoomed && fov / zoom < wall) return fov / zoom;
    return static_cast<float>(wall);
}

float ZylinderViewer::horizontalFov() const { return verticalFov() * aspect; }

void ZylinderViewer::setHeading(float degrees) {
    heading = degrees;
    if (degrees > 360.0f) heading = degrees - 360.0f;
    if (heading < 0.0f) heading += 360.0f;
    setProjection();
}

void ZylinderViewer::setProjection() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (!panorama_) {
        gluPerspective(fov, aspect, kNearPlane, kFallbackFarPlane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return;
    }

    const float wallHalf = static_cast<float>(halfWall());
    const float vertical = verticalFov();
    zoom = fov / vertical;
    // Reported as the corrected zoom gives them, which is what draw() uses.
    const float horizontal = horizontalFov();
    debugOutput('v', "ZylinderViewer::setProjection() VFOV=%f HFOV=%f\n", verticalFov(), horizontal);
    debugOutput('v', "ZylinderViewer::setProjection() startAngle=%f stopAngle=%f\n", heading - horizontal * 0.5f,
                heading + horizontal * 0.5f);
    gluPerspective(vertical, aspect, kNearPlane, kFarPlane);

    // Half the wall less half the view: the view's top and bottom edges stay
    // on the wall. The upper bound goes first; written so that a pitch that
    // is not a number ends up on the bound too.
    const float limit = wallHalf - kPi * vertical * (1.0f / 360.0f);
    const double highest = limit * 180.0 / kPi;
    const double lowest = limit * -180.0 / kPi;
    if (!(pitch < highest)) pitch = static_cast<float>(highest);
    if (!(lowest < pitch)) pitch = static_cast<float>(lowest);
    debugOutput('v', "ZylinderViewer::setProjection() heading=%f pitch=%f roll=%f\n", heading, pitch, roll);

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(pitch, 1.0f, 0.0f, 0.0f);
    glRotatef(heading + 90.0f, 0.0f, 1.0f, 0.0f);
}

void ZylinderViewer::draw() {
    if (!panorama_) return;
    updateFade();
    const float half = horizontalFov() * 0.5f;
    panorama_->drawRange((heading - half) * kPi * (1.0f / 180.0f), (heading + half) * kPi * (1.0f / 180.0f));
    if (showGrid) panorama_->drawGrid();
}

void ZylinderViewer::setPanorama(std::unique_ptr<ZylinderPanorama> panorama) {
    panorama_ = std::move(panorama);
    if (!panorama_) {
        setProjection();
        return;
    }
    reset();
    startFadeIn();
}

void ZylinderViewer::reset() {
    Viewer::reset();
    if (!panorama_) {
        // The popup menu can ask for a reset before the panorama is there;
        // there is no field of view to start from yet.
        heading = 0.0f;
        pitch = 0.0f;
        roll = 0.0f;
        zoom = 1.0f;
        setProjection();
        return;
    }
    // The zoom in force decides where the view starts: at the picture's left
    // edge for the field of view it has now.
    setHeading(horizontalFov() * 0.5f);
    pitch = 0.0f;
    setProjection();
    roll = 0.0f;
    setProjection();
    zoom = 1.0f;
    setProjection();
}
