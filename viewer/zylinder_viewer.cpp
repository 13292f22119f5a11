#include "viewer/zylinder_viewer.h"

#include <GL/gl.h>

#include <cmath>
#include <utility>

#include "diag/message_output.h"

namespace {

// The wall the camera stands in for `panorama`.
CameraWall wallOf(const ZylinderPanorama& panorama) {
    CameraWall wall;
    wall.shape.halfWallRadians = std::atan(panorama.height / (2.0 * panorama.radius));
    wall.shape.coverage = panorama.coverage;
    wall.shape.pixelRadians = panorama.anglePerPixel;
    wall.radius = panorama.radius;
    wall.height = panorama.height;
    return wall;
}

}  // namespace

ZylinderViewer::~ZylinderViewer() = default;

void ZylinderViewer::setHeading(float degrees) {
    camera_.setHeading(degrees);
    setProjection();
}

void ZylinderViewer::turn(float degrees) {
    camera_.turn(degrees);
    setProjection();
}

void ZylinderViewer::tilt(float degrees) {
    camera_.tilt(degrees);
    setProjection();
}

void ZylinderViewer::setPitch(float degrees) {
    camera_.setPitch(degrees);
    setProjection();
}

void ZylinderViewer::setZoom(float zoom) {
    camera_.setZoom(zoom);
    setProjection();
}

void ZylinderViewer::setRoll(float degrees) {
    camera_.setRoll(degrees);
    setProjection();
}

void ZylinderViewer::zoomBy(float factor) {
    camera_.zoomBy(factor);
    setProjection();
}

void ZylinderViewer::zoomBy(float factor, int x, int y) {
    if (!panorama_ || width() == 0 || height() == 0) {
        zoomBy(factor);
        return;
    }
    camera_.zoomAbout(factor, windowPointAt(x, y, width(), height()));
    setProjection();
}

void ZylinderViewer::reshape(unsigned width, unsigned height) {
    camera_.setViewport(width, height);
    Viewer::reshape(width, height);
}

void ZylinderViewer::setProjection() {
    const CameraMatrices matrices = camera_.matrices();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(matrices.projection.data());
    if (panorama_) {
        const CameraPose& pose = camera_.pose();
        const float horizontal = horizontalFov();
        debugOutput('v', "ZylinderViewer::setProjection() VFOV=%f HFOV=%f\n", verticalFov(), horizontal);
        debugOutput('v', "ZylinderViewer::setProjection() startAngle=%f stopAngle=%f\n",
                    pose.heading - horizontal * 0.5f, pose.heading + horizontal * 0.5f);
        debugOutput('v', "ZylinderViewer::setProjection() heading=%f pitch=%f roll=%f\n", pose.heading, pose.pitch,
                    pose.roll);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(matrices.modelView.data());
}

void ZylinderViewer::draw() {
    if (!panorama_) return;
    updateFade();
    const WallAngles angles = camera_.anglesSeen();
    panorama_->drawRange(angles.start, angles.stop);
    if (gridShown()) panorama_->drawGrid();
}

void ZylinderViewer::setPanorama(std::unique_ptr<ZylinderPanorama> panorama) {
    panorama_ = std::move(panorama);
    if (!panorama_) {
        camera_.clearWall();
        setProjection();
        return;
    }
    camera_.setWall(wallOf(*panorama_));
    reset();
    startFadeIn();
}

void ZylinderViewer::reset() {
    Viewer::reset();
    if (!panorama_) {
        // The popup menu can ask for a reset before the panorama is there;
        // there is no field of view to start from yet.
        camera_.setHeading(0.0f);
        camera_.setPitch(0.0f);
        camera_.setRoll(0.0f);
        camera_.setZoom(1.0f);
        setProjection();
        return;
    }
    if (!panorama_->wrapsAround()) {
        // The start view shows the picture's left edge at the window's left
        // edge, for the zoom the view starts with.
        camera_.setPitch(0.0f);
        camera_.setRoll(0.0f);
        camera_.setZoom(1.0f);
        setProjection();
        // Held at its lowest, the heading shows the picture's left edge at
        // the window's left edge.
        setHeading(0.0f);
        return;
    }
    // The zoom in force decides where the view starts: at the picture's left
    // edge for the field of view it has now. Each step is applied (and
    // traced) on its own.
    setHeading(horizontalFov() * 0.5f);
    setPitch(0.0f);
    setRoll(0.0f);
    setZoom(1.0f);
}
