#include "viewer/panorama_coverage.h"

#include <cstdlib>
#include <optional>

#include "diag/message_output.h"
#include "image/xmp_panorama.h"

namespace {

constexpr float kFullCircle = 360.0f;
// Far beyond any stitched panorama, and small enough that the ratio of two
// such widths is exact in double precision.
constexpr long long kWidestPixels = 1000000000LL;

// A width in pixels: decimal digits only, from 1 up to kWidestPixels; 0 for
// anything else.
long long pixelWidth(const std::optional<std::string>& text) {
    if (!text || text->empty() || text->size() > 10) return 0;
    for (const char c : *text)
        if (c < '0' || c > '9') return 0;
    const long long value = std::strtoll(text->c_str(), nullptr, 10);
    return value >= 1 && value <= kWidestPixels ? value : 0;
}

// The coverage the metadata gives, or 0 when it gives none that can be used.
double metadataCoverage(const std::string& xmp) {
    if (xmp.empty()) return 0.0;
    PanoramaFields fields;
    if (!readPanoramaFields(xmp, fields)) {
        debugOutput('f', "Panorama metadata: the XMP packet is not well-formed XML; ignored\n");
        return 0.0;
    }
    if (!fields.fullPanoWidth && !fields.croppedWidth) return 0.0;
    if (fields.contradictory) {
        debugOutput('f', "Panorama metadata: GPano widths given twice with different values; ignored\n");
        return 0.0;
    }
    const long long full = pixelWidth(fields.fullPanoWidth);
    const long long cropped = pixelWidth(fields.croppedWidth);
    if (full == 0 || cropped == 0) {
        debugOutput('f', "Panorama metadata: GPano FullPanoWidthPixels \"%s\" CroppedAreaImageWidthPixels \"%s\" "
                         "are not both widths in pixels; ignored\n",
                    fields.fullPanoWidth ? fields.fullPanoWidth->c_str() : "(none)",
                    fields.croppedWidth ? fields.croppedWidth->c_str() : "(none)");
        return 0.0;
    }
    if (cropped > full) {
        debugOutput('f', "Panorama metadata: cropped width %lld is wider than the full panorama %lld; ignored\n",
                    cropped, full);
        return 0.0;
    }
    return 360.0 * static_cast<double>(cropped) / static_cast<double>(full);
}

}  // namespace

float panoramaCoverage(float requested, const std::string& xmp) {
    if (requested > 0.0f && requested <= kFullCircle) {
        debugOutput('v', "Panorama coverage: %f degrees (as requested)\n", requested);
        return requested;
    }
    const double fromPicture = metadataCoverage(xmp);
    // A width so small against the full one that it rounds to no angle at
    // all would leave the wall without a radius.
    if (fromPicture > 0.0 && static_cast<float>(fromPicture) > 0.0f) {
        debugOutput('v', "Panorama coverage: %f degrees (from the picture's metadata)\n", fromPicture);
        return static_cast<float>(fromPicture);
    }
    debugOutput('v', "Panorama coverage: %f degrees (full circle)\n", static_cast<double>(kFullCircle));
    return kFullCircle;
}
