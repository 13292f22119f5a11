#pragma once
// The camera on the axis of the cylinder, or at the centre of the sphere,
// drawing the panorama it shows. The pose lives in a Camera (camera.h), which keeps it within the wall's limits
// whatever is asked of it; this class hands the camera its wall and window,
// loads the matrices it computes and draws the columns it sees.
#include <memory>

#include "viewer/camera.h"
#include "viewer/sphere_panorama.h"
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
    // As setPanorama, for a panorama on the sphere. Its start view looks at the
    // picture's middle (heading 180 on a full sphere) on the horizon at zoom
    // 1, or where its metadata says (PanoramaShape::start), within the
    // limits.
    void setSphere(std::unique_ptr<SpherePanorama> panorama);
    // Shows `loading`, a panorama still being loaded (PanoramaLoad::
    // shownWhileLoading: its grid open, its tiles coming), from its start
    // view and with a fade-in, in place of the one owned, which stays with
    // its view for stopShowingLoading. `loading` stays the load's: it must
    // outlive its showing, which ends with stopShowingLoading or
    // adoptLoaded. Showing it again does nothing.
    void showWhileLoading(Panorama& loading);
    // Ends the showing of a load (one that failed or was given up): the
    // panorama owned is drawn again, from the view it had. Nothing when no
    // load is shown.
    void stopShowingLoading();
    // True while a load is shown (showWhileLoading).
    bool showsLoading() const { return loadingPanorama_ || loadingSphere_; }
    // Takes the loaded panorama: the one shown while loading keeps the view
    // the user has now, without a fade; any other is set as setPanorama
    // (setSphere) sets it, after stopShowingLoading.
    void adoptLoaded(std::unique_ptr<ZylinderPanorama> panorama);
    void adoptLoaded(std::unique_ptr<SpherePanorama> panorama);
    // One frame: the fade step, the textures the panorama's supply brings
    // for the view (if it has one), the columns of every wall angle the
    // window sees (Camera::anglesSeen), and the grid while it is shown.
    void draw() override;
    // True when the last frame's textures were not all there yet: the
    // panorama's supply has more to bring, and another frame should follow.
    bool texturesPending() const { return texturesPending_; }
    // Hands the window's shape to the camera, then as Viewer::reshape.
    void reshape(unsigned width, unsigned height) override;
    // Loads the camera's matrices (the texture matrix at identity) and, with
    // a panorama, writes the three 'v' trace lines of the pose.
    void setProjection() override;

    // Turns the view by `degrees` about the axis, positive toward larger
    // picture x (to the right), and applies it.
    void turn(float degrees);
    // Tilts the view by `degrees`, positive downward, and applies it.
    void tilt(float degrees);
    // Multiplies the zoom by `factor` (above 1 zooms in) about the window's
    // centre and applies it; the floor and the ceiling still hold.
    void zoomBy(float factor);
    // Multiplies the zoom by `factor` about GLUT window pixel (x, y), counted
    // from the upper left corner: the wall point seen there stays there, as
    // far as the limits allow. At the floor or the ceiling, zooming further
    // changes nothing. Without a panorama or with an empty viewport, as
    // zoomBy(factor).
    void zoomBy(float factor, int x, int y);
    // Sets the heading (see Camera::setHeading) and applies it.
    void setHeading(float degrees);
    // Sets the pitch (see Camera::setPitch) and applies it.
    void setPitch(float degrees);
    // Sets the zoom (see Camera::setZoom) and applies it.
    void setZoom(float zoom);
    // Sets the roll, which is only reported, and applies it.
    void setRoll(float degrees);
    // Sets the eye's distance behind the centre (Camera::setEyeDistance),
    // applies it and traces the view's name ('v': "View: Pannini 1.0").
    void setEyeDistance(double distance);
    // As setEyeDistance, by Camera::stepEyeDistance(step).
    void stepEyeDistance(double step);
    // As setEyeDistance, by Camera::toggleEyeDistance.
    void toggleEyeDistance();

    // The pose, always within the limits.
    float heading() const { return camera_.pose().heading; }
    float pitch() const { return camera_.pose().pitch; }
    float roll() const { return camera_.pose().roll; }
    float zoom() const { return camera_.pose().zoom; }
    float fov() const { return Camera::kFov; }
    // Width / height of the last window with both sides above 0.
    float aspect() const { return camera_.aspect(); }
    // Vertical field of view in degrees (Camera::verticalFov).
    float verticalFov() const { return camera_.verticalFov(); }
    // verticalFov() scaled by the aspect.
    float horizontalFov() const { return camera_.horizontalFov(); }
    // The camera, for reading its pose, limits and matrices.
    const Camera& camera() const { return camera_; }

    // The panorama on screen (the load's while one is shown): on the
    // cylinder, on the sphere, or either; null when there is none of that
    // kind.
    ZylinderPanorama* panorama() const { return showsLoading() ? loadingPanorama_ : panorama_.get(); }
    SpherePanorama* sphere() const { return showsLoading() ? loadingSphere_ : sphere_.get(); }
    Panorama* shown() const { return panorama() ? static_cast<Panorama*>(panorama()) : sphere(); }

private:
    // The sphere's start view, as setPanorama describes it.
    void resetOnSphere();
    Camera camera_;
    // At most one of the two is set.
    std::unique_ptr<ZylinderPanorama> panorama_;
    std::unique_ptr<SpherePanorama> sphere_;
    // What draw() draws for the pose, kept by setProjection.
    WallAngles anglesSeen_;
    ViewCone cone_;
    bool texturesPending_ = false;
    // A load shown in place of the panorama owned, and the view to go back
    // to when it fails (showWhileLoading).
    ZylinderPanorama* loadingPanorama_ = nullptr;
    SpherePanorama* loadingSphere_ = nullptr;
    Camera viewBeforeLoading_;
};
