#pragma once
// What kind of panorama a picture is, a cylinder or a sphere, and for a
// sphere where on the sphere it lies and where a viewer starts: said on the
// command line, or by the picture's photo-sphere metadata, or guessed from
// its proportions.
#include <optional>
#include <string>

// The -projection option: let the picture say, or insist.
enum class ProjectionChoice { FromPicture, Cylinder, Sphere };

enum class Surface { Cylinder, Sphere };

// Where an equirectangular picture lies on the sphere, in degrees. Longitude
// counts from the full panorama's left edge, as the camera's heading does;
// latitude from the zenith down.
struct SphereExtent {
    double longitudeSpan = 360.0;  // (0, 360]
    double latitudeSpan = 180.0;   // (0, 180]
    double left = 0.0;             // longitude of the picture's left edge, [0, 360)
    double top = 0.0;              // degrees from the zenith to the top edge, [0, 180 - latitudeSpan]
    bool operator==(const SphereExtent& o) const {
        return longitudeSpan == o.longitudeSpan && latitudeSpan == o.latitudeSpan && left == o.left && top == o.top;
    }
};

// The view a sphere's metadata asks to start in; what it does not say is
// left empty (the camera's own start: the picture's centre on the horizon).
struct StartView {
    std::optional<double> heading;        // camera heading, degrees, [0, 360)
    std::optional<double> pitch;          // camera pitch, degrees, positive looks down
    std::optional<double> horizontalFov;  // degrees of the window's width
};

struct PanoramaShape {
    Surface surface = Surface::Cylinder;
    SphereExtent extent;  // for a sphere
    StartView start;      // for a sphere
    // Why: "as requested", "from the picture's metadata" or "twice as wide as
    // high".
    std::string reason;
};

// Decides the shape of a `width` x `height` picture with XMP packet `xmp`
// (may be empty). `choice` wins over the picture; `requestedHfov` in (0, 360]
// (the -hfov option; anything else means none) gives a sphere's longitude
// span, its latitude span then following from the picture's proportions,
// centred on the horizon. Otherwise GPano:ProjectionType "equirectangular"
// makes a sphere, its extent from the GPano crop fields when they are all
// whole numbers and consistent; any other type, or none, a cylinder, unless
// the picture is twice as wide as high within a pixel, which is a full
// sphere. Fields that cannot be used are traced in category 'f' and
// ignored; the shape chosen, and why, in category 'v'. A cylinder's coverage
// is not decided here (panoramaCoverage).
PanoramaShape panoramaShape(ProjectionChoice choice, double requestedHfov, const std::string& xmp, long long width,
                            long long height);

// "sphere, 360 x 180 degrees", or for a picture that does not reach the
// zenith "sphere, 200 x 90 degrees from top 30": the spans and the top edge
// in whole degrees, or to a tenth where that differs.
std::string describeSphere(const SphereExtent& extent);
