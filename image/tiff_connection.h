#pragma once
// libtiff's link to a DataSource: the client handle a TIFF* reads through,
// which takes its bytes in pieces so that a stop is seen, and keeps
// libtiff's first error as the reason a read fails.
#include <tiffio.h>

#include "image/data_source.h"
#include "image/picture_sink.h"
#include "image/read_failure.h"

namespace tiffread {

// One decoding's link between libtiff and the source. libtiff reaches it
// through its client handle and its error handlers' user data.
struct Connection {
    DataSource* source;
    PictureSink* sink;
    bool stopped;        // the sink asked to stop
    long position;       // libtiff asks where a seek ends
    long length;         // 0 when the source does not know it
    bool endedEarly;     // a read delivered fewer bytes than asked
    char message[256];   // libtiff's first error
};

// Sends libtiff's process-wide messages, those it has no open file to send
// through, nowhere; once for the process.
void silenceLibraryOnce();

// Opens the first directory of the bytes `c` reads, libtiff's messages going
// to `c`; null when it cannot, with *noMemory set when libtiff's options
// could not be had.
TIFF* openTiff(const char* name, Connection& c, bool* noMemory);

// Records why libtiff could not read on, as the connection it read through
// saw it.
void recordDecodeFailure(const Connection& c, ReadFailure* failure);

}  // namespace tiffread
