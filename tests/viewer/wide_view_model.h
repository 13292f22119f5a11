#pragma once
// The published projections of the wide views, worked out here apart from
// the camera's own arithmetic: for a window point (x, y) in -1..1 of a window
// of `aspect`, the direction (seen from the centre) that the projection puts
// there. Angles in degrees; longitudes relative to the view's heading.
#include <cmath>

namespace wide_view_model {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;

struct Direction {
    double longitude, latitude;
};

// The root of the increasing `f` between lo and hi where it reaches `value`.
template <typename F>
double solve(F f, double value, double lo, double hi) {
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) * 0.5;
        (f(mid) < value ? lo : hi) = mid;
    }
    return (lo + hi) * 0.5;
}

// General Pannini, looking at the horizon: x = S sin λ, y = S tan φ with
// S = (d + 1) / (d + cos λ), in units of the focal length at the view's
// centre, where the window's top edge is at half the vertical field:
// y = tan(v / 2).
inline Direction pannini(double d, double verticalFov, double aspect, double x, double y) {
    const double top = std::tan(verticalFov * kDegree / 2.0);
    const double px = x * aspect * top, py = y * top;
    const auto across = [d](double lambda) { return (d + 1.0) * std::sin(lambda) / (d + std::cos(lambda)); };
    const double reach = d > 0.0 ? 0.999 * kPi : kPi / 2.0;
    const double lambda = solve(across, px, -reach, reach);
    const double s = (d + 1.0) / (d + std::cos(lambda));
    return {lambda / kDegree, std::atan(py / s) / kDegree};
}

// The sphere: a direction θ from the view's axis lies at radius
// r = f (d + 1) sin θ / (d + cos θ) from the window's centre (the
// stereographic r = 2 f tan(θ / 2) at d = 1), the top edge at θ = v / 2;
// then turned by the pitch (positive looks down) about the horizon.
inline Direction generalPerspective(double d, double verticalFov, double aspect, double pitch, double x, double y) {
    const auto radius = [d](double theta) {
        if (d == 1.0) return 2.0 * std::tan(theta / 2.0);
        return (d + 1.0) * std::sin(theta) / (d + std::cos(theta));
    };
    const double top = radius(verticalFov * kDegree / 2.0);
    const double rx = x * aspect * top, ry = y * top;
    const double reach = d > 0.0 ? std::min(0.9999 * kPi, kPi - std::acos(d) - 1e-9) : kPi / 2.0;
    const double theta = solve(radius, std::hypot(rx, ry), 0.0, d == 1.0 ? 0.9999 * kPi : reach);
    const double psi = std::atan2(ry, rx);
    // Camera frame: across, up, ahead.
    const double across = std::sin(theta) * std::cos(psi), up = std::sin(theta) * std::sin(psi),
                 ahead = std::cos(theta);
    const double p = pitch * kDegree;
    const double worldUp = up * std::cos(p) - ahead * std::sin(p);
    const double worldAhead = up * std::sin(p) + ahead * std::cos(p);
    return {std::atan2(across, worldAhead) / kDegree, std::atan2(worldUp, std::hypot(across, worldAhead)) / kDegree};
}

}  // namespace wide_view_model
