#pragma once
// The Orientation tag of a JPEG's Exif block: how the stored picture is
// turned or mirrored against the scene (image/pixel_placement.h).
#include <cstddef>

// Returns the Orientation (1 to 8) of the Exif block `data` of `size` bytes:
// an APP1 marker's payload, starting with "Exif\0\0". A block that is not
// Exif, is damaged, has no such tag or holds a value outside 1 to 8 gives 1
// (stored upright). Reads nothing outside `data`; `data` may be null when
// `size` is 0.
int exifOrientation(const unsigned char* data, size_t size);
