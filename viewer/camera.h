#pragma once
// The camera as numbers only: its pose (heading, pitch, roll, zoom), its lens
// and the window's shape, and the matrices that show the wall from that pose.
// Every operation leaves the pose within the limits of view_limits.h, and the
// pose can only be changed through them, so whatever the callers ask the
// camera always describes a view of the picture. Nothing here calls GL: the
// viewer loads the matrices.
//
// Angles are in degrees. Heading h looks at the wall angle h·π/180 (0 the
// picture's left edge, growing to the right); a positive pitch looks down;
// zoom divides the lens's vertical field of view (fov, 50 degrees).
//
// The eye may stand behind the centre (view_rays.h): at distance d (in the
// wall's radii) a perspective shows a cylinder in the general Pannini
// projection and a sphere in the general perspective one, d = 1 the classic
// Pannini and the stereographic (the little planet when it looks at the
// nadir). The fields of view are then those seen from the centre, and the
// limits use the true angles of the window's edges from the moved eye.
#include <array>
#include <string>

#include "viewer/panorama_shape.h"
#include "viewer/view_limits.h"
#include "viewer/view_rays.h"

struct CameraPose {
    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;  // reported only: it does not turn the view
    float zoom = 1.0f;
};

// The wall the camera stands in: its shape for the limits, and its size in
// cylinder units for the clipping planes. A sphere (of radius 1) takes its
// limits from its extent instead (sphere_limits.h); its shape's pixelRadians
// still sets the zoom's ceiling.
struct CameraWall {
    WallShape shape;
    double radius = 1.0;
    double height = 1.0;
    bool sphere = false;
    SphereExtent extent;  // for a sphere
};

// Column-major 4 x 4 matrix, as OpenGL stores them.
using Matrix4 = std::array<double, 16>;

struct CameraMatrices {
    Matrix4 projection{};
    Matrix4 modelView{};
};

// The wall angles a frame must draw, in radians, unwrapped.
struct WallAngles {
    float start = 0.0f;
    float stop = 0.0f;
};

class Camera {
public:
    static constexpr float kFov = 50.0f;  // vertical field of view at zoom 1

    // Stands in `wall` and brings the pose within its limits.
    void setWall(const CameraWall& wall);
    // Leaves the wall: the pose then only wraps its heading and keeps its
    // zoom positive, and the matrices are the fallback projection.
    void clearWall();
    // True between setWall and clearWall.
    bool hasWall() const { return hasWall_; }

    // The window's size in pixels; a zero side (a minimised window) keeps the
    // last shape. The limits follow it.
    void setViewport(unsigned width, unsigned height);
    // Width / height of the last window with both sides above 0 (1 at first).
    float aspect() const { return aspect_; }

    // The pose, always within the limits of the wall and window in force.
    const CameraPose& pose() const { return pose_; }

    // Heading wrapped into 0..360 when the picture goes round (the one rule
    // for every way the heading changes), held between the picture's ends
    // when it does not; a value that is not finite changes nothing.
    void setHeading(float degrees);
    // setHeading(heading + degrees): positive turns toward larger picture x.
    void turn(float degrees);
    // The pitch, held where the view's edges and corners stay on the wall; a
    // value that is not finite changes nothing.
    void setPitch(float degrees);
    // setPitch(pitch + degrees): positive tilts down.
    void tilt(float degrees);
    // Reported only; a value that is not finite becomes 0.
    void setRoll(float degrees);
    // The zoom, held between the floor (the widest view the wall allows) and
    // the ceiling (one picture pixel over 16 window pixels, or the narrowest
    // view the pose's precision can steer, but never below zoom 1, the start
    // view); not positive or not a number counts as the floor.
    void setZoom(float zoom);
    // setZoom(zoom · factor) about the window's centre.
    void zoomBy(float factor);
    // setZoom(zoom · factor) about `point`: the wall point seen there stays
    // there, as far as the limits allow. Where the zoom cannot change (at the
    // floor or the ceiling, or a factor of 1) the pose stays exactly as it
    // is. Without a wall, as zoomBy(factor).
    void zoomAbout(float factor, WindowPoint point);

    // The eye's distance behind the centre, in radii of the wall: 0 (the
    // perspective view) to 1; values outside are held at the nearer end and
    // a value that is not a number changes nothing. The zoom, pitch and
    // heading are then brought within the limits of the new view.
    void setEyeDistance(double distance);
    double eyeDistance() const { return eye_; }
    // setEyeDistance(d + step), rounded to tenths.
    void stepEyeDistance(double step);
    // Between d = 0 and the last d above 0 that was set (1 at first).
    void toggleEyeDistance();
    // The view's name: "perspective" at d = 0, else "Pannini d" on a
    // cylinder and "stereographic d" on a sphere, d with one decimal.
    std::string viewName() const;
    // The lens of the pose: verticalFov(), aspect(), the eye distance and
    // the wall's surface (a cylinder without a wall).
    Lens lens() const;
    // The eye's position in model coordinates for a sphere (radius 1): d
    // behind the centre along the view's axis.
    void eyePosition(float eye[3]) const;

    // The vertical field of view of the pose in degrees: fov / zoom, within
    // what the wall and the ceiling allow. Without a wall, fov / zoom.
    float verticalFov() const;
    // verticalFov() scaled by the aspect.
    float horizontalFov() const;

    // The unit vector the view's centre looks along, in model coordinates
    // (longitude = heading, latitude = -pitch), and the angle from it to the
    // window's corners in radians, seen from the centre.
    void viewAxis(float axis[3], double& halfDiagonal) const;

    // The wall angles whose columns cover the whole window: heading ± the
    // larger of half the horizontal field of view and the true reach of the
    // window's edges (which a pitched view's corners nearer the pole widen);
    // from a moved eye, the reach of the window's edges with a margin of
    // half a degree. Needs a wall.
    WallAngles anglesSeen() const;

    // The projection and model-view matrices of the pose. With a wall: a
    // perspective of verticalFov() with clipping planes around the wall, and
    // the rotations by pitch about x, then heading + 90 about y. Without one:
    // a perspective of fov between 0.1 and 1, and the identity.
    CameraMatrices matrices() const;

private:
    // Brings zoom, pitch and heading within their limits, in that order, as
    // each limit depends on the ones before.
    void settle();
    // The widest view for the wall, the window's shape and the eye, worked
    // out again when one changes (the searches take a few milliseconds).
    void measureWidest();
    // settle()'s pitch and heading on a cylinder from a moved eye.
    void settleFromEye(float vertical);
    // settle()'s pitch and heading on a sphere, for the field `vertical`.
    void settleOnSphere(float vertical);

    CameraPose pose_;
    CameraWall wall_;
    bool hasWall_ = false;
    float aspect_ = 1.0f;
    unsigned windowHeight_ = 1;  // of the last non-empty window
    double widest_ = 120.0;  // the widest vertical field of the wall, the aspect and the eye
    double eye_ = 0.0;
    double lastEye_ = 1.0;  // the last eye distance above 0
};
