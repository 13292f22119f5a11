#include "viewer/zylinder_viewer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "diag/message_output.h"
#include "viewer/angle_units.h"
#include "viewer/view_rays.h"

namespace {

constexpr float kNearPlane = 0.1f;
constexpr double kFarPlane = 10.0;
// Before a panorama there is nothing to see; the far plane only has to be
// beyond the near one.
constexpr double kFallbackFarPlane = 1.0;

// The clipping planes for a wall of `radius` and `height` seen with a
// vertical field `verticalFov` in a window of `aspect`. Every wall point is
// `radius` from the axis, so its depth is at least radius times the cosine
// of the widest angle in the view (the window's corner), and at most its
// distance from the eye. Kept at 0.1 and 10 wherever the wall lies well
// between them, so the usual picture keeps exactly the projection it has
// always had; only a wall very close (a tall picture) or very far (a wide
// strip over a small coverage) moves them, by half and twice its distance.
struct ClipPlanes {
    double nearPlane;
    double farPlane;
};

ClipPlanes clipPlanesFor(double radius, double height, float verticalFov, float aspect) {
    const double halfTan = std::tan(verticalFov * kPi / 360.0);
    const double corner = std::atan(halfTan * std::sqrt(1.0 + static_cast<double>(aspect) * aspect));
    const double closest = radius * std::cos(corner) * 0.5;
    const double farthest = 2.0 * std::hypot(radius, height * 0.5);
    ClipPlanes planes{kNearPlane, kFarPlane};
    if (closest < planes.nearPlane) planes.nearPlane = std::max(closest, radius * 1.0e-6);
    if (farthest > planes.farPlane) planes.farPlane = farthest;
    return planes;
}

}  // namespace

ZylinderViewer::~ZylinderViewer() = default;

double ZylinderViewer::halfWall() const { return std::atan(panorama_->height / (2.0 * panorama_->radius)); }

WallShape ZylinderViewer::wallShape() const { return WallShape{halfWall(), panorama_->coverage}; }

float ZylinderViewer::verticalFov() const {
    // A zoom of 0 or below (or none at all) would turn the view inside out;
    // it counts as zoomed out as far as the wall allows.
    const bool zoomed = zoom > 0.0f;
    if (!panorama_) return zoomed ? fov / zoom : fov;
    const double widest = widestVerticalFov(wallShape(), aspect);
    if (zoomed && fov / zoom < widest) return fov / zoom;
    return static_cast<float>(widest);
}

float ZylinderViewer::horizontalFov() const { return verticalFov() * aspect; }

void ZylinderViewer::setHeading(float degrees) {
    if (panorama_ && !panorama_->wrapsAround()) {
        // The picture's ends do not meet: there is nothing to wrap to, and
        // setProjection holds the view between them.
        heading = degrees;
    } else {
        heading = degrees;
        if (degrees > 360.0f) heading = degrees - 360.0f;
        if (heading < 0.0f) heading += 360.0f;
    }
    setProjection();
}

void ZylinderViewer::turn(float degrees) { setHeading(heading + degrees); }

void ZylinderViewer::tilt(float degrees) {
    pitch = pitch + degrees;
    setProjection();
}

void ZylinderViewer::zoomBy(float factor) {
    zoom = zoom * factor;
    setProjection();
}

void ZylinderViewer::zoomBy(float factor, int x, int y) {
    if (!panorama_ || width == 0 || height == 0) {
        zoomBy(factor);
        return;
    }
    const WindowPoint point = windowPointAt(x, y, width, height);
    const ViewDirection under = directionThrough(heading, pitch, verticalFov(), aspect, point);
    const float before = zoom;
    zoom = zoom * factor;
    const float vertical = verticalFov();
    zoom = fov / vertical;
    if (zoom == before) {
        // At the floor (or a factor of 1) the view stays as it is, rather
        // than moving by the rounding of a pose worked out again.
        setProjection();
        return;
    }
    const Pose pose = poseShowing(under, vertical, aspect, point);
    pitch = static_cast<float>(pose.pitch);
    double newHeading = pose.heading;
    if (panorama_->wrapsAround()) newHeading -= 360.0 * std::floor(newHeading / 360.0);
    setHeading(static_cast<float>(newHeading));
}

float ZylinderViewer::applyLimits() {
    const WallShape wall = wallShape();
    const float vertical = verticalFov();
    zoom = fov / vertical;
    pitch = limitPitch(wall, vertical, aspect, pitch);
    if (!wrapsAround(wall)) {
        const HeadingRange range = headingLimits(wall, vertical, aspect, pitch);
        const double asked = std::isnan(heading) ? range.lowest : heading;
        heading = static_cast<float>(std::clamp(asked, range.lowest, range.highest));
    }
    return vertical;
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

    const float vertical = applyLimits();
    // Reported as the corrected zoom gives them, which is what draw() uses.
    const float horizontal = horizontalFov();
    debugOutput('v', "ZylinderViewer::setProjection() VFOV=%f HFOV=%f\n", verticalFov(), horizontal);
    debugOutput('v', "ZylinderViewer::setProjection() startAngle=%f stopAngle=%f\n", heading - horizontal * 0.5f,
                heading + horizontal * 0.5f);
    const ClipPlanes planes = clipPlanesFor(panorama_->radius, panorama_->height, vertical, aspect);
    gluPerspective(vertical, aspect, planes.nearPlane, planes.farPlane);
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
    float half = horizontalFov() * 0.5f;
    // Scaling the vertical field by the aspect is a fair guess for the
    // columns a full circle needs, its extra column covering the rest; a
    // partial wall has no column past its ends to spare, so it takes the
    // window's true reach, which a pitched view's corners widen.
    if (!panorama_->wrapsAround())
        half = std::max(half, static_cast<float>(halfWidthSeen(verticalFov(), aspect, pitch)));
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
    if (!panorama_->wrapsAround()) {
        // The start view shows the picture's left edge at the window's left
        // edge, for the zoom the view starts with.
        pitch = 0.0f;
        roll = 0.0f;
        zoom = 1.0f;
        setProjection();
        setHeading(static_cast<float>(headingLimits(wallShape(), verticalFov(), aspect, pitch).lowest));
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
