#pragma once
// Reading a reader's bytes in pieces, so that a stop asked for while a large
// block (a TGA's pixels, a TIFF strip, a PNG chunk) comes from a slow disk
// is seen within a few milliseconds instead of after the whole block.
#include <cstddef>

#include "image/data_source.h"
#include "image/picture_sink.h"

// Bytes read between two looks at the stop: a few milliseconds even from a
// slow disk, and few enough calls that a fast one does not notice them.
constexpr size_t kPolledPieceBytes = 16 * 1024;

// Reads up to `count` bytes from `source` into `buffer` in pieces of at most
// kPolledPieceBytes, asking `sink` (may be null) before each piece
// whether to stop. Returns the bytes read: fewer than `count` at the end of
// the source or once a stop was asked for, which then sets *stopped.
size_t readPolled(DataSource& source, void* buffer, size_t count, PictureSink* sink, bool& stopped);
