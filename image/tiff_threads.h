#pragma once
// A TIFF picture's pieces (runs of strips, rows of tiles) decoded on
// several threads, each through a libtiff handle of its own that reads the
// file at positions of its own, their rows handed on from the top down on
// the calling thread, as from one pass.
#include "image/data_source.h"
#include "image/tiff_pieces.h"

namespace tiffread {

// How a read on threads ended.
enum class Threaded {
    NotTried,  // nothing was read: one pass reads the picture
    Decoded,
    Failed,    // the cause recorded
};

// Reads the picture on up to `threads` threads where the source reads at
// any position and the picture has pieces enough: where `chosen` (the
// threads were asked for by count) always, otherwise where threads gain.
Threaded readOnThreads(const Decoding& d, DataSource& source, int threads, bool chosen);

}  // namespace tiffread
