#pragma once
// The photo-sphere fields of a picture's XMP packet that say what kind of
// panorama the picture is, how much of the full circle or sphere it covers
// and where a viewer starts, read with a real XML parser (expat), so that
// the fields are found whether the RDF writes them as attributes of a
// description or as elements of their own.
#include <optional>
#include <string>

// The texts of the GPano fields (namespace
// http://ns.google.com/photos/1.0/panorama/), with the whitespace around them
// removed; a field the packet does not carry stays empty. An element holding
// markup gives an empty text, and an element's text is kept to its first 65
// characters (no number needs more), so neither is a number.
struct PanoramaFields {
    std::optional<std::string> projectionType;   // ProjectionType
    std::optional<std::string> fullPanoWidth;    // FullPanoWidthPixels
    std::optional<std::string> fullPanoHeight;   // FullPanoHeightPixels
    std::optional<std::string> croppedWidth;     // CroppedAreaImageWidthPixels
    std::optional<std::string> croppedHeight;    // CroppedAreaImageHeightPixels
    std::optional<std::string> croppedLeft;      // CroppedAreaLeftPixels
    std::optional<std::string> croppedTop;       // CroppedAreaTopPixels
    std::optional<std::string> poseHeading;      // PoseHeadingDegrees
    std::optional<std::string> initialHeading;   // InitialViewHeadingDegrees
    std::optional<std::string> initialPitch;     // InitialViewPitchDegrees
    std::optional<std::string> initialFov;       // InitialHorizontalFOVDegrees
    // A field that appeared twice with different texts: the packet cannot be
    // trusted to say which one holds.
    bool contradictory = false;
};

// Reads the fields from `xmp` (UTF-8 XML, as the readers hand it over).
// False, with `fields` left empty, when the packet is empty, not well-formed
// XML or larger than the parser takes in one piece.
bool readPanoramaFields(const std::string& xmp, PanoramaFields& fields);
