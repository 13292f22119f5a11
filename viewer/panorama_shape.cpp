/*
 * Decides whether a picture is shown as a cylinder or a sphere, and for a sphere its extent in
 * degrees and where the view starts. panoramaShape rejects empty sizes and then hands off to
 * decide. decide parses the XMP packet once and tries sources in a fixed order: the forced choice,
 * then the metadata's projection type, then the picture's proportions. croppedExtent turns the
 * GPano pixel crop into degrees, and startView turns the initial-view fields into the camera's
 * heading and pitch conventions. Every choice is traced, with shortDegrees and describeSphere
 * formatting the angles.
 */
#include "viewer/panorama_shape.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "diag/message_output.h"
#include "image/xmp_panorama.h"

namespace {

// Far beyond any stitched panorama, and small enough that the ratio of two
// such counts is exact in double precision.
constexpr long long kMostPixels = 1000000000LL;

// A count of pixels: decimal digits only, from `least` up to kMostPixels;
// -1 for anything else, or when the field is not there.
long long pixelCount(const std::optional<std::string>& text, long long least) {
    // Any count up to kMostPixels has at most 10 digits, so a longer text is out of range anyway,
    // and strtoll can never overflow on what passes.
    if (!text || text->empty() || text->size() > 10) return -1;
    for (const char c : *text)
        if (c < '0' || c > '9') return -1;
    // Only digits reach here, so strtoll reads the whole text; leading zeros are allowed within
    // the 10 characters.
    const long long value = std::strtoll(text->c_str(), nullptr, 10);
    return value >= least && value <= kMostPixels ? value : -1;
}

// An angle in degrees within [lowest, highest]; none for anything else. The
// decimal point is always '.', whatever the locale says.
std::optional<double> degrees(const std::optional<std::string>& text, double lowest, double highest) {
    if (!text || text->empty()) return std::nullopt;
    const char* first = text->data();
    const char* last = first + text->size();
    // std::from_chars accepts a leading '-' but not a '+', so one '+' is stepped over by hand.
    if (*first == '+') ++first;
    double value = 0.0;
    // With chars_format::fixed no exponent is read: "1e2" stops at the 'e', end differs from last,
    // and the text is refused. Any partial parse is refused the same way.
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::fixed);
    if (error != std::errc() || end != last || !std::isfinite(value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

double wrapDegrees(double angle) {
    // std::fmod keeps the sign of its first argument: -30 gives -30, lifted to 330; 720 gives 0.
    const double wrapped = std::fmod(angle, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

const char* shown(const std::optional<std::string>& text) { return text ? text->c_str() : "(none)"; }

// The extent the GPano crop fields give, or none when they cannot be used
// (traced). A missing left or top offset centres the crop, as the fields'
// writers mean by leaving it out.
std::optional<SphereExtent> croppedExtent(const PanoramaFields& f) {
    // With no crop field at all there is nothing to report, so this returns silently, unlike a
    // partial set.
    if (!f.fullPanoWidth && !f.fullPanoHeight && !f.croppedWidth && !f.croppedHeight && !f.croppedLeft &&
        !f.croppedTop)
        return std::nullopt;
    const long long fullWidth = pixelCount(f.fullPanoWidth, 1);
    const long long fullHeight = pixelCount(f.fullPanoHeight, 1);
    const long long width = pixelCount(f.croppedWidth, 1);
    const long long height = pixelCount(f.croppedHeight, 1);
    if (fullWidth < 0 || fullHeight < 0 || width < 0 || height < 0) {
        debugOutput('f', "Panorama metadata: GPano FullPanoWidthPixels \"%s\" FullPanoHeightPixels \"%s\" "
                         "CroppedAreaImageWidthPixels \"%s\" CroppedAreaImageHeightPixels \"%s\" are not all sizes "
                         "in pixels; ignored\n",
                    shown(f.fullPanoWidth), shown(f.fullPanoHeight), shown(f.croppedWidth), shown(f.croppedHeight));
        return std::nullopt;
    }
    if (width > fullWidth || height > fullHeight) {
        debugOutput('f', "Panorama metadata: the crop %lld x %lld is larger than the full panorama %lld x %lld; "
                         "ignored\n",
                    width, height, fullWidth, fullHeight);
        return std::nullopt;
    }
    // Example of an absent offset: a full width of 8000 and a crop width of 6000 give left 1000.
    // Only the left edge must lie inside the full width, because longitude wraps. The top must fit
    // with its height, because latitude does not wrap.
    const long long left = f.croppedLeft ? pixelCount(f.croppedLeft, 0) : (fullWidth - width) / 2;
    const long long top = f.croppedTop ? pixelCount(f.croppedTop, 0) : (fullHeight - height) / 2;
    if (left < 0 || top < 0 || left >= fullWidth || top + height > fullHeight) {
        debugOutput('f', "Panorama metadata: GPano CroppedAreaLeftPixels \"%s\" CroppedAreaTopPixels \"%s\" put the "
                         "crop outside the full panorama; ignored\n",
                    shown(f.croppedLeft), shown(f.croppedTop));
        return std::nullopt;
    }
    SphereExtent e;
    // Worked example: full 8000 x 4000, crop 6000 x 2000 at (1000, 1000). This gives a span of 270
    // x 90 degrees, left 45 and top 45.
    e.longitudeSpan = 360.0 * static_cast<double>(width) / static_cast<double>(fullWidth);
    e.latitudeSpan = 180.0 * static_cast<double>(height) / static_cast<double>(fullHeight);
    e.left = 360.0 * static_cast<double>(left) / static_cast<double>(fullWidth);
    e.top = 180.0 * static_cast<double>(top) / static_cast<double>(fullHeight);
    // Spans so thin that they round to no angle leave nothing to draw.
    if (!(e.longitudeSpan > 0.0) || !(e.latitudeSpan > 0.0)) return std::nullopt;
    return e;
}

// Example: pose 90 and initial heading 90 give 180 + 90 - 90 = 180, the camera's centre. With no
// usable pose it counts as 0.
StartView startView(const PanoramaFields& f) {
    StartView view;
    const std::optional<double> pose = degrees(f.poseHeading, -360.0, 360.0);
    if (f.poseHeading && !pose)
        debugOutput('f', "Panorama metadata: GPano PoseHeadingDegrees \"%s\" is no angle; taken as 0\n",
                    f.poseHeading->c_str());
    // The initial heading is a compass direction, like the pose's, which is
    // the full panorama's centre: the camera's heading 180.
    if (const std::optional<double> heading = degrees(f.initialHeading, -360.0, 360.0))
        view.heading = wrapDegrees(180.0 + *heading - pose.value_or(0.0));
    else if (f.initialHeading)
        debugOutput('f', "Panorama metadata: GPano InitialViewHeadingDegrees \"%s\" is no angle; ignored\n",
                    f.initialHeading->c_str());
    // The metadata's pitch looks up; the camera's looks down.
    if (const std::optional<double> pitch = degrees(f.initialPitch, -90.0, 90.0))
        view.pitch = -*pitch;
    else if (f.initialPitch)
        debugOutput('f', "Panorama metadata: GPano InitialViewPitchDegrees \"%s\" is no angle from -90 to 90; "
                         "ignored\n",
                    f.initialPitch->c_str());
    // An FOV of exactly 0 is in range for degrees() but is still refused by the test below.
    const std::optional<double> fov = degrees(f.initialFov, 0.0, 360.0);
    if (fov && *fov > 0.0)
        view.horizontalFov = fov;
    else if (f.initialFov)
        debugOutput('f', "Panorama metadata: GPano InitialHorizontalFOVDegrees \"%s\" is no field of view; ignored\n",
                    f.initialFov->c_str());
    return view;
}

// A sphere whose longitude span is `span`, its latitude span following from
// the picture's proportions (each pixel as wide as high), centred on the
// horizon and on the camera's start heading.
SphereExtent proportionalExtent(double span, long long width, long long height) {
    SphereExtent e;
    e.longitudeSpan = span;
    // Example: a span of 120 on a 3000 x 1000 picture gives a latitude span of 40, left 120 and
    // top 70. For wider pictures the latitude span stops at 180.
    e.latitudeSpan = std::fmin(180.0, span * static_cast<double>(height) / static_cast<double>(width));
    e.left = wrapDegrees(180.0 - span / 2.0);
    e.top = 90.0 - e.latitudeSpan / 2.0;
    return e;
}

// Within a pixel covers odd widths: 4001 x 2000 gives |4001 - 4000| = 1, which counts.
bool twiceAsWideAsHigh(long long width, long long height) { return std::llabs(width - 2 * height) <= 1; }

PanoramaShape sphere(const SphereExtent& extent, const StartView& start, const char* reason) {
    PanoramaShape shape;
    shape.surface = Surface::Sphere;
    shape.extent = extent;
    shape.start = start;
    shape.reason = reason;
    return shape;
}

// A default PanoramaShape is already a cylinder; its coverage comes from panoramaCoverage.
PanoramaShape cylinder(const char* reason) {
    PanoramaShape shape;
    shape.reason = reason;
    return shape;
}

PanoramaShape decide(ProjectionChoice choice, double requestedHfov, const std::string& xmp, long long width,
                     long long height) {
    PanoramaFields fields;
    // An empty packet is neither parsed nor traced; only a packet that fails to parse is reported.
    const bool haveFields = !xmp.empty() && readPanoramaFields(xmp, fields);
    if (!xmp.empty() && !haveFields)
        debugOutput('f', "Panorama metadata: the XMP packet is not well-formed XML; ignored\n");
    const bool requested = requestedHfov > 0.0 && requestedHfov <= 360.0;
    // A forced cylinder ignores both requestedHfov and the metadata.
    if (choice == ProjectionChoice::Cylinder) return cylinder("as requested");
    if (choice == ProjectionChoice::Sphere) {
        // A requested span overrides the metadata entirely, including its start view.
        if (requested) return sphere(proportionalExtent(requestedHfov, width, height), {}, "as requested");
        if (haveFields)
            if (const std::optional<SphereExtent> e = croppedExtent(fields))
                return sphere(*e, startView(fields), "as requested, its extent from the picture's metadata");
        // With no usable crop, a forced sphere spans the full circle, its height following from
        // the proportions. Example: 3000 x 1000 gives 360 x 120.
        return sphere(proportionalExtent(360.0, width, height), haveFields ? startView(fields) : StartView{},
                      "as requested");
    }
    if (haveFields && fields.projectionType) {
        // The projection type must match exactly, character for character.
        if (*fields.projectionType == "equirectangular") {
            if (const std::optional<SphereExtent> e = croppedExtent(fields))
                return sphere(*e, startView(fields), "from the picture's metadata");
            if (twiceAsWideAsHigh(width, height))
                return sphere(SphereExtent{}, startView(fields), "from the picture's metadata, twice as wide as high");
            return cylinder("the picture's metadata says equirectangular, but gives no extent on the sphere and the "
                            "picture is not twice as wide as high");
        }
        if (*fields.projectionType == "cylindrical") return cylinder("from the picture's metadata");
        // An unknown type falls through to the proportion test below, just as a missing type does.
        debugOutput('f', "Panorama metadata: GPano ProjectionType \"%s\" is not one this viewer shows; ignored\n",
                    fields.projectionType->c_str());
    }
    if (twiceAsWideAsHigh(width, height)) return sphere(SphereExtent{}, {}, "twice as wide as high");
    return cylinder("not twice as wide as high");
}

std::string shortDegrees(double angle) {
    char text[32];
    // Rounding to tenths first decides the format. 89.96 becomes 90.0 and prints "90"; 45.25
    // prints as a single decimal.
    const double tenths = std::round(angle * 10.0) / 10.0;
    if (tenths == std::round(tenths))
        std::snprintf(text, sizeof text, "%.0f", tenths);
    else
        std::snprintf(text, sizeof text, "%.1f", tenths);
    return text;
}

}  // namespace

PanoramaShape panoramaShape(ProjectionChoice choice, double requestedHfov, const std::string& xmp, long long width,
                            long long height) {
    // This guard also keeps proportionalExtent and twiceAsWideAsHigh from working with zero or
    // negative sizes.
    if (width < 1 || height < 1) return cylinder("no picture");
    PanoramaShape shape = decide(choice, requestedHfov, xmp, width, height);
    if (shape.surface == Surface::Sphere)
        debugOutput('v', "Panorama: %s (%s)\n", describeSphere(shape.extent).c_str(), shape.reason.c_str());
    else
        debugOutput('v', "Panorama: cylinder (%s)\n", shape.reason.c_str());
    return shape;
}

std::string describeSphere(const SphereExtent& extent) {
    std::string text = "sphere, " + shortDegrees(extent.longitudeSpan) + " x " + shortDegrees(extent.latitudeSpan) +
                       " degrees";
    // The top is omitted when it rounds to 0.0 at a tenth. Example: a top of 0.04 gives round(0.4)
    // = 0, so no "from top" is added.
    if (std::round(extent.top * 10.0) > 0.0) text += " from top " + shortDegrees(extent.top);
    return text;
}
