#pragma once
// What a band's own libjpeg decompressor reads: the file's header with the
// band's height in place of the picture's, the band's entropy-coded data
// (image/jpeg_restart_bands.h) with its restart markers numbered afresh from
// RST0, as if the band were a picture of its own, then end-of-image markers
// as often as asked. Fed from the file's bytes in place, never copied.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "image/jpeg_restart_bands.h"

// The feed of one band; libjpeg's record comes first, so the library's
// pointer to it is a pointer to the whole.
struct JpegBandSource {
    jpeg_source_mgr pub;
    const unsigned char* bytes;
    size_t heightOffset;
    size_t scanStart;
    size_t cursor;                  // in the entropy-coded data
    size_t dataEnd;
    int piece;                      // which of the parts above is next, 0 to 4
    bool markerDue;                 // the next byte is a restart marker's number
    int markers;                    // restart markers given so far
    unsigned char height[2];
    unsigned char markerCode[1];
};

// Points `cinfo` (created, its header not yet read) at `band` of the file
// `bytes` that `layout` describes, through `source`; `source` and the bytes
// must outlive the decompression.
void feedJpegBand(j_decompress_ptr cinfo, JpegBandSource& source, const unsigned char* bytes,
                  const JpegRestartLayout& layout, const JpegBand& band);
