#include "viewer/camera.h"

#include <algorithm>
#include <cmath>

#include "viewer/angle_units.h"
#include "viewer/sphere_limits.h"

namespace {

constexpr double kPiD = 3.14159265358979323846;

// The near plane is the single-precision 0.1 the projection has always had.
constexpr float kNearPlane = 0.1f;
constexpr double kFarPlane = 10.0;
// Without a wall there is nothing to see; the far plane only has to be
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

Matrix4 identity() {
    Matrix4 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

// The matrix of a perspective of vertical field `fovy` degrees, as
// gluPerspective builds it.
Matrix4 perspective(double fovy, double aspect, double zNear, double zFar) {
    const double half = fovy * 0.5 * kPiD / 180.0;
    const double cotangent = std::cos(half) / std::sin(half);
    const double depth = zFar - zNear;
    Matrix4 m{};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / depth;
    m[11] = -1.0;
    m[14] = -2.0 * zNear * zFar / depth;
    return m;
}

// The rotation by `pitch` degrees about x, then by `turn` degrees about y:
// Rx(pitch) · Ry(turn), as glRotate would leave them.
Matrix4 pitchThenTurn(double pitch, double turn) {
    const double p = pitch * kPiD / 180.0, t = turn * kPiD / 180.0;
    const double cp = std::cos(p), sp = std::sin(p), ct = std::cos(t), st = std::sin(t);
    Matrix4 m = identity();
    // Columns: Rx · (ct, 0, -st), Rx · (0, 1, 0), Rx · (st, 0, ct).
    m[0] = ct;
    m[1] = st * sp;
    m[2] = -st * cp;
    m[4] = 0.0;
    m[5] = cp;
    m[6] = sp;
    m[8] = st;
    m[9] = -ct * sp;
    m[10] = ct * cp;
    return m;
}

}  // namespace

void Camera::setWall(const CameraWall& wall) {
    wall_ = wall;
    hasWall_ = true;
    measureSphere();
    settle();
}

void Camera::measureSphere() {
    if (hasWall_ && wall_.sphere) sphereWidest_ = widestSphereFov(wall_.extent, aspect_);
}

void Camera::clearWall() {
    hasWall_ = false;
    settle();
}

void Camera::setViewport(unsigned width, unsigned height) {
    // A minimised window reports a zero side; its aspect would be 0 or
    // infinite and leave no usable view for when it comes back.
    if (width > 0 && height > 0) {
        const float aspect = static_cast<float>(width) / static_cast<float>(height);
        windowHeight_ = height;
        if (aspect != aspect_) {
            aspect_ = aspect;
            measureSphere();
        }
    }
    settle();
}

void Camera::setHeading(float degrees) {
    if (!std::isfinite(degrees)) return;
    pose_.heading = degrees;
    settle();
}

void Camera::turn(float degrees) { setHeading(pose_.heading + degrees); }

void Camera::setPitch(float degrees) {
    if (!std::isfinite(degrees)) return;
    pose_.pitch = degrees;
    settle();
}

void Camera::tilt(float degrees) { setPitch(pose_.pitch + degrees); }

void Camera::setRoll(float degrees) { pose_.roll = std::isfinite(degrees) ? degrees : 0.0f; }

void Camera::setZoom(float zoom) {
    if (!hasWall_ && !(zoom > 0.0f && std::isfinite(zoom))) return;
    // With a wall, verticalFov() reads a zoom that is not positive as the
    // floor and settle() writes back the zoom of the field it allows.
    pose_.zoom = zoom;
    settle();
}

void Camera::zoomBy(float factor) { setZoom(pose_.zoom * factor); }

void Camera::zoomAbout(float factor, WindowPoint point) {
    if (!hasWall_) {
        zoomBy(factor);
        return;
    }
    const ViewDirection under = directionThrough(pose_.heading, pose_.pitch, verticalFov(), aspect_, point);
    const CameraPose before = pose_;
    setZoom(pose_.zoom * factor);
    if (pose_.zoom == before.zoom) {
        // At a limit (or a factor of 1) the view stays as it is, rather than
        // moving by the rounding of a pose worked out again.
        pose_ = before;
        return;
    }
    const Pose pose = poseShowing(under, verticalFov(), aspect_, point);
    if (std::isfinite(pose.pitch)) pose_.pitch = static_cast<float>(pose.pitch);
    if (std::isfinite(pose.heading)) pose_.heading = static_cast<float>(pose.heading);
    settle();
}

float Camera::verticalFov() const {
    // A zoom of 0 or below would turn the view inside out; it counts as
    // zoomed out as far as the wall allows.
    const bool zoomed = pose_.zoom > 0.0f;
    if (!hasWall_) return zoomed ? kFov / pose_.zoom : kFov;
    const double widest = wall_.sphere ? sphereWidest_ : widestVerticalFov(wall_.shape, aspect_);
    // A picture so small that the start view already magnifies it past the
    // ceiling keeps the start view's zoom as its ceiling; the wall's floor
    // wins over both.
    const double narrowest =
        std::min({narrowestVerticalFov(wall_.shape, windowHeight_), static_cast<double>(kFov), widest});
    float vertical = static_cast<float>(widest);
    if (zoomed && kFov / pose_.zoom < widest) vertical = kFov / pose_.zoom;
    if (vertical < narrowest) vertical = static_cast<float>(narrowest);
    return vertical;
}

float Camera::horizontalFov() const { return verticalFov() * aspect_; }

void Camera::viewAxis(float axis[3], double& halfDiagonal) const {
    const double longitude = pose_.heading * kPiD / 180.0;
    const double latitude = -pose_.pitch * kPiD / 180.0;
    axis[0] = static_cast<float>(std::cos(latitude) * std::cos(longitude));
    axis[1] = static_cast<float>(std::sin(latitude));
    axis[2] = static_cast<float>(std::cos(latitude) * std::sin(longitude));
    const double halfTan = std::tan(verticalFov() * kPiD / 360.0);
    halfDiagonal = std::atan(halfTan * std::sqrt(1.0 + static_cast<double>(aspect_) * aspect_));
}

WallAngles Camera::anglesSeen() const {
    // Scaling the vertical field by the aspect reaches past the window's
    // edges at the horizon; a pitched view's corners nearer the pole reach
    // farther round the wall, and their columns must be drawn too, on both
    // sides of the heading.
    const float half = std::max(horizontalFov() * 0.5f,
                                static_cast<float>(halfWidthSeen(verticalFov(), aspect_, pose_.pitch)));
    return WallAngles{(pose_.heading - half) * kPi * (1.0f / 180.0f), (pose_.heading + half) * kPi * (1.0f / 180.0f)};
}

CameraMatrices Camera::matrices() const {
    CameraMatrices matrices;
    if (!hasWall_) {
        matrices.projection = perspective(kFov, aspect_, kNearPlane, kFallbackFarPlane);
        matrices.modelView = identity();
        return matrices;
    }
    const float vertical = verticalFov();
    const ClipPlanes planes = clipPlanesFor(wall_.radius, wall_.height, vertical, aspect_);
    matrices.projection = perspective(vertical, aspect_, planes.nearPlane, planes.farPlane);
    matrices.modelView = pitchThenTurn(pose_.pitch, static_cast<double>(pose_.heading) + 90.0);
    return matrices;
}

void Camera::settleOnSphere(float vertical) {
    const SphereExtent& extent = wall_.extent;
    const PitchRange pitches = spherePitchRange(extent, vertical, aspect_);
    // Rounding can leave no pitch at the floor; the middle of the two is
    // the nearest to fitting.
    const double pitch = pitches.lowest <= pitches.highest
                             ? std::clamp(static_cast<double>(pose_.pitch), pitches.lowest, pitches.highest)
                             : (pitches.lowest + pitches.highest) * 0.5;
    pose_.pitch = static_cast<float>(pitch);
    if (sphereWrapsAround(extent)) {
        pose_.heading = wrapHeading(pose_.heading);
        return;
    }
    const SphereHeadingRange range = sphereHeadingRange(extent, pose_.pitch, vertical, aspect_);
    // A heading beyond a full turn of the picture's middle is the same
    // direction; bring it near before holding it.
    const double middle = extent.left + extent.longitudeSpan * 0.5;
    const double near = middle + std::remainder(static_cast<double>(pose_.heading) - middle, 360.0);
    pose_.heading = static_cast<float>(std::clamp(near, range.lowest, range.highest));
}

void Camera::settle() {
    if (!hasWall_) {
        pose_.heading = wrapHeading(pose_.heading);
        return;
    }
    const WallShape& wall = wall_.shape;
    const float vertical = verticalFov();
    pose_.zoom = kFov / vertical;
    if (wall_.sphere) {
        settleOnSphere(vertical);
        return;
    }
    pose_.pitch = limitPitch(wall, vertical, aspect_, pose_.pitch);
    if (wrapsAround(wall)) {
        pose_.heading = wrapHeading(pose_.heading);
    } else {
        const HeadingRange range = headingLimits(wall, vertical, aspect_, pose_.pitch);
        pose_.heading = static_cast<float>(std::clamp(static_cast<double>(pose_.heading), range.lowest, range.highest));
    }
}
