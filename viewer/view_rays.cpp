#include "viewer/view_rays.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

double radians(double degrees) { return degrees / kDegreesPerRadian; }

// The ray through `point` in eye space is (x, y, -1) with these x and y.
struct EyeRay {
    double x;
    double y;
};

EyeRay eyeRay(double verticalFov, double aspect, WindowPoint point) {
    const double t = std::tan(radians(verticalFov) * 0.5);
    return EyeRay{point.x * aspect * t, point.y * t};
}

}  // namespace

WindowPoint windowPointAt(int x, int y, unsigned width, unsigned height) {
    return WindowPoint{2.0 * (x + 0.5) / width - 1.0, 1.0 - 2.0 * (y + 0.5) / height};
}

ViewDirection directionThrough(double heading, double pitch, double verticalFov, double aspect, WindowPoint point) {
    const EyeRay ray = eyeRay(verticalFov, aspect, point);
    // Undo the pitch (a turn about the eye's x axis): the ray's height and
    // its reach ahead, with the heading still straight on.
    const double p = radians(pitch);
    const double up = ray.y * std::cos(p) - std::sin(p);
    const double ahead = ray.y * std::sin(p) + std::cos(p);
    const double across = std::atan2(ray.x, ahead) * kDegreesPerRadian;
    const double elevation = std::atan2(up, std::hypot(ray.x, ahead)) * kDegreesPerRadian;
    return ViewDirection{heading + across, elevation};
}

Pose poseShowing(ViewDirection direction, double verticalFov, double aspect, WindowPoint point) {
    const EyeRay ray = eyeRay(verticalFov, aspect, point);
    // With r = sqrt(1 + y²) and a = atan(y), the pitched ray's height is
    // r sin(a - p) and its reach ahead r cos(a - p); its elevation e then
    // satisfies cos²(a - p) = (r² cos² e - x² sin² e) / r².
    const double r2 = 1.0 + ray.y * ray.y;
    const double e = radians(direction.elevation);
    const double c2 = (r2 * std::cos(e) * std::cos(e) - ray.x * ray.x * std::sin(e) * std::sin(e)) / r2;
    const double beta = std::copysign(std::acos(std::sqrt(std::clamp(c2, 0.0, 1.0))), e);
    const double pitch = std::atan(ray.y) - beta;
    const double ahead = std::sqrt(r2) * std::cos(beta);
    const double across = std::atan2(ray.x, ahead) * kDegreesPerRadian;
    return Pose{direction.wallAngle - across, pitch * kDegreesPerRadian};
}

double eyeHalfTan(const Lens& lens) {
    const double half = radians(lens.verticalFov) * 0.5;
    // On the sphere the top edge's direction is `half` from the axis at the
    // centre, a point (sin, cos) that the eye sees over d + cos ahead of it;
    // on the cylinder it is the wall point tan(half) above the horizon, one
    // radius ahead of the axis and 1 + d ahead of the eye.
    if (lens.surface == Surface::Sphere) return std::sin(half) / (lens.eye + std::cos(half));
    return std::tan(half) / (1.0 + lens.eye);
}

double sphereAngleSeen(double eyeDegrees, double eye) {
    // sin θ - T cos θ = T d with T = tan α has the root θ = α + asin(d sin α).
    const double alpha = radians(eyeDegrees);
    return (alpha + std::asin(std::clamp(eye * std::sin(alpha), -1.0, 1.0))) * kDegreesPerRadian;
}

ViewDirection directionThrough(double heading, double pitch, const Lens& lens, WindowPoint point) {
    if (!(lens.eye > 0.0)) return directionThrough(heading, pitch, lens.verticalFov, lens.aspect, point);
    const double t = eyeHalfTan(lens);
    const double p = radians(pitch);
    const double cp = std::cos(p), sp = std::sin(p);
    // Vectors as (across, up, ahead) with the heading straight ahead; the
    // pitch turns the window's (y, ahead) plane.
    const double rayAcross = point.x * lens.aspect * t;
    const double rayUp = point.y * t * cp - sp;
    const double rayAhead = point.y * t * sp + cp;
    const bool sphere = lens.surface == Surface::Sphere;
    // The sphere's eye lies behind the centre along the pitched axis, the
    // cylinder's on the horizon plane.
    const double eyeUp = sphere ? lens.eye * sp : 0.0;
    const double eyeAhead = sphere ? -lens.eye * cp : -lens.eye;
    // The far root of |eye + s ray| = 1 (on the cylinder only across and
    // ahead count); the eye is inside, so c is not positive.
    const double a = rayAcross * rayAcross + rayAhead * rayAhead + (sphere ? rayUp * rayUp : 0.0);
    const double b = eyeAhead * rayAhead + (sphere ? eyeUp * rayUp : 0.0);
    const double c = eyeAhead * eyeAhead + eyeUp * eyeUp - 1.0;
    const double s = a > 0.0 ? (-b + std::sqrt(std::max(b * b - a * c, 0.0))) / a : 0.0;
    const double across = s * rayAcross;
    const double up = eyeUp + s * rayUp;
    const double ahead = eyeAhead + s * rayAhead;
    return ViewDirection{heading + std::atan2(across, ahead) * kDegreesPerRadian,
                         std::atan2(up, std::hypot(across, ahead)) * kDegreesPerRadian};
}

Pose poseShowing(ViewDirection direction, const Lens& lens, WindowPoint point, Pose near) {
    if (!(lens.eye > 0.0)) return poseShowing(direction, lens.verticalFov, lens.aspect, point);
    // Turning the heading turns the whole camera, eye and all, about the
    // vertical axis, so only the pitch has to be searched: Newton's steps
    // from the pose near the answer, keeping the closest.
    const auto miss = [&](double pitch) {
        return directionThrough(0.0, pitch, lens, point).elevation - direction.elevation;
    };
    double pitch = std::clamp(near.pitch, -90.0, 90.0);
    double best = pitch, bestMiss = std::fabs(miss(pitch));
    for (int i = 0; i < 40 && bestMiss > 1e-10; ++i) {
        const double h = 1e-5;
        const double slope = (miss(pitch + h) - miss(pitch - h)) / (2.0 * h);
        if (!(std::fabs(slope) > 1e-9)) break;
        pitch = std::clamp(pitch - std::clamp(miss(pitch) / slope, -10.0, 10.0), -90.0, 90.0);
        const double now = std::fabs(miss(pitch));
        if (now < bestMiss) {
            bestMiss = now;
            best = pitch;
        }
    }
    const double across = directionThrough(0.0, best, lens, point).wallAngle;
    return Pose{direction.wallAngle - across, best};
}
