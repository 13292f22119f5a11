#include "stream/view_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "stream/tile_pyramid.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// A cell's scale factor is taken as its corners' smallest times this: its
// inside can fall a little below every corner (near the view's centre, where
// rho is smallest, it bends back up), and GL's one-pixel differences part a
// little from the derivatives at a point.
constexpr double kRhoSafety = 0.95;

// The most rho may change across a cell whose corners speak for it.
constexpr double kSpread = 1.5;

struct PicturePoint {
    double x = 0.0;
    double y = 0.0;
};

// The picture position seen through a point of the window: the arithmetic
// of directionThrough (view_rays.cpp) with the view's constants worked out
// once, followed by the surface's mapping of a direction to the picture.
// Window coordinates are in pixels from the upper left corner, a pixel's
// centre at its index.
class PictureMap {
public:
    PictureMap(const ViewWindow& view, const PictureSurface& surface, const GridGeometry& grid)
        : width_(view.width), height_(view.height), sphere_(surface.surface == Surface::Sphere) {
        const double t = eyeHalfTan(view.lens);
        halfTan_ = t;
        acrossScale_ = view.lens.aspect * t;
        const double p = view.pitch * kRadiansPerDegree;
        cp_ = std::cos(p);
        sp_ = std::sin(p);
        eye_ = view.lens.eye > 0.0 ? view.lens.eye : 0.0;
        eyeUp_ = sphere_ ? eye_ * sp_ : 0.0;
        eyeAhead_ = sphere_ ? -eye_ * cp_ : -eye_;
        eyeC_ = eyeAhead_ * eyeAhead_ + eyeUp_ * eyeUp_ - 1.0;
        const double pictureWidth = grid.imageWidth, pictureHeight = grid.imageHeight;
        if (sphere_) {
            const SphereExtent& e = surface.extent;
            xPerRadian_ = pictureWidth / (e.longitudeSpan * kRadiansPerDegree);
            yPerRadian_ = pictureHeight / (e.latitudeSpan * kRadiansPerDegree);
            xOrigin_ = (view.heading - e.left) * kRadiansPerDegree;
            bottom_ = (90.0 - e.top - e.latitudeSpan) * kRadiansPerDegree;
            period_ = pictureWidth * 360.0 / e.longitudeSpan;
        } else {
            // The wall's radius in picture pixels is width / arc: a pixel is
            // as high on the wall as it is wide.
            xPerRadian_ = pictureWidth / surface.arc;
            yPerRadian_ = xPerRadian_;
            xOrigin_ = view.heading * kRadiansPerDegree;
            period_ = 2.0 * kPi * xPerRadian_;
            middle_ = pictureHeight * 0.5;
        }
    }

    // Picture pixels of a whole turn: positions are periodic with it.
    double period() const { return period_; }

    // The picture position seen through window point (px, py); x within
    // [0, period()).
    PicturePoint at(double px, double py) const {
        const double nx = (2.0 * px + 1.0) / width_ - 1.0;
        const double ny = 1.0 - (2.0 * py + 1.0) / height_;
        const double rayAcross = nx * acrossScale_;
        const double rayY = ny * halfTan_;
        double across = rayAcross;
        double up = rayY * cp_ - sp_;
        double ahead = rayY * sp_ + cp_;
        if (eye_ > 0.0) {
            const double a = across * across + ahead * ahead + (sphere_ ? up * up : 0.0);
            const double b = eyeAhead_ * ahead + (sphere_ ? eyeUp_ * up : 0.0);
            const double s = a > 0.0 ? (-b + std::sqrt(std::max(b * b - a * eyeC_, 0.0))) / a : 0.0;
            across *= s;
            up = eyeUp_ + s * up;
            ahead = eyeAhead_ + s * ahead;
        }
        const double horizontal = std::sqrt(across * across + ahead * ahead);
        double x = (xOrigin_ + std::atan2(across, ahead)) * xPerRadian_;
        x -= period_ * std::floor(x / period_);
        const double y = sphere_ ? (std::atan2(up, horizontal) - bottom_) * yPerRadian_
                                 : middle_ + yPerRadian_ * (up / horizontal);
        return PicturePoint{x, y};
    }

    // The picture position seen through window point (px, py), as at(),
    // with its derivatives along window x and y at that point (per pixel;
    // x's within half a turn): `along` x then y, each (dx, dy).
    PicturePoint withDerivatives(double px, double py, double along[4]) const {
        const double nx = (2.0 * px + 1.0) / width_ - 1.0;
        const double ny = 1.0 - (2.0 * py + 1.0) / height_;
        const double rayY = ny * halfTan_;
        const double ray[3] = {nx * acrossScale_, rayY * cp_ - sp_, rayY * sp_ + cp_};  // across, up, ahead
        // The ray's change per pixel along window x and along window y.
        const double step[2][3] = {{2.0 * acrossScale_ / width_, 0.0, 0.0},
                                   {0.0, -2.0 * halfTan_ * cp_ / height_, -2.0 * halfTan_ * sp_ / height_}};
        double hit[3] = {ray[0], ray[1], ray[2]};
        double change[2][3] = {{step[0][0], step[0][1], step[0][2]}, {step[1][0], step[1][1], step[1][2]}};
        if (eye_ > 0.0) {
            // The hit eye + s ray on the surface, s the far root of
            // a s² + 2 b s + c = 0; s changes with the ray as
            // ds = -(da s² + 2 db s) / (2 (a s + b)).
            const double upWeight = sphere_ ? 1.0 : 0.0;
            const double a = ray[0] * ray[0] + ray[2] * ray[2] + upWeight * ray[1] * ray[1];
            const double b = eyeAhead_ * ray[2] + upWeight * eyeUp_ * ray[1];
            const double root = std::sqrt(std::max(b * b - a * eyeC_, 0.0));
            const double s = a > 0.0 ? (-b + root) / a : 0.0;
            const double eye[3] = {0.0, eyeUp_, eyeAhead_};
            for (int k = 0; k < 3; ++k) hit[k] = eye[k] + s * ray[k];
            for (int d = 0; d < 2; ++d) {
                const double da = 2.0 * (ray[0] * step[d][0] + ray[2] * step[d][2] + upWeight * ray[1] * step[d][1]);
                const double db = eyeAhead_ * step[d][2] + upWeight * eyeUp_ * step[d][1];
                const double ds = root > 0.0 ? -(da * s * s + 2.0 * db * s) / (2.0 * root) : 0.0;
                for (int k = 0; k < 3; ++k) change[d][k] = ds * ray[k] + s * step[d][k];
            }
        }
        const double across = hit[0], up = hit[1], ahead = hit[2];
        const double flat = across * across + ahead * ahead;
        const double horizontal = std::sqrt(flat);
        double x = (xOrigin_ + std::atan2(across, ahead)) * xPerRadian_;
        x -= period_ * std::floor(x / period_);
        const double y = sphere_ ? (std::atan2(up, horizontal) - bottom_) * yPerRadian_
                                 : middle_ + yPerRadian_ * (up / horizontal);
        for (int d = 0; d < 2; ++d) {
            const double dAcross = change[d][0], dUp = change[d][1], dAhead = change[d][2];
            const double dHorizontal = (across * dAcross + ahead * dAhead) / horizontal;
            along[2 * d] = (ahead * dAcross - across * dAhead) / flat * xPerRadian_;
            along[2 * d + 1] = sphere_ ? (horizontal * dUp - up * dHorizontal) / (flat + up * up) * yPerRadian_
                                       : yPerRadian_ * (dUp * horizontal - up * dHorizontal) / flat;
        }
        return PicturePoint{x, y};
    }

    // Where the window sees the sphere's pole (north for `up` 1, south for
    // -1), in window pixels; false when it lies behind the eye.
    bool poleSeen(double up, double& px, double& py) const {
        // The pole from the eye, in the heading's frame, then in the pitched
        // camera's: ahead along its axis and up along its vertical.
        const double vUp = up - eyeUp_, vAhead = -eyeAhead_;
        const double forward = -vUp * sp_ + vAhead * cp_;
        const double cameraUp = vUp * cp_ + vAhead * sp_;
        if (!(forward > 0.0)) return false;
        const double ny = cameraUp / (forward * halfTan_);
        px = (width_ - 1.0) * 0.5;
        py = ((1.0 - ny) * height_ - 1.0) * 0.5;
        return std::isfinite(py);
    }

    // The picture's y of the pole `up` (1 north, -1 south): beyond the
    // picture's top or bottom unless the picture reaches it.
    double poleY(double up) const { return (up * kPi * 0.5 - bottom_) * yPerRadian_; }

private:
    double width_, height_;
    bool sphere_;
    double halfTan_ = 1.0, acrossScale_ = 1.0;
    double cp_ = 1.0, sp_ = 0.0;
    double eye_ = 0.0, eyeUp_ = 0.0, eyeAhead_ = 0.0, eyeC_ = -1.0;
    double xPerRadian_ = 1.0, yPerRadian_ = 1.0, xOrigin_ = 0.0;
    double bottom_ = 0.0, middle_ = 0.0;
    double period_ = 1.0;
};

// A lattice node: its picture position, the derivatives of that position
// along window x and y (by one-pixel steps), and its scale factor.
struct Node {
    PicturePoint p;
    double dxx = 0.0, dxy = 0.0;  // along window x
    double dyx = 0.0, dyy = 0.0;  // along window y
    double rho = 0.0;
    // Derivatives taken at the point rather than by one-pixel steps: good
    // where rho changes slowly, but not where GL's one-pixel differences
    // part from them (a cell that is split takes its corners again).
    bool exact = false;
};

// The length of (a, b): hypot without its care for overflow, which these
// sizes never come near, at a fraction of its cost.
double length(double a, double b) { return std::sqrt(a * a + b * b); }

// `delta` brought within half a turn of 0.
double wrapped(double delta, double period) {
    if (std::fabs(delta) <= period * 0.5) return delta;
    return delta - period * std::round(delta / period);
}

// The lattice's positions along a window side of `size` pixels: every
// kLatticeStep-th pixel and the last one, at least two.
std::vector<int> latticeAlong(int size) {
    std::vector<int> at;
    for (int i = 0; i < size - 1; i += kLatticeStep) at.push_back(i);
    at.push_back(size - 1);
    if (at.size() < 2) at.push_back(size - 1);
    return at;
}

// `value` as an index held between lo and hi, whatever its size.
int indexWithin(double value, int lo, int hi) {
    if (!(value > lo)) return lo;
    if (!(value < hi)) return hi;
    return static_cast<int>(value);
}

// What the cells leave for each tile: the smallest log2 of a cell's scale
// factor and the nearest cell's distance from the centre.
struct TileMarks {
    std::vector<float> logRho;
    std::vector<float> priority;
    int columns = 0;
    void mark(int column, int row, float lr, float near) {
        const size_t i = static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column);
        logRho[i] = std::min(logRho[i], lr);
        priority[i] = std::min(priority[i], near);
    }
};

// Marks the tiles of the picture that the box x0..x1 (unwrapped, periodic
// with `period`) by y0..y1 covers.
void markBox(TileMarks& marks, const GridGeometry& grid, double period, double x0, double x1, double y0, double y1,
             float lr, float near) {
    if (!(y1 >= 0.0) || !(y0 < grid.imageHeight) || !(x1 >= x0)) return;
    const int row0 = indexWithin(std::floor(y0 / grid.pitchY), 0, grid.rows - 1);
    const int row1 = indexWithin(std::floor(y1 / grid.pitchY), 0, grid.rows - 1);
    const auto markColumns = [&](int first, int last) {
        for (int row = row0; row <= row1; ++row)
            for (int column = first; column <= last; ++column) marks.mark(column, row, lr, near);
    };
    if (x1 - x0 >= period) {
        markColumns(0, grid.columns - 1);
        return;
    }
    // The box lies on at most two turns: the picture is each turn's first
    // imageWidth pixels.
    const double turn0 = std::floor(x0 / period);
    for (double turn = turn0; turn <= turn0 + 1.0; turn += 1.0) {
        const double start = std::max(x0 - turn * period, 0.0);
        const double stop = std::min(x1 - turn * period, static_cast<double>(grid.imageWidth));
        if (!(start < grid.imageWidth) || !(stop >= 0.0) || stop < start) continue;
        markColumns(indexWithin(std::floor(start / grid.pitchX), 0, grid.columns - 1),
                    indexWithin(std::floor(stop / grid.pitchX), 0, grid.columns - 1));
    }
}

double distanceToRange(double v, double lo, double hi) { return v < lo ? lo - v : v > hi ? v - hi : 0.0; }

// The lattice's work for one view: nodes, cells, and the marks they leave.
class Sampler {
public:
    Sampler(const ViewWindow& view, const PictureSurface& surface, const GridGeometry& grid)
        : map_(view, surface, grid), grid_(grid), period_(map_.period()), centreX_((view.width - 1) * 0.5),
          centreY_((view.height - 1) * 0.5) {
        if (surface.surface == Surface::Sphere)
            for (int k = 0; k < 2; ++k) {
                const double up = k == 0 ? 1.0 : -1.0;
                poles_[k].seen = map_.poleSeen(up, poles_[k].px, poles_[k].py);
                poles_[k].y = map_.poleY(up);
            }
        equator_ = (poles_[0].y + poles_[1].y) * 0.5;
        marks_.columns = grid.columns;
        const size_t tileCount = static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows);
        marks_.logRho.assign(tileCount, std::numeric_limits<float>::infinity());
        marks_.priority.assign(tileCount, std::numeric_limits<float>::infinity());
        const PicturePoint centre = map_.at(centreX_, centreY_);
        centreX_picture_ = centre.x;
        centreY_picture_ = centre.y;
    }

    // The node at window point (px, py).
    Node node(double px, double py) const {
        Node n;
        n.p = map_.at(px, py);
        const PicturePoint right = map_.at(px + 1.0, py);
        const PicturePoint down = map_.at(px, py + 1.0);
        n.dxx = wrapped(right.x - n.p.x, period_);
        n.dxy = right.y - n.p.y;
        n.dyx = wrapped(down.x - n.p.x, period_);
        n.dyy = down.y - n.p.y;
        n.rho = std::max(length(n.dxx, n.dxy), length(n.dyx, n.dyy));
        return n;
    }

    // Marks the tiles the cell from window pixel (left, top) to (right,
    // bottom) shows, given its corners clockwise from the upper left; a cell
    // that shows a pole is sampled again more finely.
    void cell(const Node* corner[4], double left, double right, double top, double bottom) {
        // Round the cell's edges, each step within half a turn: a cell
        // whose image winds around a pole comes back a turn away.
        double x[4];
        x[0] = corner[0]->p.x;
        for (int k = 1; k < 4; ++k) x[k] = x[k - 1] + wrapped(corner[k]->p.x - x[k - 1], period_);
        const double closing = x[3] + wrapped(corner[0]->p.x - x[3], period_) - x[0];
        // The only pixel centres of a cell one pixel a side are its corners,
        // whatever lies between them.
        const bool pixelOnly = right - left <= 1.0 && bottom - top <= 1.0;
        bool polar = std::fabs(closing) > period_ * 0.5;
        for (const Pole& pole : poles_)
            if (pole.seen && pole.px >= left - 1.0 && pole.px <= right + 1.0 && pole.py >= top - 1.0 &&
                pole.py <= bottom + 1.0)
                polar = true;
        double rhoMin = corner[0]->rho, rhoMax = corner[0]->rho;
        for (int k = 1; k < 4; ++k) {
            rhoMin = std::min(rhoMin, corner[k]->rho);
            rhoMax = std::max(rhoMax, corner[k]->rho);
        }
        // Where rho changes by more than kSpread across the cell, its
        // corners do not speak for its inside (near a pole, or a wide view's
        // edges): sampled again more finely.
        if (!pixelOnly && (polar || !(rhoMax <= rhoMin * kSpread))) {
            // The split cell's corners as GL's one-pixel differences see them.
            Node again[4];
            const Node* stepped[4];
            const double cornerX[4] = {left, right, right, left}, cornerY[4] = {top, top, bottom, bottom};
            for (int k = 0; k < 4; ++k) {
                if (corner[k]->exact) {
                    again[k] = node(cornerX[k], cornerY[k]);
                    stepped[k] = &again[k];
                } else {
                    stepped[k] = corner[k];
                }
            }
            subdivide(stepped, left, right, top, bottom);
            return;
        }
        if (pixelOnly) {
            // The only pixel centres are the corners: each marks its own
            // tile with its own rho, taken from its neighbours on both sides.
            const double px[4] = {left, right, right, left}, py[4] = {top, top, bottom, bottom};
            for (int k = 0; k < 4; ++k) pixel(*corner[k], px[k], py[k]);
            return;
        }
        double x0 = x[0], x1 = x[0], y0 = corner[0]->p.y, y1 = corner[0]->p.y;
        double bendX = 0.0, bendY = 0.0, reachX = 0.0, reachY = 0.0;
        for (int k = 0; k < 4; ++k) {
            const Node& a = *corner[k];
            const Node& b = *corner[(k + 1) % 4];
            x0 = std::min(x0, x[k]);
            x1 = std::max(x1, x[k]);
            y0 = std::min(y0, a.p.y);
            y1 = std::max(y1, a.p.y);
            bendX = std::max({bendX, std::fabs(a.dxx - b.dxx), std::fabs(a.dyx - b.dyx)});
            bendY = std::max({bendY, std::fabs(a.dxy - b.dxy), std::fabs(a.dyy - b.dyy)});
            reachX = std::max({reachX, std::fabs(a.dxx), std::fabs(a.dyx)});
            reachY = std::max({reachY, std::fabs(a.dxy), std::fabs(a.dyy)});
        }
        // A curve between two corners s apart leaves their chord by at most
        // s²/8 times its second derivative, which the derivatives' change
        // over s measures; doubled for the cell's inside and for second
        // derivatives that change, plus one pixel's reach.
        const double side = std::max(right - left, bottom - top);
        const double marginX = side * 0.25 * bendX + reachX, marginY = side * 0.25 * bendY + reachY;
        markBox(marks_, grid_, period_, x0 - marginX, x1 + marginX, y0 - marginY, y1 + marginY,
                logOf(kRhoSafety * rhoMin), nearness(left, right, top, bottom));
    }

    // The node at window point (px, py) with its derivatives at the point.
    Node exactNode(double px, double py) const {
        Node n;
        double along[4];
        n.p = map_.withDerivatives(px, py, along);
        n.dxx = along[0];
        n.dxy = along[1];
        n.dyx = along[2];
        n.dyy = along[3];
        n.rho = std::max(length(n.dxx, n.dxy), length(n.dyx, n.dyy));
        if (!(n.rho < std::numeric_limits<double>::infinity())) n.rho = std::numeric_limits<double>::infinity();
        n.exact = true;
        return n;
    }

    const TileMarks& marks() const { return marks_; }

    // The picture distance from the middle of tile (column, row) to what
    // the window's centre shows, across the seam where that is shorter.
    double pictureDistance(int column, int row) const {
        const double x = column * static_cast<double>(grid_.pitchX) + tileWidthOf(grid_, column) * 0.5;
        const double y = row * static_cast<double>(grid_.pitchY) + tileHeightOf(grid_, row) * 0.5;
        return length(wrapped(x - centreX_picture_, period_), y - centreY_picture_);
    }

private:
    static float logOf(double rho) {
        const double lr = rho > 0.0 ? std::log2(rho) : -std::numeric_limits<double>::infinity();
        return std::isnan(lr) ? -std::numeric_limits<float>::infinity() : static_cast<float>(lr);
    }

    float nearness(double left, double right, double top, double bottom) const {
        return static_cast<float>(
            length(distanceToRange(centreX_, left, right), distanceToRange(centreY_, top, bottom)));
    }

    // Marks the tile under the centre of pixel (px, py), whose node is `n`,
    // with the smaller of its differences with the neighbours on either
    // side along each axis (GL's 2 x 2 quads may take either).
    void pixel(const Node& n, double px, double py) {
        if (!(n.p.x < grid_.imageWidth) || !(n.p.y >= 0.0) || !(n.p.y < grid_.imageHeight)) return;
        const PicturePoint left = map_.at(px - 1.0, py), up = map_.at(px, py - 1.0);
        const double alongX = std::min(length(n.dxx, n.dxy), length(wrapped(n.p.x - left.x, period_), n.p.y - left.y));
        const double alongY = std::min(length(n.dyx, n.dyy), length(wrapped(n.p.x - up.x, period_), n.p.y - up.y));
        const int column = indexWithin(std::floor(n.p.x / grid_.pitchX), 0, grid_.columns - 1);
        const int row = indexWithin(std::floor(n.p.y / grid_.pitchY), 0, grid_.rows - 1);
        marks_.mark(column, row, logOf(kRhoSafety * std::max(alongX, alongY)), nearness(px, px, py, py));
    }

    // The cell split in two along each side longer than a pixel, each part
    // sampled again.
    void subdivide(const Node* corner[4], double left, double right, double top, double bottom) {
        const bool acrossX = right - left > 1.0, acrossY = bottom - top > 1.0;
        const double midX = acrossX ? left + std::floor((right - left) * 0.5) : right;
        const double midY = acrossY ? top + std::floor((bottom - top) * 0.5) : bottom;
        // The nodes of a 3 x 3 lattice over the cell, its corners reused;
        // a side not split keeps its ends.
        const Node upper = acrossX ? node(midX, top) : *corner[1];
        const Node lower = acrossX ? node(midX, bottom) : *corner[2];
        const Node leftMiddle = acrossY ? node(left, midY) : *corner[3];
        const Node rightMiddle = acrossY ? node(right, midY) : *corner[2];
        const Node centre = acrossX && acrossY ? node(midX, midY) : acrossX ? lower : rightMiddle;
        const Node* topLeft[4] = {corner[0], &upper, &centre, &leftMiddle};
        cell(topLeft, left, midX, top, midY);
        if (acrossX) {
            const Node* topRight[4] = {&upper, corner[1], &rightMiddle, &centre};
            cell(topRight, midX, right, top, midY);
        }
        if (acrossY) {
            const Node* bottomLeft[4] = {&leftMiddle, &centre, &lower, corner[3]};
            cell(bottomLeft, left, midX, midY, bottom);
        }
        if (acrossX && acrossY) {
            const Node* bottomRight[4] = {&centre, &rightMiddle, corner[2], &lower};
            cell(bottomRight, midX, right, midY, bottom);
        }
    }

    struct Pole {
        bool seen = false;
        double px = 0.0, py = 0.0, y = 0.0;
    };
    PictureMap map_;
    const GridGeometry& grid_;
    double period_;
    double centreX_, centreY_;
    double centreX_picture_ = 0.0, centreY_picture_ = 0.0;
    Pole poles_[2];
    double equator_ = 0.0;
    TileMarks marks_;
};

}  // namespace

std::vector<TileNeed> tilesForView(const ViewWindow& view, const PictureSurface& surface, const GridGeometry& grid) {
    std::vector<TileNeed> needs;
    if (view.width < 1 || view.height < 1 || grid.columns < 1 || grid.rows < 1 || grid.pitchX < 1 || grid.pitchY < 1 ||
        grid.imageWidth < 1 || grid.imageHeight < 1)
        return needs;
    Sampler sampler(view, surface, grid);
    const std::vector<int> xs = latticeAlong(view.width), ys = latticeAlong(view.height);
    const size_t across = xs.size();
    std::vector<Node> nodes;
    nodes.reserve(across * ys.size());
    for (const int y : ys)
        for (const int x : xs) nodes.push_back(sampler.exactNode(x, y));
    for (size_t j = 0; j + 1 < ys.size(); ++j)
        for (size_t i = 0; i + 1 < across; ++i) {
            const Node* corner[4] = {&nodes[j * across + i], &nodes[j * across + i + 1],
                                     &nodes[(j + 1) * across + i + 1], &nodes[(j + 1) * across + i]};
            sampler.cell(corner, xs[i], xs[i + 1], ys[j], ys[j + 1]);
        }

    const TileMarks& marks = sampler.marks();
    // Sorted by one integer key: the distance from the window's centre in
    // sixteenths of a pixel, then, among tiles under one cell (which share
    // it), the picture distance from what the centre shows.
    std::vector<std::pair<std::uint64_t, TileNeed>> ranked;
    for (int row = 0; row < grid.rows; ++row) {
        const double bias = static_cast<size_t>(row) < surface.rowLevelBias.size() ? surface.rowLevelBias[row] : 0.0;
        const int height = tileHeightOf(grid, row);
        for (int column = 0; column < grid.columns; ++column) {
            const size_t i = static_cast<size_t>(row) * static_cast<size_t>(grid.columns) + static_cast<size_t>(column);
            if (!(marks.priority[i] < std::numeric_limits<float>::infinity())) continue;
            const int last = lastLevelOf(tileWidthOf(grid, column), height);
            const double lambda = std::floor(static_cast<double>(marks.logRho[i]) + bias);
            const auto near = static_cast<std::uint64_t>(std::min(marks.priority[i] * 16.0f, 4.0e9f));
            const double distance = sampler.pictureDistance(column, row);
            const auto far = static_cast<std::uint64_t>(distance >= 0.0 ? std::min(distance, 4.0e9) : 0.0);
            ranked.emplace_back(near << 32 | far, TileNeed{column, row, indexWithin(lambda, 0, last), near / 16.0});
        }
    }
    std::sort(ranked.begin(), ranked.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    needs.reserve(ranked.size());
    for (const auto& r : ranked) needs.push_back(r.second);
    return needs;
}
