#pragma once
// What the two ways of decoding a file's restart-marker bands share: the
// state by which their threads and the caller's thread learn of stops,
// failures and rows written, and one thread's libjpeg decompressor that
// decodes a band, wherever its rows go.
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image/jpeg_band_source.h"
#include "image/jpeg_band_input.h"
#include "image/jpeg_restart_bands.h"

struct JpegBandDecoder;

// The control state of one decoding of bands, shared by its threads and
// the caller's, under `lock` where it says so; each way of decoding keeps
// its own state beside it.
struct JpegBandControl {
    enum class BandState { Pending, Done, Failed };

    // For the bands of `input`, which must outlive the control.
    explicit JpegBandControl(const JpegBandInput& input);

    const JpegBandInput& input;
    std::atomic<bool> abandon{false};  // every thread ends at its next row
    std::atomic<bool> stopped{false};  // because the sink asked to stop

    std::mutex lock;
    std::condition_variable changed;
    std::vector<BandState> state;      // under lock
    // Under lock: the rows each band has written so far, from its first,
    // told every MCU row, so that the band being handed on passes its rows
    // on as they come instead of all at its end.
    std::vector<int> rowsWritten;
    size_t handedOn = 0;               // under lock: bands handed on whole, so the one being handed on
    std::string reason;                // under lock: the first failure's

    // Gives up the bands for `why` (null: no reason of its own; the first
    // reason given is kept) and wakes every waiter; under lock.
    void abandonLocked(const char* why);
    // Records that band `index` was decoded (`done`) or not by `decoder`:
    // not, and every band is given up, for its message unless it was
    // interrupted; under lock.
    void bandEndedLocked(size_t index, bool done, const JpegBandDecoder& decoder);
    // Why the bands were given up: the first failure's reason, or a
    // general one where none spoke; under lock or once the threads ended.
    std::string givenUpReason() const;
};

// Where a band's decoded rows go. The decoder calls it from the frame
// libjpeg jumps back to, so it lives outside that frame.
class JpegBandRows {
public:
    // Sets aside from the started decompressor's picture pool (freed with
    // the band) the rows target() and decoded() need.
    virtual void start(jpeg_decompress_struct& cinfo) = 0;
    // Where libjpeg writes file row `y`: a row of the band's own (`kept`)
    // or of the overlap above it, which is dropped.
    virtual unsigned char* target(int y, bool kept) = 0;
    // Called once kept file row `y` is written to its target, to finish it.
    virtual void decoded(int y) = 0;

protected:
    ~JpegBandRows() = default;
};

// One thread's decompressor and what its callbacks need; it lives outside
// the frame libjpeg jumps back to.
struct JpegBandDecoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress;
    JpegBandSource source;
    JpegBandControl* control;
    bool interrupted;  // ended by a stop or by another band's failure
};

// Decodes band `index`, `band`, of d.control's file by d's decompressor
// into `rows`, telling the control of its rows written every MCU row;
// false when it failed (the reason in d.message) or was interrupted by a
// stop or an abandon (d.interrupted). The overlap below the band is never
// asked for, nor the data after it read.
bool decodeJpegBand(JpegBandDecoder& d, const JpegBand& band, size_t index, JpegBandRows& rows);
