/*
 * Predicts what the viewer should draw for a camera by tracing window pixels onto a cylinder that
 * carries the panorama picture, then scores grabbed windows against that prediction.
 * PanoramaPicture loads the picture and sets the cylinder's radius from its aspect and angular
 * coverage. wallPointAt follows a pixel's ray to the wall, seenAt samples the picture there
 * bilinearly, and mismatch averages capped differences over a sparse pixel grid. bestCamera
 * searches a grid of cameras for the lowest mismatch, and showsView uses it one axis at a time to
 * accept a window or report what it seems to show.
 */
#include "tests/e2e/panorama_view.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <vector>

#include "image/data_source.h"
#include "image/jpeg_reader.h"
#include "image/tga_reader.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Multiplying by this turns degrees into radians; dividing turns radians back into degrees.
constexpr double kDegrees = kPi / 180.0;
// Grid of compared pixels: every 16th pixel, starting 8 in.
constexpr int kGridStep = 16;
// Differences count up to this much, so that the few pixels on sharp edges,
// where a fraction of a pixel decides, do not outweigh the rest.
constexpr int kCountedDifference = 64;

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Largest absolute per-channel difference, so a change in one channel alone counts fully.
int largestDifference(const Rgb& a, const Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

}  // namespace

// Printed in showsView's failure messages.
std::ostream& operator<<(std::ostream& out, const Camera& camera) {
    return out << "(heading " << camera.heading << ", pitch " << camera.pitch << ", fov " << camera.verticalFov << ")";
}

// The reader is chosen by whether the lowercased path contains ".jpg" anywhere, checked before
// ".tga"; any other path, or an image that is not valid, gives an empty result.
std::optional<PanoramaPicture> PanoramaPicture::load(const std::string& path, double coverage) {
    const std::string lower = lowerCase(path);
    FileDataSource source(path.c_str());
    std::unique_ptr<Image> image;
    if (lower.find(".jpg") != std::string::npos)
        image = JpegReader().read(source);
    else if (lower.find(".tga") != std::string::npos)
        image = TgaReader().read(source);
    if (!image || !image->valid()) return std::nullopt;
    return PanoramaPicture(std::shared_ptr<const Image>(std::move(image)), coverage);
}

PanoramaPicture::PanoramaPicture(std::shared_ptr<const Image> image, double coverage)
    : image_(std::move(image)), coverage_(coverage) {
    // The wall is one unit high, so the arc over the covered angle must match the picture's
    // width-to-height ratio: a 360-degree picture twice as wide as high gives a radius of 2 / (2π)
    // ≈ 0.318.
    radius_ = static_cast<double>(image_->width) / image_->height / (coverage_ * kDegrees);
}

int PanoramaPicture::width() const { return image_->width; }
int PanoramaPicture::height() const { return image_->height; }

// Vertical angle the whole wall spans seen from the axis; with radius 0.318 that is 2·atan(1.571)
// ≈ 115 degrees.
double PanoramaPicture::wallAngle() const { return 2.0 * std::atan(0.5 / radius_) / kDegrees; }

Rgb PanoramaPicture::texel(int x, int y) const {
    if (coverage_ < 360.0) {
        // The ends do not meet: each edge texel is its own neighbour.
        x = std::clamp(x, 0, image_->width - 1);
    } else {
        // A full circle wraps, so column -1 reads the last column and column width reads column 0.
        x %= image_->width;
        if (x < 0) x += image_->width;
    }
    // Rows are clamped in every case, since the wall has a top and a bottom edge.
    y = std::clamp(y, 0, image_->height - 1);
    const unsigned char* p = image_->pixel(x, y);
    // Images with fewer than three components are read as grey and repeat their first channel.
    if (image_->components < 3) return Rgb{p[0], p[0], p[0]};
    return Rgb{p[0], p[1], p[2]};
}

std::optional<PanoramaPicture::WallPoint> PanoramaPicture::wallPointAt(const Camera& camera, double x, double y,
                                                                        int width, int height) const {
    // x and y are window positions from the top left; y is flipped below so that the upper half of
    // the window looks up.
    const double aspect = static_cast<double>(width) / height;
    const double tanHalf = std::tan(camera.verticalFov * 0.5 * kDegrees);
    // The ray through the pixel's centre, in eye space (looking down -z).
    const double ex = ((x + 0.5) / width * 2.0 - 1.0) * aspect * tanHalf;
    const double ey = (1.0 - (y + 0.5) / height * 2.0) * tanHalf;
    const double ez = -1.0;
    // Undo the pitch about x ...
    const double p = camera.pitch * kDegrees;
    const double ax = ex;
    const double ay = std::cos(p) * ey + std::sin(p) * ez;
    const double az = -std::sin(p) * ey + std::cos(p) * ez;
    // ... and heading + 90 degrees about y.
    const double h = (camera.heading + 90.0) * kDegrees;
    const double wx = std::cos(h) * ax - std::sin(h) * az;
    const double wy = ay;
    const double wz = std::sin(h) * ax + std::cos(h) * az;

    // Distance of the ray from the cylinder's axis; it is zero only for a ray straight up or down,
    // which never meets the wall.
    const double across = std::hypot(wx, wz);
    if (across <= 0.0) return std::nullopt;
    // Scaling the ray out to the radius gives its height on the wall, measured from the wall's
    // middle.
    const double wallY = wy * radius_ / across;
    double angle = std::atan2(wz, wx) / kDegrees;
    if (angle < 0.0) angle += 360.0;
    // The uncovered gap of a partial panorama is split evenly between both ends: with coverage
    // 300, angles from 330 on become negative (340 becomes -20), so they fall left of column 0
    // instead of past the last column.
    if (coverage_ < 360.0 && angle >= coverage_ + (360.0 - coverage_) / 2.0) angle -= 360.0;
    return WallPoint{angle / coverage_ * image_->width, (wallY + 0.5) * image_->height};
}

std::optional<Rgb> PanoramaPicture::seenAt(const Camera& camera, double x, double y, int width, int height) const {
    const auto point = wallPointAt(camera, x, y, width, height);
    // Points above or below the wall, or in the gap of a partial panorama, have no expected colour
    // and are left out of comparisons.
    if (!point || point->v < 0.0 || point->v > image_->height) return std::nullopt;
    if (coverage_ < 360.0 && (point->u < 0.0 || point->u > image_->width)) return std::nullopt;

    // Bilinear, texel centres at half-pixel positions; rows count from the
    // picture's bottom.
    const double u = point->u - 0.5;
    const double v = point->v - 0.5;
    const int u0 = static_cast<int>(std::floor(u));
    const int v0 = static_cast<int>(std::floor(v));
    const double fu = u - u0, fv = v - v0;
    const Rgb c00 = texel(u0, v0), c10 = texel(u0 + 1, v0), c01 = texel(u0, v0 + 1), c11 = texel(u0 + 1, v0 + 1);
    auto mix = [&](unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
        const double value = (a * (1 - fu) + b * fu) * (1 - fv) + (c * (1 - fu) + d * fu) * fv;
        return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
    };
    return Rgb{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g), mix(c00.b, c10.b, c01.b, c11.b)};
}

double PanoramaPicture::mismatch(const WindowImage& window, const Camera& camera) const {
    std::vector<int> differences;
    // In a 512 x 384 window this samples 32 x 24 = 768 pixels, at 8, 24, 40 and so on.
    for (int y = kGridStep / 2; y < window.height; y += kGridStep) {
        for (int x = kGridStep / 2; x < window.width; x += kGridStep) {
            const auto seen = seenAt(camera, x, y, window.width, window.height);
            if (seen) differences.push_back(largestDifference(*seen, window.at(x, y)));
        }
    }
    // With no sampled pixel on the wall the worst score is returned, so such a camera cannot win a
    // search or pass a check.
    if (differences.empty()) return 255.0;
    double sum = 0.0;
    // With the cap a pixel off by 200 adds only 64 to the sum.
    for (int d : differences) sum += std::min(d, kCountedDifference);
    return sum / static_cast<double>(differences.size());
}

Camera bestCamera(const PanoramaPicture& picture, const WindowImage& window, const Camera& centre,
                  const Camera& span, const Camera& step) {
    // Values centred on the middle: a half width of 1.0 with stride 0.05 gives 20 steps either
    // side, 41 values; a zero half width or stride gives the middle alone.
    auto values = [](double middle, double halfWidth, double stride) {
        std::vector<double> list;
        if (halfWidth <= 0.0 || stride <= 0.0) return std::vector<double>{middle};
        const int count = static_cast<int>(std::lround(halfWidth / stride));
        for (int i = -count; i <= count; ++i) list.push_back(middle + i * stride);
        return list;
    };
    Camera best = centre;
    // Above any mismatch, which is at most 255, so the first candidate always replaces the centre.
    double bestMismatch = 1e9;
    for (double heading : values(centre.heading, span.heading, step.heading))
        for (double pitch : values(centre.pitch, span.pitch, step.pitch))
            for (double fov : values(centre.verticalFov, span.verticalFov, step.verticalFov)) {
                const Camera candidate{heading, pitch, fov};
                const double m = picture.mismatch(window, candidate);
                // The strict comparison keeps the earliest of equal scores, which is the lowest
                // heading, pitch and field of view among ties.
                if (m < bestMismatch) {
                    bestMismatch = m;
                    best = candidate;
                }
            }
    return best;
}

::testing::AssertionResult showsView(const PanoramaPicture& picture, const WindowImage& window,
                                     const Camera& expected) {
    constexpr double kMatching = 1.5;
    constexpr double kSearch = 1.0;
    constexpr double kStep = 0.05;
    constexpr double kTolerance = 0.1;
    const double atExpected = picture.mismatch(window, expected);
    // Each axis is searched alone with the other two held at the expected values, 41 cameras
    // apiece, 123 in all instead of the 41 cubed of a joint search.
    const Camera heading = bestCamera(picture, window, expected, Camera{kSearch, 0.0, 0.0}, Camera{kStep, 0.0, 0.0});
    const Camera pitch = bestCamera(picture, window, expected, Camera{0.0, kSearch, 0.0}, Camera{0.0, kStep, 0.0});
    const Camera fov = bestCamera(picture, window, expected, Camera{0.0, 0.0, kSearch}, Camera{0.0, 0.0, kStep});
    const Camera found{heading.heading, pitch.pitch, fov.verticalFov};
    // Passing needs a close picture at the expected camera and no nearby camera fitting better by
    // more than 0.1 degrees on any axis; a blank window fails the first test, a shifted one the
    // second.
    if (atExpected < kMatching && std::fabs(found.heading - expected.heading) <= kTolerance &&
        std::fabs(found.pitch - expected.pitch) <= kTolerance &&
        std::fabs(found.verticalFov - expected.verticalFov) <= kTolerance)
        return ::testing::AssertionSuccess();
    // The mismatch at the combined found camera is worked out afresh here, because each of its
    // axes was found separately.
    return ::testing::AssertionFailure() << "expected the view " << expected << ", found " << found
                                         << "; mismatch at the expected view " << atExpected << ", at the found one "
                                         << picture.mismatch(window, found);
}
