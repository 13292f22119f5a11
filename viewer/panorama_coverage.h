#pragma once
// How many degrees of the circle a panorama picture covers: said on the
// command line, or by the picture's photo-sphere metadata, or a full turn.
#include <string>

// The coverage in degrees, in (0, 360]. `requested` in (0, 360] (the -hfov
// option) wins; any other value means "ask the picture": then 360 x
// CroppedAreaImageWidthPixels / FullPanoWidthPixels from `xmp` when both
// fields are whole numbers from 1 up and the cropped width is not the larger;
// else 360. Metadata that is there but cannot be used is traced in category
// 'f'; the coverage chosen, and where from, in category 'v'.
float panoramaCoverage(float requested, const std::string& xmp);
