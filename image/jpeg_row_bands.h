#pragma once
// Decodes the bands of a JPEG file (image/jpeg_restart_bands.h) on several
// threads for a sink that takes the picture row by row (image/picture_sink.h),
// which never holds it whole: each band is decoded by a libjpeg
// decompressor of its own into rows set aside for it, and the caller's
// thread copies them into the sink's rows strictly from the top down while
// the threads decode the bands below. Only a bounded number of bands is
// held at once, two a thread within 128 MiB (two bands at least, and fewer
// threads where the bound leaves fewer), so the memory stays bounded
// whatever the picture's height and the machine's cores.
#include <cstddef>
#include <string>

#include "image/jpeg_band_input.h"

// The bands are planJpegRowBands's; the sink, started with startRows, has
// its rows filled (nextRow, rowWritten) from the caller's thread.
struct JpegRowBandJob : JpegBandInput {
    bool cmyk = false;                     // decoded CMYK, turned into RGB for the sink
    bool invertedInks = false;             // its inks inverted (an Adobe marker)
};

enum class JpegRowBandOutcome {
    Decoded,     // every row handed on
    Stopped,     // the sink asked to stop
    GivenUp,     // a band failed, libjpeg warned about its data, or its rows could not be had
    SinkFailed,  // the sink had no row for the next, or could not take one written
};

struct JpegRowBandResult {
    JpegRowBandOutcome outcome = JpegRowBandOutcome::GivenUp;
    int threads = 0;            // the threads that ran
    int rowsDelivered = 0;      // rows from the top handed to the sink
    size_t peakBandBytes = 0;   // the most bytes of decoded rows held at once
    std::string reason;         // GivenUp: why, in libjpeg's words where it spoke
};

// Decodes every band of `job` and hands its rows to the sink (nextRow,
// rowWritten) from the top down, on the calling thread; returns once every
// thread it started has been joined. A stop ends every thread at its next
// row. Progress goes to debugOutput 'f': the bands and threads, then a mark
// a band.
JpegRowBandResult decodeJpegRowBands(const JpegRowBandJob& job);
