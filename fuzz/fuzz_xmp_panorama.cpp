// Feeds arbitrary bytes to the XMP reader as a picture's packet.
#include <cstddef>
#include <cstdint>
#include <string>

#include "image/xmp_panorama.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PanoramaFields fields;
    readPanoramaFields(std::string(reinterpret_cast<const char*>(data), size), fields);
    return 0;
}
