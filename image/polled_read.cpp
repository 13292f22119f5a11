/*
 * Reads a block in bounded pieces, asking the sink about a stop before each one.
 */
#include "image/polled_read.h"

size_t readPolled(DataSource& source, void* buffer, size_t count, PictureSink* sink, bool& stopped) {
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        if (sink && sink->stopRequested()) {
            // `stopped` is only ever set here, never cleared.
            stopped = true;
            break;
        }
        const size_t wanted = count - done < kPolledPieceBytes ? count - done : kPolledPieceBytes;
        const size_t got = source.read(out + done, wanted);
        done += got;
        // A short read is taken as the source's end, and the loop ends there.
        if (got < wanted) break;
    }
    return done;
}
