#pragma once
// The photo-sphere fields of a picture's XMP packet that say how much of the
// full circle the picture covers, read with a real XML parser (expat), so
// that the fields are found whether the RDF writes them as attributes of a
// description or as elements of their own.
#include <optional>
#include <string>

// The texts of GPano:FullPanoWidthPixels and GPano:CroppedAreaImageWidthPixels
// (namespace http://ns.google.com/photos/1.0/panorama/), with the whitespace
// around them removed; a field the packet does not carry stays empty. An
// element holding markup gives an empty text, and an element's text is kept
// to its first 65 characters (no width needs more), so neither is a width.
struct PanoramaWidthFields {
    std::optional<std::string> fullPanoWidth;
    std::optional<std::string> croppedWidth;
    // A field that appeared twice with different texts: the packet cannot be
    // trusted to say which one holds.
    bool contradictory = false;
};

// Reads the two fields from `xmp` (UTF-8 XML, as the readers hand it over).
// False, with `fields` left empty, when the packet is empty, not well-formed
// XML or larger than the parser takes in one piece.
bool readPanoramaWidthFields(const std::string& xmp, PanoramaWidthFields& fields);
