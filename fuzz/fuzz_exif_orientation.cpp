// Feeds arbitrary bytes to the Exif orientation reader as an APP1 payload.
#include <cstddef>
#include <cstdint>

#include "image/exif_orientation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int orientation = exifOrientation(data, size);
    if (orientation < 1 || orientation > 8) __builtin_trap();
    return 0;
}
