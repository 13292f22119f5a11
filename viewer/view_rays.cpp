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
