#pragma once
// What both ways of decoding a file's restart-marker bands are given
// (image/jpeg_band_decode.h into a whole picture, image/jpeg_row_bands.h
// row by row): the file, its bands, and what its own decompressor settled on.
#include <cstddef>
#include <vector>

#include "image/jpeg_restart_bands.h"
#include "image/picture_sink.h"

struct JpegBandInput {
    const unsigned char* bytes = nullptr;  // the whole file, not owned
    size_t size = 0;
    const JpegRestartLayout* layout = nullptr;
    const std::vector<JpegBand>* bands = nullptr;
    int threads = 1;                       // at most this many decode
    // What the file's own decompressor settled on: every band must decode
    // to the same, or it is given up.
    int outColorSpace = 0;                 // a J_COLOR_SPACE
    int outputComponents = 0;
    PictureSink* sink = nullptr;           // asked for a stop from every thread; fed from the caller's
};
