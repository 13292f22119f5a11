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
#include "image/jpeg_band_source.h"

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

// One thread's decompressor and what its callbacks need; it lives in the
// thread's body, outside the frame libjpeg jumps back to.
struct BandDecoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress;
    JpegBandSource source;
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

    feedJpegBand(&cinfo, d.source, job.bytes, *job.layout, band);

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
