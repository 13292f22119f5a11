#pragma once
// Decodes the bands of a JPEG file (image/jpeg_restart_bands.h) on several
// threads at once, each band by a libjpeg decompressor of its own fed from
// the file's bytes in place: the file's header with the band's height, the
// band's entropy-coded data with its restart markers numbered from RST0,
// then the end of the picture. The threads take the bands from the top
// down; a band's rows go to the sink once every band above it is done, so
// they arrive top-down as from one decompressor.
#include <string>

#include "image/jpeg_band_input.h"
#include "image/jpeg_row_output.h"

// The sink is told of rows (rowsReady) from the caller's thread.
struct JpegBandJob : JpegBandInput {
    const JpegRowOutput* output = nullptr; // where the rows go
};

enum class JpegBandOutcome {
    Decoded,  // every row written and reported
    Stopped,  // the sink asked to stop
    GivenUp,  // a band failed, or libjpeg warned about its data
};

struct JpegBandResult {
    JpegBandOutcome outcome = JpegBandOutcome::GivenUp;
    int threads = 0;        // the threads that ran
    // File rows from the top already reported to the sink (bands whose rows
    // stay rows only): they hold their final pixels whatever came after.
    int rowsDelivered = 0;
    std::string reason;     // GivenUp: why, in libjpeg's words where it spoke
};

// Decodes every band of `job` into the output's picture and reports rows as
// described above; returns once every thread it started has ended. A stop
// ends every thread at its next row. Writes the progress to debugOutput
// 'f': the bands and threads, then a mark a band.
JpegBandResult decodeJpegBands(const JpegBandJob& job);
