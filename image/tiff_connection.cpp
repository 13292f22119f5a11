#include "image/tiff_connection.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "image/polled_read.h"

namespace tiffread {

namespace {

// libtiff's own allocations (strip offsets, a strip's compressed bytes) are
// held to this; the picture and the strip buffers are the reader's. A
// strip's compressed bytes are bounded by the file anyway.
constexpr tmsize_t kLibraryAllocationLimit = tmsize_t{1} << 30;

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    auto* c = static_cast<Connection*>(handle);
    if (size <= 0) return 0;
    // A strip's bytes come in one call: in pieces, a stop is seen between them.
    const size_t got = readPolled(*c->source, buffer, static_cast<size_t>(size), c->sink, c->stopped);
    c->position += static_cast<long>(got);
    if (got < static_cast<size_t>(size) && !c->stopped) c->endedEarly = true;
    return static_cast<tmsize_t>(got);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto* c = static_cast<Connection*>(handle);
    long long target;
    switch (whence) {
        case SEEK_SET: target = static_cast<long long>(offset); break;
        case SEEK_CUR: target = c->position + static_cast<long long>(offset); break;
        case SEEK_END:
            if (c->length <= 0) return static_cast<toff_t>(-1);
            target = c->length + static_cast<long long>(offset);
            break;
        default: return static_cast<toff_t>(-1);
    }
    // Offsets from the file are 64-bit; the sources seek with a long.
    if (offset > static_cast<toff_t>(LONG_MAX) || target < 0 || target > LONG_MAX ||
        c->source->seek(static_cast<long>(target), SEEK_SET) != 0)
        return static_cast<toff_t>(-1);
    c->position = static_cast<long>(target);
    return static_cast<toff_t>(target);
}

int closeProc(thandle_t) { return 0; }

toff_t sizeProc(thandle_t handle) { return static_cast<toff_t>(static_cast<Connection*>(handle)->length); }

int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's errors become the reason; nothing reaches the terminal.
__attribute__((format(printf, 4, 0))) int onError(TIFF*, void* user, const char* module, const char* format,
                                                 va_list args) {
    auto* c = static_cast<Connection*>(user);
    if (c->message[0] == '\0') {
        char text[200];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(c->message, sizeof c->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// The few messages libtiff sends to its process-wide handlers, where it has
// no open file to send them through, are dropped too.
void silenceLibraryOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

TIFF* openTiff(const char* name, Connection& c, bool* noMemory) {
    *noMemory = false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        *noMemory = true;
        return nullptr;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &c);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &c);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kLibraryAllocationLimit);
    // "m": no memory mapping, every byte comes through readProc.
    TIFF* tif = TIFFClientOpenExt(name, "rm", &c, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                  unmapProc, options);
    TIFFOpenOptionsFree(options);
    return tif;
}

void recordDecodeFailure(const Connection& c, ReadFailure* failure) {
    if (c.stopped)
        recordReadFailure(failure, ReadFailureKind::Stopped, kStopped);
    else if (c.endedEarly)
        recordReadFailure(failure, ReadFailureKind::Damaged, kFileEndsEarly);
    else if (c.message[0])
        recordReadFailuref(failure, ReadFailureKind::Damaged, "The TIFF file is damaged (%s).", c.message);
    else
        recordReadFailure(failure, ReadFailureKind::Damaged, "The TIFF file is damaged.");
}

}  // namespace tiffread
