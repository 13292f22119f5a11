#pragma once
// Pictures for the tests of JPEG bands: a source for cjpeg whose every
// channel has grain, so that each chroma row differs from its neighbours
// and an upsampling that saw the wrong row shows.
#include <string>

#include "tests/support/temporary_directory.h"

// Writes a width x height PPM with grain in `folder`; its path.
std::string writeGrainPicture(TemporaryDirectory& folder, int width, int height);

// Runs `command` in a shell, its output dropped; true when it succeeded.
bool runQuietly(const std::string& command);
