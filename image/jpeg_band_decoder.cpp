#include "image/jpeg_band_decoder.h"

#include <cstdio>

namespace {

[[noreturn]] void bandFailed(j_common_ptr cinfo) {
    auto* d = static_cast<JpegBandDecoder*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, d->message);
    std::longjmp(d->escape, 1);
}

// A warning says the data is damaged, and libjpeg's recovery from it may
// depend on what came before the band: the band is given up (what it was
// to give is then decoded in one pass, as it would have been). Traces are
// ignored.
void bandMessage(j_common_ptr cinfo, int level) {
    if (level < 0) bandFailed(cinfo);
}

// Called by libjpeg between rows: a stop asked for, or another band's
// failure, ends the band there.
void pollBand(j_common_ptr cinfo) {
    auto* d = static_cast<JpegBandDecoder*>(cinfo->client_data);
    JpegBandControl& control = *d->control;
    if (control.input.sink->stopRequested()) control.stopped.store(true);
    else if (!control.abandon.load(std::memory_order_relaxed)) return;
    control.abandon.store(true);
    d->interrupted = true;
    std::longjmp(d->escape, 1);
}

// Tells the caller's thread that band `index` has written `rows` rows, when
// it is the band being handed on.
void tellRowsWritten(JpegBandControl& control, size_t index, int rows) {
    std::lock_guard<std::mutex> guard(control.lock);
    control.rowsWritten[index] = rows;
    if (index == control.handedOn) control.changed.notify_all();
}

}  // namespace

JpegBandControl::JpegBandControl(const JpegBandInput& in)
    : input(in), state(in.bands->size(), BandState::Pending), rowsWritten(in.bands->size(), 0) {}

void JpegBandControl::abandonLocked(const char* why) {
    abandon.store(true);
    if (why && reason.empty()) reason = why;
    changed.notify_all();
}

void JpegBandControl::bandEndedLocked(size_t index, bool done, const JpegBandDecoder& decoder) {
    state[index] = done ? BandState::Done : BandState::Failed;
    if (done) changed.notify_all();
    else abandonLocked(decoder.interrupted ? nullptr : decoder.message);
}

std::string JpegBandControl::givenUpReason() const { return reason.empty() ? "a band was not decoded" : reason; }

// libjpeg's errors come back here by longjmp, so nothing in this frame may
// need a destructor.
bool decodeJpegBand(JpegBandDecoder& d, const JpegBand& band, size_t index, JpegBandRows& rows) {
    JpegBandControl& control = *d.control;
    const JpegBandInput& input = control.input;
    jpeg_decompress_struct& cinfo = d.cinfo;
    d.interrupted = false;
    d.message[0] = '\0';
    cinfo.err = jpeg_std_error(&d.error);
    d.error.error_exit = bandFailed;
    d.error.emit_message = bandMessage;
    if (setjmp(d.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.client_data = &d;
    jpeg_create_decompress(&cinfo);
    d.progress.progress_monitor = pollBand;
    cinfo.progress = &d.progress;
    feedJpegBand(&cinfo, d.source, input.bytes, *input.layout, band);

    jpeg_read_header(&cinfo, TRUE);
    const int width = static_cast<int>(cinfo.image_width);
    if (width != input.layout->width || static_cast<int>(cinfo.image_height) != band.decodeHeight ||
        cinfo.out_color_space != static_cast<J_COLOR_SPACE>(input.outColorSpace)) {
        std::snprintf(d.message, sizeof d.message, "a band's header decodes differently");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != input.outputComponents || static_cast<int>(cinfo.output_width) != width ||
        static_cast<int>(cinfo.output_height) != band.decodeHeight) {
        std::snprintf(d.message, sizeof d.message, "a band decodes to other sizes");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    rows.start(cinfo);
    // Rows above firstRow are the overlap: decoded only so that the band's
    // first rows see the chroma above them, then dropped. The overlap below
    // is never asked for: libjpeg decodes it to finish the band's last rows.
    const int count = band.endRow - band.decodeFirstRow;
    while (static_cast<int>(cinfo.output_scanline) < count) {
        const int y = band.decodeFirstRow + static_cast<int>(cinfo.output_scanline);
        const bool kept = y >= band.firstRow;
        JSAMPROW target = rows.target(y, kept);
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            std::snprintf(d.message, sizeof d.message, "a band's data ends early");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        if (!kept) continue;
        rows.decoded(y);
        const int written = y + 1 - band.firstRow;
        if (written % input.layout->mcuHeight == 0) tellRowsWritten(control, index, written);
    }
    // The rest of the band's data is the overlap below: not finished, so
    // nothing after it is read.
    jpeg_destroy_decompress(&cinfo);
    return true;
}
