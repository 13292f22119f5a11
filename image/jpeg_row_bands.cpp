#include "image/jpeg_row_bands.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <jpeglib.h>

#include "diag/message_output.h"
#include "image/jpeg_band_decoder.h"
#include "image/jpeg_row_output.h"

namespace {

// Rows of decoded pixels set aside for the bands in flight: band i is
// decoded into slot i % slots, which it may take once band i - slots has
// been handed on whole. The slots together hold at most this, or two bands
// where bands are larger.
constexpr size_t kMostBytesInFlight = 128u << 20;

// What the threads share beside the control, under `lock` where it says so.
struct Shared : JpegBandControl {
    explicit Shared(const JpegRowBandJob& j) : JpegBandControl(j), job(j) {}

    const JpegRowBandJob& job;
    size_t rowBytes = 0;               // a row as the sink takes it
    size_t slotBytes = 0;              // the tallest band's rows
    size_t slots = 0;
    size_t next = 0;                   // under lock: the next band a thread takes
    std::vector<std::unique_ptr<unsigned char[]>> slotRows;  // under lock: made when first needed
    size_t bytesHeld = 0;              // under lock
};

// Where a band's rows go: into its slot from the top, rowBytes apart, and
// CMYK through a row of the band's own, turned into RGB on its way in. The
// overlap goes through that row too.
class SlotRows final : public JpegBandRows {
public:
    SlotRows(const Shared& shared, const JpegBand& band, unsigned char* rows)
        : shared_(shared), firstRow_(band.firstRow), rows_(rows) {}
    void start(jpeg_decompress_struct& cinfo) override {
        const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
        const JDIMENSION decodedBytes = cinfo.output_width * static_cast<JDIMENSION>(cinfo.output_components);
        scratch_ = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, decodedBytes, 1)[0];
    }
    unsigned char* target(int y, bool kept) override { return kept && !shared_.job.cmyk ? rowOf(y) : scratch_; }
    void decoded(int y) override {
        if (shared_.job.cmyk) jpegCmykToRgb(scratch_, rowOf(y), shared_.job.layout->width, shared_.job.invertedInks);
    }

private:
    unsigned char* rowOf(int y) const { return rows_ + static_cast<size_t>(y - firstRow_) * shared_.rowBytes; }

    const Shared& shared_;
    const int firstRow_;
    unsigned char* const rows_;
    JSAMPROW scratch_ = nullptr;
};

// A thread's body: takes the next band whose slot is free, decodes it, and
// again, until every band is taken or the bands are given up.
void runBands(Shared& shared) {
    std::unique_ptr<JpegBandDecoder> decoder(new (std::nothrow) JpegBandDecoder());
    if (!decoder) {
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.abandonLocked("no memory for a band's decoder");
        return;
    }
    decoder->control = &shared;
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
                    shared.abandonLocked("no memory for a band's rows");
                    return;
                }
                shared.bytesHeld += shared.slotBytes;
            }
            rows = slot.get();
        }
        SlotRows slotRows(shared, bands[index], rows);
        const bool done = decodeJpegBand(*decoder, bands[index], index, slotRows);
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.bandEndedLocked(index, done, *decoder);
        if (!done) return;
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
            shared_.abandonLocked(nullptr);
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
                        return shared.abandon.load() || shared.state[b] != JpegBandControl::BandState::Pending ||
                               shared.rowsWritten[b] > handed;
                    });
                    reach = shared.state[b] == JpegBandControl::BandState::Done ? height : shared.rowsWritten[b];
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
        result.reason = shared.givenUpReason();
    }
    return result;
}
