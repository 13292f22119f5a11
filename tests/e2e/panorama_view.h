#pragma once
// What the viewer ought to show of a panorama picture, worked out per window
// pixel from the camera alone (heading, pitch, vertical field of view), so a
// grabbed window can be compared with the picture file and the camera that
// best explains it can be found. The model is the program's: the picture on
// the inside of a cylinder 1 high and width/height round, the eye on its
// axis, gluPerspective with the vertical field of view and the window's
// aspect, then the pitch about x and heading + 90 degrees about y.
#include <gtest/gtest.h>

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "image/image.h"
#include "tests/support/x_windows.h"

struct Camera {
    double heading = 0.0;      // degrees
    double pitch = 0.0;        // degrees, positive looks down
    double verticalFov = 50.0; // degrees
};

std::ostream& operator<<(std::ostream& out, const Camera& camera);

class PanoramaPicture {
public:
    // Reads a JPEG (".jpg", any case) or TGA (".tga") file; nothing when it
    // cannot be read.
    static std::optional<PanoramaPicture> load(const std::string& path);
    // The picture held in `image` (rows bottom-up, 1 or 3+ components).
    static PanoramaPicture of(std::shared_ptr<const Image> image) { return PanoramaPicture(std::move(image)); }

    // The vertical angle the wall covers, seen from the axis, in degrees.
    double wallAngle() const;

    // The colour the camera sees through pixel (x, y) (from the upper left)
    // of a width x height window, sampled bilinearly; nothing when the ray
    // passes above or below the wall.
    std::optional<Rgb> seenAt(const Camera& camera, double x, double y, int width, int height) const;

    // The mean, over a grid of the window's pixels on the wall, of the
    // largest channel difference between `window` and what the camera sees,
    // each counted up to 64; 255 when no pixel of the grid is on the wall.
    double mismatch(const WindowImage& window, const Camera& camera) const;

private:
    explicit PanoramaPicture(std::shared_ptr<const Image> image);
    Rgb texel(int x, int y) const;

    std::shared_ptr<const Image> image_;
    double radius_ = 0.0;
};

// The camera of least mismatch on the grid centre ± span (in steps of
// `step`; a zero span keeps that value), as it explains `window`.
Camera bestCamera(const PanoramaPicture& picture, const WindowImage& window, const Camera& centre,
                  const Camera& span, const Camera& step);

// Success when `window` shows `picture` through `expected`: it matches to
// within 1.5 levels on average, and searching heading, pitch and field of
// view one at a time (±1 degree in steps of 0.05) finds each within 0.1
// degree of the expected value. The message names the camera found.
::testing::AssertionResult showsView(const PanoramaPicture& picture, const WindowImage& window,
                                     const Camera& expected);
