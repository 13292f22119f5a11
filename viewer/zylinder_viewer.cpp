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

// The sphere the camera stands in for `panorama`: radius 1, its limits from
// its extent, its pixels' angle for the zoom's ceiling.
CameraWall wallOf(const SpherePanorama& panorama) {
    CameraWall wall;
    wall.sphere = true;
    wall.extent = panorama.extent();
    wall.shape.coverage = wall.extent.longitudeSpan;
    wall.shape.halfWallRadians = wall.extent.latitudeSpan * 3.14159265358979323846 / 360.0;
    wall.shape.pixelRadians = panorama.pixelWidth > 0 ? wall.extent.longitudeSpan * 3.14159265358979323846 / 180.0 /
                                                            static_cast<double>(panorama.pixelWidth)
                                                      : 0.0;
    wall.radius = 1.0;
    wall.height = 2.0;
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

void ZylinderViewer::setEyeDistance(double distance) {
    camera_.setEyeDistance(distance);
    debugOutput('v', "View: %s\n", camera_.viewName().c_str());
    setProjection();
}

void ZylinderViewer::stepEyeDistance(double step) {
    camera_.stepEyeDistance(step);
    debugOutput('v', "View: %s\n", camera_.viewName().c_str());
    setProjection();
}

void ZylinderViewer::toggleEyeDistance() {
    camera_.toggleEyeDistance();
    debugOutput('v', "View: %s\n", camera_.viewName().c_str());
    setProjection();
}

void ZylinderViewer::zoomBy(float factor) {
    camera_.zoomBy(factor);
    setProjection();
}

void ZylinderViewer::zoomBy(float factor, int x, int y) {
    if (!shown() || width() == 0 || height() == 0) {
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
    if (shown()) {
        const CameraPose& pose = camera_.pose();
        const float horizontal = horizontalFov();
        debugOutput('v', "ZylinderViewer::setProjection() VFOV=%f HFOV=%f\n", verticalFov(), horizontal);
        debugOutput('v', "ZylinderViewer::setProjection() startAngle=%f stopAngle=%f\n",
                    pose.heading - horizontal * 0.5f, pose.heading + horizontal * 0.5f);
        debugOutput('v', "ZylinderViewer::setProjection() heading=%f pitch=%f roll=%f\n", pose.heading, pose.pitch,
                    pose.roll);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        // What the frames draw follows from the pose alone: worked out here,
        // where every change of the pose ends, not in every frame.
        if (sphere()) {
            camera_.viewAxis(cone_.axis, cone_.halfAngle);
            camera_.eyePosition(cone_.eye);
        } else {
            anglesSeen_ = camera_.anglesSeen();
        }
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(matrices.modelView.data());
}

void ZylinderViewer::draw() {
    Panorama* drawn = shown();
    TextureSupply* supply = drawn ? drawn->textureSupply() : nullptr;
    texturesPending_ = supply && supply->update(*drawn, camera_, width(), height());
    if (SpherePanorama* onSphere = sphere()) {
        updateFade();
        onSphere->drawVisible(cone_);
        if (gridShown()) onSphere->drawGrid();
        return;
    }
    ZylinderPanorama* onCylinder = panorama();
    if (!onCylinder) return;
    updateFade();
    onCylinder->drawRange(anglesSeen_.start, anglesSeen_.stop);
    if (gridShown()) onCylinder->drawGrid();
}

void ZylinderViewer::setSphere(std::unique_ptr<SpherePanorama> panorama) {
    panorama_.reset();
    sphere_ = std::move(panorama);
    if (!sphere_) {
        camera_.clearWall();
        setProjection();
        return;
    }
    camera_.setWall(wallOf(*sphere_));
    reset();
    startFadeIn();
}

void ZylinderViewer::resetOnSphere() {
    const PanoramaShape& shape = sphere()->shape;
    const SphereExtent& extent = sphere()->extent();
    // Zoom first: the pitch and heading limits follow the field of view.
    float zoom = 1.0f;
    if (shape.start.horizontalFov) {
        const double halfTan = std::tan(*shape.start.horizontalFov * 3.14159265358979323846 / 360.0) / aspect();
        zoom = static_cast<float>(fov() / (2.0 * std::atan(halfTan) * 180.0 / 3.14159265358979323846));
    }
    setZoom(zoom);
    setRoll(0.0f);
    setPitch(static_cast<float>(shape.start.pitch.value_or(0.0)));
    setHeading(static_cast<float>(shape.start.heading.value_or(extent.left + extent.longitudeSpan * 0.5)));
}

void ZylinderViewer::showWhileLoading(Panorama& loading) {
    if (&loading == loadingPanorama_ || &loading == loadingSphere_) return;
    // The view of the panorama owned comes back if the load fails; a load
    // shown in place of another load's keeps the first saved.
    if (!showsLoading()) viewBeforeLoading_ = camera_;
    loadingSphere_ = dynamic_cast<SpherePanorama*>(&loading);
    loadingPanorama_ = loadingSphere_ ? nullptr : dynamic_cast<ZylinderPanorama*>(&loading);
    if (loadingSphere_)
        camera_.setWall(wallOf(*loadingSphere_));
    else if (loadingPanorama_)
        camera_.setWall(wallOf(*loadingPanorama_));
    reset();
    startFadeIn();
}

void ZylinderViewer::stopShowingLoading() {
    if (!showsLoading()) return;
    loadingPanorama_ = nullptr;
    loadingSphere_ = nullptr;
    camera_ = viewBeforeLoading_;
    // The window may have changed while the load was shown.
    camera_.setViewport(width(), height());
    setProjection();
}

void ZylinderViewer::adoptLoaded(std::unique_ptr<ZylinderPanorama> panorama) {
    if (!panorama || panorama.get() != loadingPanorama_) {
        stopShowingLoading();
        setPanorama(std::move(panorama));
        return;
    }
    // The view the user has while it loaded stays.
    loadingPanorama_ = nullptr;
    sphere_.reset();
    panorama_ = std::move(panorama);
    camera_.setWall(wallOf(*panorama_));
    setProjection();
}

void ZylinderViewer::adoptLoaded(std::unique_ptr<SpherePanorama> panorama) {
    if (!panorama || panorama.get() != loadingSphere_) {
        stopShowingLoading();
        setSphere(std::move(panorama));
        return;
    }
    loadingSphere_ = nullptr;
    panorama_.reset();
    sphere_ = std::move(panorama);
    camera_.setWall(wallOf(*sphere_));
    setProjection();
}

void ZylinderViewer::setPanorama(std::unique_ptr<ZylinderPanorama> panorama) {
    sphere_.reset();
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
    if (sphere()) {
        resetOnSphere();
        return;
    }
    if (!panorama()) {
        // The popup menu can ask for a reset before the panorama is there;
        // there is no field of view to start from yet.
        camera_.setHeading(0.0f);
        camera_.setPitch(0.0f);
        camera_.setRoll(0.0f);
        camera_.setZoom(1.0f);
        setProjection();
        return;
    }
    if (!panorama()->wrapsAround()) {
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
