#include "image/jpeg_reader.h"

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "diag/message_output.h"
#include "image/exif_orientation.h"
#include "image/jpeg_band_decode.h"
#include "image/jpeg_restart_bands.h"
#include "image/jpeg_row_bands.h"
#include "image/jpeg_row_output.h"
#include "image/jpeg_source_calls.h"
#include "image/pixel_placement.h"

namespace {

constexpr size_t kInputBufferBytes = 4096;

// libjpeg's public record comes first, so the library's pointer to it is a
// pointer to the whole record.
struct SourceManager {
    jpeg_source_mgr pub;
    DataSource* source;  // not owned
    JOCTET* buffer;      // kInputBufferBytes from the permanent pool
};

boolean fillInputBuffer(j_decompress_ptr cinfo) {
    auto* manager = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t count = manager->source->read(manager->buffer, kInputBufferBytes);
    if (count == 0) {
        // The data ended early. An end-of-image marker, given as often as
        // asked, lets the library finish the picture with its own recovery
        // instead of waiting for bytes that never come.
        manager->buffer[0] = 0xFF;
        manager->buffer[1] = JPEG_EOI;
        count = 2;
    }
    manager->pub.next_input_byte = manager->buffer;
    manager->pub.bytes_in_buffer = count;
    return TRUE;
}

// Feeds the decompressor from `source`. The record and its buffer are made
// once per decompression object and freed with it.
void installSource(j_decompress_ptr cinfo, DataSource& source) {
    if (!cinfo->src) {
        const auto common = reinterpret_cast<j_common_ptr>(cinfo);
        auto* made = static_cast<SourceManager*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, sizeof(SourceManager)));
        made->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(common, JPOOL_PERMANENT, kInputBufferBytes));
        cinfo->src = &made->pub;
    }
    auto* manager = reinterpret_cast<SourceManager*>(cinfo->src);
    useJpegSourceCalls(manager->pub, fillInputBuffer);
    manager->source = &source;
}

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf escape;
    // The library's text for the error that ended the decoding.
    char message[JMSG_LENGTH_MAX];
};

// Where the library's standard handler would print its message and end the
// program, the text is kept and the decoding returns to decode(), which gives
// no image: the caller decides what becomes of the failure.
[[noreturn]] void escapeFromLibrary(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->escape, 1);
}

#ifdef ORBISK_FUZZING
// The library's warnings would only slow the fuzzer down.
void quietMessage(j_common_ptr) {}
#endif

// Copies the packet of the first APP1 marker that carries XMP into the image.
std::string xmpOf(const jpeg_decompress_struct& cinfo) {
    static const char kXmpNamespace[] = "http://ns.adobe.com/xap/1.0/";  // and its terminating zero
    const size_t prefix = sizeof kXmpNamespace;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length <= prefix) continue;
        if (std::memcmp(m->data, kXmpNamespace, prefix) != 0) continue;
        return std::string(reinterpret_cast<const char*>(m->data) + prefix, m->data_length - prefix);
    }
    return std::string();
}

// The Orientation of the first APP1 marker that carries Exif; 1 without one.
int takeOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker != JPEG_APP0 + 1 || m->data_length < 6 || std::memcmp(m->data, "Exif\0\0", 6) != 0) continue;
        return exifOrientation(m->data, m->data_length);
    }
    return 1;
}

// Huffman coding spends at least one bit on every block of a component, and
// no component's block covers more than 32 x 32 pixels (a sampling factor
// of 4 against 1 each way): no file holds more pixels than this per byte.
// Arithmetic coding can go below a bit a block and is not bounded here.
constexpr unsigned long long kMostPixelsPerByte = 8 * 32 * 32;

// True when a file of `fileBytes` (0: unknown) could hold the declared
// picture.
bool fileCanHold(const jpeg_decompress_struct& cinfo, long fileBytes) {
    if (fileBytes <= 0 || cinfo.arith_code) return true;
    const unsigned long long pixels = static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height;
    return pixels / kMostPixelsPerByte <= static_cast<unsigned long long>(fileBytes);
}

bool fitsSignedCount(JDIMENSION width, JDIMENSION height, int components) {
    return static_cast<unsigned long long>(width) * height * static_cast<unsigned>(components) <= INT_MAX;
}

// One decoding's libjpeg state, and the picture the sink lent once it is
// started: it lives in JpegReader::readInto.
struct Decoding {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    Image* image;              // the sink's
    PictureSink* sink;
    ReadFailure* failure;      // may be null
    jpeg_progress_mgr progress;
    bool stopped;              // the sink asked to stop
    // The file's bands, when it can be decoded on several threads: its
    // bytes, where its restart intervals lie and the bands planned.
    const unsigned char* bytes;
    size_t byteCount;
    const JpegRestartLayout* layout;
    const std::vector<JpegBand>* bands;  // empty or null: one pass
    int threads;
};

// Called by the library between rows, and inside jpeg_start_decompress
// between the rows of a progressive file's scans, which it reads whole
// before giving the first row: a stop asked for there ends the decoding
// as a fatal error would, but as a stop.
void pollStop(j_common_ptr cinfo) {
    auto* job = static_cast<Decoding*>(cinfo->client_data);
    if (!job->sink->stopRequested()) return;
    job->stopped = true;
    std::longjmp(job->error.escape, 1);
}

// Fills in what either way of decoding bands is given: `bands` of the file
// of `job`, and what `cinfo` settled on for the whole picture.
void describeBands(JpegBandInput& input, const Decoding& job, const jpeg_decompress_struct& cinfo,
                   const std::vector<JpegBand>& bands) {
    input.bytes = job.bytes;
    input.size = job.byteCount;
    input.layout = job.layout;
    input.bands = &bands;
    input.threads = job.threads;
    input.outColorSpace = cinfo.out_color_space;
    input.outputComponents = cinfo.output_components;
    input.sink = job.sink;
}

// Says why the bands were given up. The one pass that follows decodes the
// rest as it always would, and reports the library's own warnings and
// errors.
void noteBandsGivenUp(const std::string& reason) { debugOutput('f', "given up (%s), in one pass ", reason.c_str()); }

// Decodes the picture in bands on several threads; `delivered` gets the file
// rows from the top already handed to the sink. The result holds a string,
// so it lives here and not in decode()'s frame, which libjpeg jumps back to.
JpegBandOutcome decodeInBands(const Decoding& job, const jpeg_decompress_struct& cinfo, const JpegRowOutput& output,
                              int* delivered) {
    JpegBandJob bands;
    describeBands(bands, job, cinfo, *job.bands);
    bands.output = &output;
    const JpegBandResult result = decodeJpegBands(bands);
    *delivered = result.rowsDelivered;
    if (result.outcome == JpegBandOutcome::GivenUp) noteBandsGivenUp(result.reason);
    return result.outcome;
}

// Decodes the picture taken row by row in bands on several threads, when its
// restart markers allow it; `delivered` gets the rows from the top already
// handed to the sink. The bands and the result hold memory of their own,
// so they live here and not in decode()'s frame, which libjpeg jumps back
// to.
JpegRowBandOutcome decodeRowsInBands(const Decoding& job, const jpeg_decompress_struct& cinfo, bool cmyk,
                                     bool inverted, int* delivered) {
    *delivered = 0;
    if (!job.layout) return JpegRowBandOutcome::GivenUp;
    const size_t components = cmyk ? 3u : static_cast<size_t>(cinfo.output_components);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * components;
    std::string whyNot;
    const std::vector<JpegBand> bands = planJpegRowBands(*job.layout, rowBytes, job.threads, &whyNot);
    if (bands.empty()) {
        if (job.layout->usable) debugOutput('f', "restart markers not used (%s) ", whyNot.c_str());
        return JpegRowBandOutcome::GivenUp;
    }
    JpegRowBandJob rows;
    describeBands(rows, job, cinfo, bands);
    rows.cmyk = cmyk;
    rows.invertedInks = inverted;
    const JpegRowBandResult result = decodeJpegRowBands(rows);
    *delivered = result.rowsDelivered;
    if (result.outcome == JpegRowBandOutcome::GivenUp) noteBandsGivenUp(result.reason);
    return result.outcome;
}

// Decodes the started `cinfo`, a picture stored upright, row by row into the
// rows the sink gives, top row first: in bands on several threads where the
// file allows it, otherwise (or for the rows the bands did not hand on) in
// one pass; false with the cause recorded. Called from decode(), whose
// setjmp catches the library's errors; the caller destroys the
// decompressor.
bool decodeRows(Decoding& job, jpeg_decompress_struct& cinfo, const char* name, int width, int height,
                int components, bool cmyk, bool inverted) {
    // The markers before the pixels hold the packet: given before the rows,
    // for a sink that lays the picture out by it first.
    job.sink->pictureXmp(xmpOf(cinfo));
    if (!job.sink->startRows(width, height, components)) {
        recordOutOfMemory(job.failure, cinfo.output_width, cinfo.output_height);
        return false;
    }
    debugOutput('f', "Loading File %s (%4d x %4d) row by row: ", name, width, height);
    // Rows from the top the bands handed on already: the one pass decodes
    // them again only to reach the rows below.
    int delivered = 0;
    if (job.bytes) {
        switch (decodeRowsInBands(job, cinfo, cmyk, inverted, &delivered)) {
            case JpegRowBandOutcome::Decoded: debugOutput('f', "\n\n"); return true;
            case JpegRowBandOutcome::Stopped:
                recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
                return false;
            case JpegRowBandOutcome::SinkFailed:
                recordOutOfMemory(job.failure, cinfo.output_width, cinfo.output_height);
                return false;
            case JpegRowBandOutcome::GivenUp: break;
        }
    }
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    // CMYK is decoded into a row of its own and turned into RGB in the sink's.
    JSAMPROW cmykRow =
        cmyk ? (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * 4, 1)[0] : nullptr;
    const JDIMENSION decodedBytes = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
    JSAMPROW skippedRow = delivered > 0 ? (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, decodedBytes, 1)[0] : nullptr;
    // Every jpeg_read_scanlines asks pollStop first.
    while (cinfo.output_scanline < cinfo.output_height) {
        if (static_cast<int>(cinfo.output_scanline) < delivered) {
            if (jpeg_read_scanlines(&cinfo, &skippedRow, 1) != 1) {
                recordReadFailure(job.failure, ReadFailureKind::Damaged, kFileEndsEarly);
                return false;
            }
            continue;
        }
        unsigned char* row = job.sink->nextRow();
        if (!row) {
            recordOutOfMemory(job.failure, cinfo.output_width, cinfo.output_height);
            return false;
        }
        JSAMPROW target = cmyk ? cmykRow : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            recordReadFailure(job.failure, ReadFailureKind::Damaged, kFileEndsEarly);
            return false;
        }
        if (cmyk) jpegCmykToRgb(cmykRow, row, width, inverted);
        if (!job.sink->rowWritten()) {
            recordOutOfMemory(job.failure, cinfo.output_width, cinfo.output_height);
            return false;
        }
        if ((height - 1 - static_cast<int>(cinfo.output_scanline)) % 100 == 0) debugOutput('f', ".");
    }
    debugOutput('f', "\n\n");
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Decodes the opened `source` into job.image; false for no image, the cause
// in job.failure. The library's fatal errors come back here by longjmp, so
// nothing in this frame may need a destructor.
bool decode(Decoding& job, DataSource& source) {
    jpeg_decompress_struct& cinfo = job.cinfo;
    cinfo.err = jpeg_std_error(&job.error.pub);
    job.error.pub.error_exit = escapeFromLibrary;
#ifdef ORBISK_FUZZING
    job.error.pub.output_message = quietMessage;
#endif
    if (setjmp(job.error.escape)) {
        jpeg_destroy_decompress(&cinfo);
        if (job.stopped)
            recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
        else
            recordReadFailure(job.failure, ReadFailureKind::DecoderFatal, job.error.message);
        return false;
    }
    cinfo.client_data = &job;
    jpeg_create_decompress(&cinfo);
    job.progress.progress_monitor = pollStop;
    cinfo.progress = &job.progress;
    installSource(&cinfo, source);
    // XMP and Exif (for the orientation) travel in APP1 markers.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    // The rest of the program knows 1 and 3 components (4 is RGBA there):
    // pictures of an unusual number of channels are refused, and CMYK
    // (libjpeg turns YCCK into CMYK) is turned into RGB row by row, since
    // libjpeg 62 cannot do it.
    if (cinfo.out_color_space == JCS_UNKNOWN) {
        recordReadFailuref(job.failure, ReadFailureKind::Unsupported,
                           "JPEG pictures of %d colour channels are not supported.", cinfo.num_components);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    const bool inverted = cinfo.saw_Adobe_marker;
    // With the default scale the output has the frame's size. A picture
    // whose bytes do not fit a signed 32-bit count is refused here, before
    // the library sets aside memory for it (a progressive file's
    // coefficients are held whole).
    // A picture stored upright goes row by row to a sink that takes rows, and
    // then only a row need fit; a progressive file is held whole by the
    // library itself, as coefficients, and never goes that way.
    const int orientation = takeOrientation(cinfo);
    const bool byRows = orientation == 1 && !cinfo.progressive_mode && cinfo.image_width <= INT_MAX &&
                        cinfo.image_height <= INT_MAX &&
                        job.sink->takesRows(static_cast<int>(cinfo.image_width), static_cast<int>(cinfo.image_height),
                                            cmyk ? 3 : cinfo.num_components);
    if (!fitsSignedCount(cinfo.image_width, byRows ? 1 : cinfo.image_height, cmyk ? 3 : cinfo.num_components)) {
        recordTooLarge(job.failure, cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Nor is a picture its file is too short for: a few bytes that declare
    // thousands of pixels each way would otherwise have the library set
    // aside the memory, and a short file is finished with grey.
    if (!fileCanHold(cinfo, source.size())) {
        recordReadFailuref(job.failure, ReadFailureKind::Damaged, "The file is too short for the %u x %u pixels it declares.",
                           cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);

    const int width = static_cast<int>(cinfo.output_width);
    const int height = static_cast<int>(cinfo.output_height);
    const int components = cmyk ? 3 : cinfo.output_components;
    if ((cmyk && cinfo.output_components != 4) ||
        !fitsSignedCount(cinfo.output_width, byRows ? 1 : cinfo.output_height, components)) {
        recordTooLarge(job.failure, cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (byRows) {
        const bool complete = decodeRows(job, cinfo, source.name, width, height, components, cmyk, inverted);
        jpeg_destroy_decompress(&cinfo);
        return complete;
    }
    // A camera held on its side writes the picture as its sensor saw it and
    // says in Exif how to turn it upright; rows land where it says.
    const PixelPlacement placement(orientation, width, height);
    job.image = job.sink->startPicture(placement.uprightWidth(), placement.uprightHeight(), components);
    if (!job.image) {
        recordOutOfMemory(job.failure, cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job.image->xmp = xmpOf(cinfo);
    debugOutput('f', "Loading File %s (%4d x %4d): ", source.name, job.image->width, job.image->height);

    const JpegRowOutput output(*job.image, placement, width, cinfo.output_components, cmyk, inverted);
    // File rows from the top that the bands have handed on already: the
    // one pass decodes them again only to reach the rows below.
    int delivered = 0;
    if (job.layout && job.layout->usable && job.bands->empty())
        debugOutput('f', "restart markers not used (too few rows for bands) ");
    if (job.bands && !job.bands->empty()) {
        switch (decodeInBands(job, cinfo, output, &delivered)) {
            case JpegBandOutcome::Decoded:
                if (!placement.rowsStayRows()) job.sink->rowsReady(0, job.image->height);
                debugOutput('f', "\n\n");
                jpeg_destroy_decompress(&cinfo);
                return true;
            case JpegBandOutcome::Stopped:
                recordReadFailure(job.failure, ReadFailureKind::Stopped, kStopped);
                jpeg_destroy_decompress(&cinfo);
                return false;
            case JpegBandOutcome::GivenUp: break;
        }
    }

    // Rows go straight into the picture when they land on a picture row
    // as they are; otherwise each is decoded into a row of its own and put
    // in place pixel by pixel (CMYK is turned into RGB on the way).
    JSAMPROW decodedRow = nullptr;
    JSAMPROW rgbRow = nullptr;
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    if (!output.direct() || delivered > 0)
        decodedRow = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(output.decodedRowBytes()), 1)[0];
    if (cmyk) rgbRow = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * 3, 1)[0];
    bool complete = true;
    // Every jpeg_read_scanlines asks pollStop first.
    while (cinfo.output_scanline < cinfo.output_height) {
        const int fileRow = static_cast<int>(cinfo.output_scanline);
        const bool fresh = fileRow >= delivered;
        JSAMPROW target = output.direct() && fresh ? output.rowAddress(fileRow) : decodedRow;
        // The source never suspends, so every call delivers its row; the
        // check keeps the row inside the image all the same.
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            recordReadFailure(job.failure, ReadFailureKind::Damaged, kFileEndsEarly);
            complete = false;
            break;
        }
        if (!fresh) continue;
        if (!output.direct()) output.place(fileRow, decodedRow, rgbRow);
        if (placement.rowsStayRows()) job.sink->rowsReady(placement.imageRowOf(fileRow), 1);
        if ((height - 2 - fileRow) % 100 == 0) debugOutput('f', ".");
    }
    // Turned pictures fill every row at once: they are whole only at the end.
    if (complete && !placement.rowsStayRows()) job.sink->rowsReady(0, job.image->height);
    debugOutput('f', "\n\n");
    if (complete) jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return complete;
}

}  // namespace

bool JpegReader::readInto(DataSource& source, PictureSink& sink, ReadFailure* failure) {
    if (!source.open()) {
        recordReadFailure(failure, ReadFailureKind::CannotOpen, kCannotOpen);
        return false;
    }
    Decoding job{};
    job.sink = &sink;
    job.failure = failure;
    // A file whose restart markers part it into bands of rows is decoded on
    // every core; any other in one pass.
    JpegRestartLayout layout;
    std::vector<JpegBand> bands;
    job.threads = threads_ > 0 ? threads_ : static_cast<int>(std::thread::hardware_concurrency());
    if (job.threads > 1) job.bytes = source.wholeBytes(&job.byteCount);
    if (job.bytes) {
        layout = findJpegRestartLayout(job.bytes, job.byteCount);
        bands = planJpegBands(layout, job.threads);
        if (layout.hasRestarts && !layout.usable)
            debugOutput('f', "%s: restart markers not used (%s)\n", source.name, layout.whyNot.c_str());
        job.layout = &layout;
        job.bands = &bands;
    }
    const bool decoded = decode(job, source);
    source.close();
    return decoded;
}
