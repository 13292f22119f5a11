#pragma once
// Panorama files for the end-to-end tests, written into a folder of the
// test's own: smooth ramps and a fine pattern, so a misplaced view shows,
// with top and bottom and left and right all different. Each variant has
// colours of its own, so one picture of a folder is told from another.
#include <string>
#include <vector>

#include "tests/support/temporary_directory.h"

// The colour of pixel (x, y), y from the top, of a width x height picture.
void syntheticColour(int x, int y, int width, int height, int variant, unsigned char rgb[3]);

// The synthetic picture as a quality-95 JPEG; false when it cannot be written.
bool writeJpeg(const std::string& path, int width, int height, int variant);

// The synthetic picture as a 24-bit TGA, rows stored bottom-up; false when it
// cannot be written.
bool writeTga(const std::string& path, int width, int height, int variant);

