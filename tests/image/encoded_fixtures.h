#pragma once
// Pictures written by independent encoders (netpbm, libtiff's tools,
// ImageMagick) in a temporary folder, and the same files decoded by
// ImageMagick for comparison with the program's readers.
#include <string>

#include "image/image.h"
#include "tests/image/image_fixtures.h"

// A temporary folder holding the source pictures every recipe starts from:
// rgb.ppm and rgb16.ppm (8 and 16 bits), grey.pgm, grey16.pgm, alpha.pgm,
// few.ppm (four colours, red first), rgba.pam and greya.pam, all
// kFixtureWidth x kFixtureHeight. Removed with the object.
class EncodedFixtures {
public:
    EncodedFixtures();
    ~EncodedFixtures();
    EncodedFixtures(const EncodedFixtures&) = delete;
    EncodedFixtures& operator=(const EncodedFixtures&) = delete;

    // Runs the shell `recipe` in the folder; it must leave `output` there.
    // The path of `output`, or empty (with a test failure) if it did not.
    std::string make(const std::string& recipe, const std::string& output) const;
    const std::string& folder() const { return dir_; }

private:
    std::string dir_;
};

constexpr int kFixtureWidth = 37;
constexpr int kFixtureHeight = 23;

// A picture as ImageMagick decodes it, turned upright by its orientation,
// reduced to the high byte of each 16-bit sample: `channels` 1 (grey), 2
// (grey, alpha), 3 (RGB) or 4 (RGBA), rows from the top.
struct IndependentDecode {
    int width = 0;
    int height = 0;
    int channels = 0;
    Bytes samples;
    bool ok = false;
};
IndependentDecode decodeIndependently(const std::string& path);

// The reference expressed as `components` (1, 3 or 4) a pixel, as the
// viewer holds it: grey spread to RGB, no alpha read as opaque.
Bytes referenceAs(const IndependentDecode& reference, int components);

// Whole file's bytes, or empty.
Bytes readFileBytes(const std::string& path);
