// Feeds arbitrary bytes to the panorama-shape decision as a picture's XMP
// packet, for pictures of a few sizes and each -projection choice: whatever
// the fields say, the extent stays on the sphere.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/panorama_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xmp(reinterpret_cast<const char*>(data), size);
    static const long long kSizes[][2] = {{4096, 2048}, {1000, 300}, {1, 1}, {1000000000, 3}};
    for (const auto& picture : kSizes)
        for (const ProjectionChoice choice :
             {ProjectionChoice::FromPicture, ProjectionChoice::Cylinder, ProjectionChoice::Sphere}) {
            const PanoramaShape shape = panoramaShape(choice, size % 2 ? 90.0 : 0.0, xmp, picture[0], picture[1]);
            const SphereExtent& e = shape.extent;
            const bool onSphere = e.longitudeSpan > 0.0 && e.longitudeSpan <= 360.0 && e.latitudeSpan > 0.0 &&
                                  e.latitudeSpan <= 180.0 && e.left >= 0.0 && e.left < 360.0 && e.top >= 0.0 &&
                                  e.top + e.latitudeSpan <= 180.0 + 1e-9;
            if (shape.surface == Surface::Sphere && !onSphere) __builtin_trap();
        }
    return 0;
}
