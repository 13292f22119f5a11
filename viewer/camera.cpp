#include "viewer/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "viewer/angle_units.h"
#include "viewer/pannini_limits.h"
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

// The near plane of a view from a moved eye: half the depth of the nearest
// point the window's edges see (the surface comes closest to the eye there),
// for a wall of radius `radius`.
double nearPlaneFromEye(const Lens& lens, double pitch, double radius) {
    const double p = pitch * kPiD / 180.0;
    const bool sphere = lens.surface == Surface::Sphere;
    double nearest = 1.0;
    for (int edge = 0; edge < 4; ++edge)
        for (int i = 0; i <= 8; ++i) {
            const double t = -1.0 + i / 4.0;
            const WindowPoint point{edge == 0 ? -1.0 : edge == 1 ? 1.0 : t, edge == 2 ? -1.0 : edge == 3 ? 1.0 : t};
            const ViewDirection d = directionThrough(0.0, pitch, lens, point);
            const double lon = d.wallAngle * kPiD / 180.0, lat = d.elevation * kPiD / 180.0;
            // The point in (up, ahead) of the heading's frame, the eye's
            // position taken away, then its depth along the pitched axis.
            const double horizontal = sphere ? std::cos(lat) : 1.0;
            const double up = (sphere ? std::sin(lat) : std::tan(lat)) - (sphere ? lens.eye * std::sin(p) : 0.0);
            const double ahead = horizontal * std::cos(lon) + (sphere ? lens.eye * std::cos(p) : lens.eye);
            nearest = std::min(nearest, ahead * std::cos(p) - up * std::sin(p));
        }
    return radius * std::max(nearest * 0.5, 1.0e-3);
}

// The translation by `z` along the eye's axis, applied after `m`:
// T(0, 0, z) · m.
Matrix4 movedAlongAxis(Matrix4 m, double z) {
    m[14] += z;
    return m;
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
    measureWidest();
    settle();
}

void Camera::measureWidest() {
    if (!hasWall_) return;
    if (wall_.sphere)
        widest_ = widestSphereFov(wall_.extent, aspect_, eye_);
    else if (eye_ > 0.0)
        widest_ = widestPanniniFov(wall_.shape, aspect_, eye_);
    else
        widest_ = widestVerticalFov(wall_.shape, aspect_);
}

void Camera::setEyeDistance(double distance) {
    if (std::isnan(distance)) return;
    eye_ = std::clamp(distance, 0.0, 1.0);
    if (eye_ > 0.0) lastEye_ = eye_;
    measureWidest();
    settle();
}

void Camera::stepEyeDistance(double step) { setEyeDistance(std::round((eye_ + step) * 10.0) / 10.0); }

void Camera::toggleEyeDistance() { setEyeDistance(eye_ > 0.0 ? 0.0 : lastEye_); }

std::string Camera::viewName() const {
    if (!(eye_ > 0.0)) return "perspective";
    char name[32];
    std::snprintf(name, sizeof name, "%s %.1f", hasWall_ && wall_.sphere ? "stereographic" : "Pannini", eye_);
    return name;
}

Lens Camera::lens() const {
    return Lens{verticalFov(), aspect_, eye_, hasWall_ && wall_.sphere ? Surface::Sphere : Surface::Cylinder};
}

void Camera::eyePosition(float eye[3]) const {
    float axis[3];
    double halfDiagonal = 0.0;
    viewAxis(axis, halfDiagonal);
    for (int i = 0; i < 3; ++i) eye[i] = static_cast<float>(-eye_ * axis[i]);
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
            measureWidest();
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
    const ViewDirection under = directionThrough(pose_.heading, pose_.pitch, lens(), point);
    const CameraPose before = pose_;
    setZoom(pose_.zoom * factor);
    if (pose_.zoom == before.zoom) {
        // At a limit (or a factor of 1) the view stays as it is, rather than
        // moving by the rounding of a pose worked out again.
        pose_ = before;
        return;
    }
    const Pose pose = poseShowing(under, lens(), point, Pose{before.heading, before.pitch});
    if (std::isfinite(pose.pitch)) pose_.pitch = static_cast<float>(pose.pitch);
    if (std::isfinite(pose.heading)) pose_.heading = static_cast<float>(pose.heading);
    settle();
}

float Camera::verticalFov() const {
    // A zoom of 0 or below would turn the view inside out; it counts as
    // zoomed out as far as the wall allows.
    const bool zoomed = pose_.zoom > 0.0f;
    if (!hasWall_) return zoomed ? kFov / pose_.zoom : kFov;
    const double widest = widest_;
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
    if (eye_ > 0.0 && hasWall_ && wall_.sphere) {
        const double cornerTan = eyeHalfTan(lens()) * std::sqrt(1.0 + static_cast<double>(aspect_) * aspect_);
        halfDiagonal = sphereAngleSeen(std::atan(cornerTan) * 180.0 / kPiD, eye_) * kPiD / 180.0;
        return;
    }
    const double halfTan = std::tan(verticalFov() * kPiD / 360.0);
    halfDiagonal = std::atan(halfTan * std::sqrt(1.0 + static_cast<double>(aspect_) * aspect_));
}

WallAngles Camera::anglesSeen() const {
    if (eye_ > 0.0) {
        const CylinderSeen seen = cylinderSeen(pose_.pitch, lens());
        const double west = pose_.heading + seen.west - 0.5, east = pose_.heading + seen.east + 0.5;
        return WallAngles{static_cast<float>(west * kPiD / 180.0), static_cast<float>(east * kPiD / 180.0)};
    }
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
    if (eye_ > 0.0) {
        const Lens seen = lens();
        const double eyeFov = 2.0 * std::atan(eyeHalfTan(seen)) * 180.0 / kPiD;
        const double nearPlane = nearPlaneFromEye(seen, pose_.pitch, wall_.radius);
        matrices.projection = perspective(eyeFov, aspect_, nearPlane, planes.farPlane + eye_ * wall_.radius);
        const double behind = -eye_ * wall_.radius;
        if (wall_.sphere) {
            // Behind the centre along the pitched axis: the whole camera
            // turns about the centre.
            matrices.modelView = movedAlongAxis(pitchThenTurn(pose_.pitch, pose_.heading + 90.0), behind);
        } else {
            // Behind the axis on the horizon plane, then pitched about the
            // eye: Rx(pitch) · T(0, 0, -d) · Ry(turn).
            const Matrix4 turned = movedAlongAxis(pitchThenTurn(0.0, pose_.heading + 90.0), behind);
            const Matrix4 pitched = pitchThenTurn(pose_.pitch, 0.0);
            Matrix4 product{};
            for (int column = 0; column < 4; ++column)
                for (int row = 0; row < 4; ++row) {
                    double sum = 0.0;
                    for (int k = 0; k < 4; ++k) sum += pitched[k * 4 + row] * turned[column * 4 + k];
                    product[column * 4 + row] = sum;
                }
            matrices.modelView = product;
        }
        return matrices;
    }
    matrices.projection = perspective(vertical, aspect_, planes.nearPlane, planes.farPlane);
    matrices.modelView = pitchThenTurn(pose_.pitch, static_cast<double>(pose_.heading) + 90.0);
    return matrices;
}

void Camera::settleOnSphere(float vertical) {
    const SphereExtent& extent = wall_.extent;
    const PitchRange pitches = spherePitchRange(extent, vertical, aspect_, eye_);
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
    const SphereHeadingRange range = sphereHeadingRange(extent, pose_.pitch, vertical, aspect_, eye_);
    // A heading beyond a full turn of the picture's middle is the same
    // direction; bring it near before holding it.
    const double middle = extent.left + extent.longitudeSpan * 0.5;
    const double near = middle + std::remainder(static_cast<double>(pose_.heading) - middle, 360.0);
    pose_.heading = static_cast<float>(std::clamp(near, range.lowest, range.highest));
}

void Camera::settleFromEye(float vertical) {
    const WallShape& wall = wall_.shape;
    const Lens seen{vertical, aspect_, eye_, Surface::Cylinder};
    // Beyond a quarter turn the view would look back over its own top, where
    // the edges' angles alone would not tell; a pose that fits within it
    // needs no search for its bounds.
    if (!(std::fabs(pose_.pitch) < 89.0f) || !panniniPitchFits(wall, seen, pose_.pitch)) {
        const PitchBounds pitches = panniniPitchRange(wall, seen);
        const double pitch = pitches.lowest <= pitches.highest
                                 ? std::clamp(static_cast<double>(pose_.pitch), pitches.lowest, pitches.highest)
                                 : 0.0;
        pose_.pitch = std::isfinite(pitch) ? static_cast<float>(pitch) : 0.0f;
    }
    if (wrapsAround(wall)) {
        pose_.heading = wrapHeading(pose_.heading);
        return;
    }
    const HeadingRange range = panniniHeadingRange(wall, seen, pose_.pitch);
    pose_.heading = static_cast<float>(std::clamp(static_cast<double>(pose_.heading), range.lowest, range.highest));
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
    if (eye_ > 0.0) {
        settleFromEye(vertical);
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
