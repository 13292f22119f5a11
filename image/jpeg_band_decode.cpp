#include "image/jpeg_band_decode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <jpeglib.h>

#include "diag/message_output.h"

namespace {

// What the threads share, under `lock` where it says so.
struct Shared {
    explicit Shared(const JpegBandJob& j)
        : job(j), state(j.bands->size(), BandState::Pending), rowsWritten(j.bands->size(), 0) {}

    enum class BandState { Pending, Done, Failed };

    const JpegBandJob& job;
    std::atomic<size_t> next{0};        // the next band a thread takes
    std::atomic<bool> abandon{false};   // every thread ends at its next row
    std::atomic<bool> stopped{false};   // because the sink asked to stop

    std::mutex lock;
    std::condition_variable changed;
    std::vector<BandState> state;       // under lock
    // Under lock: the rows each band has written so far, from its first,
    // told every MCU row, so that the band the rows have reached can hand
    // its rows on as they come instead of all at its end.
    std::vector<int> rowsWritten;
    size_t head = 0;                    // under lock: the first band not yet handed on whole
    int running = 0;                    // under lock: threads not yet ended
    std::string reason;                 // under lock: the first failure's
};

// Feeds one band's decompressor: the file's bytes before the frame's height,
// the band's height, the rest of the header, the band's entropy-coded data
// with its restart markers numbered afresh, then end-of-image markers as
// often as asked. libjpeg's record comes first, so the library's pointer to
// it is a pointer to the whole.
struct BandSource {
    jpeg_source_mgr pub;
    const unsigned char* bytes;
    size_t heightOffset;
    size_t scanStart;
    size_t cursor;                  // in the entropy-coded data
    size_t dataEnd;
    int piece;                      // 0 to 4, in the order above
    bool markerDue;                 // the next byte is a restart marker's number
    int markers;                    // restart markers given so far
    unsigned char height[2];
    unsigned char markerCode[1];
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void give(BandSource* s, const unsigned char* from, size_t count) {
    s->pub.next_input_byte = from;
    s->pub.bytes_in_buffer = count;
}

void initBandSource(j_decompress_ptr) {}
void termBandSource(j_decompress_ptr) {}

boolean fillBandBuffer(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<BandSource*>(cinfo->src);
    for (;;) {
        switch (s->piece) {
            case 0:
                s->piece = 1;
                give(s, s->bytes, s->heightOffset);
                return TRUE;
            case 1:
                s->piece = 2;
                give(s, s->height, 2);
                return TRUE;
            case 2:
                s->piece = 3;
                if (s->scanStart > s->heightOffset + 2) {
                    give(s, s->bytes + s->heightOffset + 2, s->scanStart - s->heightOffset - 2);
                    return TRUE;
                }
                continue;
            case 3: {
                if (s->markerDue) {
                    s->markerDue = false;
                    s->markerCode[0] = static_cast<unsigned char>(JPEG_RST0 + (s->markers++ & 7));
                    give(s, s->markerCode, 1);
                    return TRUE;
                }
                if (s->cursor >= s->dataEnd) {
                    s->piece = 4;
                    continue;
                }
                // Up to and with the 0xFF of the next restart marker, whose
                // number follows on its own.
                const size_t start = s->cursor;
                size_t p = start;
                size_t end = s->dataEnd;
                while (p < s->dataEnd) {
                    const void* ff = std::memchr(s->bytes + p, 0xFF, s->dataEnd - p);
                    if (!ff) break;
                    const size_t at = static_cast<size_t>(static_cast<const unsigned char*>(ff) - s->bytes);
                    if (at + 1 >= s->dataEnd) break;
                    const unsigned char code = s->bytes[at + 1];
                    if (code >= JPEG_RST0 && code <= JPEG_RST0 + 7) {
                        end = at + 1;
                        s->markerDue = true;
                        break;
                    }
                    p = at + 1;
                }
                s->cursor = s->markerDue ? end + 1 : end;
                give(s, s->bytes + start, end - start);
                return TRUE;
            }
            default:
                give(s, kEndOfImage, 2);
                return TRUE;
        }
    }
}

void skipBandData(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        fillBandBuffer(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// One thread's decompressor and what its callbacks need; it lives in the
// thread's body, outside the frame libjpeg jumps back to.
struct BandDecoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress;
    BandSource source;
    Shared* shared;
    bool interrupted;  // ended by a stop or by another band's failure
};

[[noreturn]] void bandFailed(j_common_ptr cinfo) {
    auto* d = static_cast<BandDecoder*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, d->message);
    std::longjmp(d->escape, 1);
}

// A warning says the data is damaged, and libjpeg's recovery from it may
// depend on what came before the band: the band is given up (the whole
// picture is then decoded in one pass, as it would have been). Traces are
// ignored.
void bandMessage(j_common_ptr cinfo, int level) {
    if (level < 0) bandFailed(cinfo);
}

void pollBand(j_common_ptr cinfo) {
    auto* d = static_cast<BandDecoder*>(cinfo->client_data);
    if (d->shared->job.sink->stopRequested()) d->shared->stopped.store(true);
    else if (!d->shared->abandon.load(std::memory_order_relaxed)) return;
    d->shared->abandon.store(true);
    d->interrupted = true;
    std::longjmp(d->escape, 1);
}

// Decodes `band` into the picture; false when it failed (the reason in
// d.message) or was interrupted. libjpeg's errors come back here by
// longjmp, so nothing in this frame may need a destructor.
// Tells the caller's thread that band `index` has written `rows` rows, when
// it is the band the rows handed on have reached.
void tellRowsWritten(Shared& shared, size_t index, int rows) {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.rowsWritten[index] = rows;
    if (index == shared.head) shared.changed.notify_all();
}

bool decodeBand(BandDecoder& d, const JpegBand& band, size_t index) {
    const JpegBandJob& job = d.shared->job;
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

    BandSource& s = d.source;
    s.pub.init_source = initBandSource;
    s.pub.fill_input_buffer = fillBandBuffer;
    s.pub.skip_input_data = skipBandData;
    s.pub.resync_to_restart = jpeg_resync_to_restart;
    s.pub.term_source = termBandSource;
    s.pub.bytes_in_buffer = 0;
    s.pub.next_input_byte = nullptr;
    s.bytes = job.bytes;
    s.heightOffset = job.layout->heightOffset;
    s.scanStart = job.layout->scanStart;
    s.cursor = band.dataStart;
    s.dataEnd = band.dataEnd;
    s.piece = 0;
    s.markerDue = false;
    s.markers = 0;
    s.height[0] = static_cast<unsigned char>(band.decodeHeight >> 8);
    s.height[1] = static_cast<unsigned char>(band.decodeHeight & 0xFF);
    cinfo.src = &s.pub;

    jpeg_read_header(&cinfo, TRUE);
    const int width = static_cast<int>(cinfo.image_width);
    if (width != job.layout->width || static_cast<int>(cinfo.image_height) != band.decodeHeight ||
        cinfo.out_color_space != static_cast<J_COLOR_SPACE>(job.outColorSpace)) {
        std::snprintf(d.message, sizeof d.message, "a band's header decodes differently");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != job.outputComponents || static_cast<int>(cinfo.output_width) != width ||
        static_cast<int>(cinfo.output_height) != band.decodeHeight) {
        std::snprintf(d.message, sizeof d.message, "a band decodes to other sizes");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const JpegRowOutput& output = *job.output;
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    JSAMPROW scratch = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(output.decodedRowBytes()), 1)[0];
    JSAMPROW rgb = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(width) * 3, 1)[0];
    // Rows above firstRow are the overlap: decoded only so that the band's
    // first rows see the chroma above them, then dropped. The overlap below
    // is never asked for: libjpeg decodes it to finish the band's last rows.
    const int rows = band.endRow - band.decodeFirstRow;
    while (static_cast<int>(cinfo.output_scanline) < rows) {
        const int y = band.decodeFirstRow + static_cast<int>(cinfo.output_scanline);
        const bool kept = y >= band.firstRow;
        JSAMPROW target = kept && output.direct() ? output.rowAddress(y) : scratch;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            std::snprintf(d.message, sizeof d.message, "a band's data ends early");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        if (kept && !output.direct()) output.place(y, scratch, rgb);
        const int written = y + 1 - band.firstRow;
        if (kept && written % job.layout->mcuHeight == 0) tellRowsWritten(*d.shared, index, written);
    }
    // The rest of the band's data is the overlap below: not finished, so
    // nothing after it is read.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void runBands(Shared& shared) {
    std::unique_ptr<BandDecoder> decoder(new (std::nothrow) BandDecoder());
    if (decoder) decoder->shared = &shared;
    const std::vector<JpegBand>& bands = *shared.job.bands;
    while (decoder) {
        if (shared.abandon.load()) break;
        const size_t index = shared.next.fetch_add(1);
        if (index >= bands.size()) break;
        const bool done = decodeBand(*decoder, bands[index], index);
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.state[index] = done ? Shared::BandState::Done : Shared::BandState::Failed;
        if (!done) {
            shared.abandon.store(true);
            if (!decoder->interrupted && shared.reason.empty()) shared.reason = decoder->message;
        }
        shared.changed.notify_all();
        if (!done) break;
    }
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!decoder) {
        shared.abandon.store(true);
        if (shared.reason.empty()) shared.reason = "no memory for a band's decoder";
    }
    --shared.running;
    shared.changed.notify_all();
}

// The threads of one decoding, joined whatever happens.
class BandThreads {
public:
    ~BandThreads() {
        for (std::thread& t : threads_) t.join();
    }
    // Starts one more; false when the system has no thread to give.
    bool start(Shared& shared) {
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            ++shared.running;
        }
        try {
            threads_.emplace_back([&shared] { runBands(shared); });
            return true;
        } catch (const std::exception&) {  // no thread, or no memory to keep it
            std::lock_guard<std::mutex> guard(shared.lock);
            --shared.running;
            return false;
        }
    }
    int count() const { return static_cast<int>(threads_.size()); }

private:
    std::vector<std::thread> threads_;
};

// Tells the sink of file rows [first, end), as picture rows.
void reportRows(const JpegBandJob& job, int first, int end) {
    const PixelPlacement& placement = job.output->placement();
    if (!placement.rowsStayRows() || end <= first) return;
    const int a = placement.imageRowOf(first);
    const int b = placement.imageRowOf(end - 1);
    job.sink->rowsReady(std::min(a, b), end - first);
}

}  // namespace

JpegBandResult decodeJpegBands(const JpegBandJob& job) {
    JpegBandResult result;
    const std::vector<JpegBand>& bands = *job.bands;
    Shared shared(job);
    const int wanted = std::max(1, std::min(job.threads, static_cast<int>(bands.size())));
    int reportedRows = 0;  // file rows from the top handed on
    size_t reported = 0;   // bands handed on whole
    {
        BandThreads threads;
        for (int i = 0; i < wanted; ++i)
            if (!threads.start(shared)) break;
        result.threads = threads.count();
        if (result.threads == 0) {
            result.reason = "no thread could be started";
            return result;
        }
        debugOutput('f', "%d bands on %d threads ", static_cast<int>(bands.size()), result.threads);
        // Rows are handed on from the top down: those of every band done,
        // then those the next band has written so far.
        std::unique_lock<std::mutex> guard(shared.lock);
        for (;;) {
            shared.changed.wait(guard, [&] {
                if (shared.running == 0 || reported == bands.size()) return true;
                return shared.state[reported] != Shared::BandState::Pending ||
                       bands[reported].firstRow + shared.rowsWritten[reported] > reportedRows;
            });
            size_t end = reported;
            while (end < bands.size() && shared.state[end] == Shared::BandState::Done) ++end;
            shared.head = end;
            int reach = end > 0 ? bands[end - 1].endRow : 0;
            const bool more = end < bands.size() && shared.state[end] == Shared::BandState::Pending;
            if (more) reach = std::max(reach, bands[end].firstRow + shared.rowsWritten[end]);
            const size_t finished = end - reported;
            reported = end;
            if (reach > reportedRows || finished > 0) {
                guard.unlock();
                if (reach > reportedRows) reportRows(job, reportedRows, reach);
                for (size_t b = 0; b < finished; ++b) debugOutput('f', ".");
                reportedRows = std::max(reportedRows, reach);
                guard.lock();
                continue;
            }
            if (reported == bands.size() || shared.running == 0 || !more) break;
        }
        // A failed band ends the others at their next row; they are joined here.
        guard.unlock();
    }
    result.rowsDelivered = job.output->placement().rowsStayRows() ? reportedRows : 0;
    if (reported == bands.size()) {
        result.outcome = JpegBandOutcome::Decoded;
    } else if (shared.stopped.load()) {
        result.outcome = JpegBandOutcome::Stopped;
    } else {
        result.outcome = JpegBandOutcome::GivenUp;
        result.reason = shared.reason.empty() ? "a band was not decoded" : shared.reason;
    }
    return result;
}
