#include "image/jpeg_row_bands.h"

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
#include "image/jpeg_row_output.h"

namespace {

// Rows of decoded pixels set aside for the bands in flight: band i is
// decoded into slot i % slots, which it may take once band i - slots has
// been handed on whole. The slots together hold at most this, or two bands
// where bands are larger.
constexpr size_t kMostBytesInFlight = 128u << 20;

// What the threads share, under `lock` where it says so.
struct Shared {
    explicit Shared(const JpegRowBandJob& j)
        : job(j), state(j.bands->size(), BandState::Pending), rowsWritten(j.bands->size(), 0) {}

    enum class BandState { Pending, Done, Failed };

    const JpegRowBandJob& job;
    size_t rowBytes = 0;               // a row as the sink takes it
    size_t slotBytes = 0;              // the tallest band's rows
    size_t slots = 0;
    std::atomic<bool> abandon{false};  // every thread ends at its next row
    std::atomic<bool> stopped{false};  // because the sink asked to stop

    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;                   // under lock: the next band a thread takes
    size_t handedOn = 0;               // under lock: bands handed on whole
    std::vector<BandState> state;      // under lock
    // Under lock: the rows each band has written so far, told every MCU row,
    // so that the band being handed on passes its rows on as they come.
    std::vector<int> rowsWritten;
    std::vector<std::unique_ptr<unsigned char[]>> slotRows;  // under lock: made when first needed
    size_t bytesHeld = 0;              // under lock
    std::string reason;                // under lock: the first failure's
};

// One thread's decompressor and what its callbacks need; it lives outside
// the frame libjpeg jumps back to.
struct BandDecoder {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr error;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    jpeg_progress_mgr progress;
    JpegBandSource source;
    Shared* shared;
    bool interrupted;  // ended by a stop or by another thread's failure
};

[[noreturn]] void bandFailed(j_common_ptr cinfo) {
    auto* d = static_cast<BandDecoder*>(cinfo->client_data);
    (*cinfo->err->format_message)(cinfo, d->message);
    std::longjmp(d->escape, 1);
}

// A warning says the data is damaged, and libjpeg's recovery from it may
// depend on what came before the band: the band is given up (the rest is
// then decoded in one pass, as it would have been). Traces are ignored.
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

// Tells the caller's thread that band `index` has written `rows` rows, when
// it is the band being handed on.
void tellRowsWritten(Shared& shared, size_t index, int rows) {
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.rowsWritten[index] = rows;
    if (index == shared.handedOn) shared.changed.notify_all();
}

// Decodes `band` into `rows` (its rows from the top, rowBytes apart); false
// when it failed (the reason in d.message) or was interrupted. libjpeg's
// errors come back here by longjmp, so nothing in this frame may need a
// destructor.
bool decodeBand(BandDecoder& d, const JpegBand& band, size_t index, unsigned char* rows) {
    Shared& shared = *d.shared;
    const JpegRowBandJob& job = shared.job;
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
    const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
    // Rows above firstRow are the overlap, and CMYK is turned into RGB on
    // its way into the band's rows: both go through a row of their own.
    const JDIMENSION decodedBytes = static_cast<JDIMENSION>(width) * static_cast<JDIMENSION>(cinfo.output_components);
    JSAMPROW scratch = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, decodedBytes, 1)[0];
    // The overlap below is never asked for: libjpeg decodes it to finish
    // the band's last rows.
    const int count = band.endRow - band.decodeFirstRow;
    while (static_cast<int>(cinfo.output_scanline) < count) {
        const int y = band.decodeFirstRow + static_cast<int>(cinfo.output_scanline);
        const bool kept = y >= band.firstRow;
        unsigned char* row = kept ? rows + static_cast<size_t>(y - band.firstRow) * shared.rowBytes : nullptr;
        JSAMPROW target = kept && !job.cmyk ? row : scratch;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            std::snprintf(d.message, sizeof d.message, "a band's data ends early");
            jpeg_destroy_decompress(&cinfo);
            return false;
        }
        if (kept && job.cmyk) jpegCmykToRgb(scratch, row, width, job.invertedInks);
        const int written = y + 1 - band.firstRow;
        if (kept && written % job.layout->mcuHeight == 0) tellRowsWritten(shared, index, written);
    }
    // The rest of the band's data is the overlap below: not finished, so
    // nothing after it is read.
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Gives up the bands for `why` (the first reason given is kept); under lock.
void abandonLocked(Shared& shared, const char* why) {
    shared.abandon.store(true);
    if (why && shared.reason.empty()) shared.reason = why;
    shared.changed.notify_all();
}

// A thread's body: takes the next band whose slot is free, decodes it, and
// again, until every band is taken or the bands are given up.
void runBands(Shared& shared) {
    std::unique_ptr<BandDecoder> decoder(new (std::nothrow) BandDecoder());
    if (!decoder) {
        std::lock_guard<std::mutex> guard(shared.lock);
        abandonLocked(shared, "no memory for a band's decoder");
        return;
    }
    decoder->shared = &shared;
    const std::vector<JpegBand>& bands = *shared.job.bands;
    for (;;) {
        size_t index = 0;
        unsigned char* rows = nullptr;
        {
            std::unique_lock<std::mutex> guard(shared.lock);
            shared.changed.wait(guard, [&] {
                return shared.abandon.load() || shared.next >= bands.size() ||
                       shared.next < shared.handedOn + shared.slots;
            });
            if (shared.abandon.load() || shared.next >= bands.size()) return;
            index = shared.next++;
            std::unique_ptr<unsigned char[]>& slot = shared.slotRows[index % shared.slots];
            if (!slot) {
                slot.reset(new (std::nothrow) unsigned char[shared.slotBytes]);
                if (!slot) {
                    abandonLocked(shared, "no memory for a band's rows");
                    return;
                }
                shared.bytesHeld += shared.slotBytes;
            }
            rows = slot.get();
        }
        const bool done = decodeBand(*decoder, bands[index], index, rows);
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.state[index] = done ? Shared::BandState::Done : Shared::BandState::Failed;
        shared.changed.notify_all();
        if (!done) {
            abandonLocked(shared, decoder->interrupted ? nullptr : decoder->message);
            return;
        }
    }
}

// The threads of one decoding, joined whatever happens: a failure on the
// caller's side abandons the bands first, so that no thread waits for a
// slot that is never freed.
class BandThreads {
public:
    explicit BandThreads(Shared& shared) : shared_(shared) {}
    ~BandThreads() {
        {
            std::lock_guard<std::mutex> guard(shared_.lock);
            abandonLocked(shared_, nullptr);
        }
        for (std::thread& t : threads_) t.join();
    }
    // Starts one more; false when the system has no thread to give.
    bool start() {
        try {
            threads_.emplace_back([this] { runBands(shared_); });
            return true;
        } catch (const std::exception&) {  // no thread, or no memory to keep it
            return false;
        }
    }
    int count() const { return static_cast<int>(threads_.size()); }

private:
    Shared& shared_;
    std::vector<std::thread> threads_;
};

// Hands rows [from, to) of band `band`, in `rows`, to the sink; false when
// the sink asked to stop or failed (`sinkFailed`). Counts them in
// *delivered.
bool handOn(Shared& shared, const unsigned char* rows, int from, int to, int* delivered, bool* sinkFailed) {
    PictureSink& sink = *shared.job.sink;
    for (int r = from; r < to; ++r) {
        // The band threads ask too, but they may all be waiting for slots
        // that only this thread frees.
        if (sink.stopRequested()) {
            shared.stopped.store(true);
            return false;
        }
        unsigned char* target = sink.nextRow();
        if (!target) {
            *sinkFailed = true;
            return false;
        }
        std::memcpy(target, rows + static_cast<size_t>(r) * shared.rowBytes, shared.rowBytes);
        if (!sink.rowWritten()) {
            *sinkFailed = true;
            return false;
        }
        ++*delivered;
    }
    return true;
}

}  // namespace

JpegRowBandResult decodeJpegRowBands(const JpegRowBandJob& job) {
    JpegRowBandResult result;
    const std::vector<JpegBand>& bands = *job.bands;
    if (bands.empty()) {
        result.reason = "no bands";
        return result;
    }
    Shared shared(job);
    const int rowComponents = job.cmyk ? 3 : job.outputComponents;
    shared.rowBytes = static_cast<size_t>(job.layout->width) * static_cast<size_t>(rowComponents);
    int tallest = 0;
    for (const JpegBand& band : bands) tallest = std::max(tallest, band.endRow - band.firstRow);
    shared.slotBytes = shared.rowBytes * static_cast<size_t>(tallest);
    int wanted = std::max(1, std::min(job.threads, static_cast<int>(bands.size())));
    // Two bands a thread keep every thread busy while the one being handed
    // on waits for its turn, within a bound on the bytes held whatever the
    // machine's cores: fewer threads where the bound leaves fewer slots,
    // always one slot more than threads (a band being handed on while each
    // thread decodes one of its own).
    const size_t withinBound = kMostBytesInFlight / std::max<size_t>(1, shared.slotBytes);
    shared.slots = std::max<size_t>(2, std::min(2 * static_cast<size_t>(wanted), withinBound));
    wanted = std::min(wanted, static_cast<int>(shared.slots) - 1);
    shared.slotRows.resize(shared.slots);

    bool sinkFailed = false;
    {
        BandThreads threads(shared);
        for (int i = 0; i < wanted; ++i)
            if (!threads.start()) break;
        result.threads = threads.count();
        if (result.threads == 0) {
            result.reason = "no thread could be started";
            return result;
        }
        debugOutput('f', "in %d bands on %d threads ", static_cast<int>(bands.size()), result.threads);
        // Rows are handed on from the top down: those the band being handed
        // on has written so far, then the rest once it is done.
        for (size_t b = 0; b < bands.size(); ++b) {
            const JpegBand& band = bands[b];
            const int height = band.endRow - band.firstRow;
            int handed = 0;
            const unsigned char* rows = nullptr;
            bool ended = false;
            while (handed < height) {
                int reach = 0;
                {
                    std::unique_lock<std::mutex> guard(shared.lock);
                    shared.changed.wait(guard, [&] {
                        return shared.abandon.load() || shared.state[b] != Shared::BandState::Pending ||
                               shared.rowsWritten[b] > handed;
                    });
                    reach = shared.state[b] == Shared::BandState::Done ? height : shared.rowsWritten[b];
                    if (reach <= handed) {  // the band failed, or the bands were given up
                        ended = true;
                        break;
                    }
                    rows = shared.slotRows[b % shared.slots].get();
                }
                if (!handOn(shared, rows, handed, reach, &result.rowsDelivered, &sinkFailed)) {
                    ended = true;
                    break;
                }
                handed = reach;
            }
            if (ended) break;
            std::lock_guard<std::mutex> guard(shared.lock);
            shared.handedOn = b + 1;
            shared.changed.notify_all();
            debugOutput('f', ".");
        }
        // Whatever ended the hand-on ends the threads at their next row;
        // they are joined here.
    }
    result.peakBandBytes = shared.bytesHeld;
    if (sinkFailed) {
        result.outcome = JpegRowBandOutcome::SinkFailed;
    } else if (shared.handedOn == bands.size()) {
        result.outcome = JpegRowBandOutcome::Decoded;
    } else if (shared.stopped.load()) {
        result.outcome = JpegRowBandOutcome::Stopped;
    } else {
        result.outcome = JpegRowBandOutcome::GivenUp;
        result.reason = shared.reason.empty() ? "a band was not decoded" : shared.reason;
    }
    return result;
}
