#include "image/jpeg_band_decode.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <jpeglib.h>

#include "diag/message_output.h"
#include "image/jpeg_band_decoder.h"

namespace {

// What the threads share beside the control, under `lock` where it says so.
struct Shared : JpegBandControl {
    explicit Shared(const JpegBandJob& j) : JpegBandControl(j), job(j) {}

    const JpegBandJob& job;
    std::atomic<size_t> next{0};  // the next band a thread takes
    int running = 0;              // under lock: threads not yet ended
};

// Where a band's rows go in the picture: straight in where the output
// allows, otherwise through a row of the band's own put in place.
class PictureRows final : public JpegBandRows {
public:
    explicit PictureRows(const JpegRowOutput& output) : output_(output) {}
    void start(jpeg_decompress_struct& cinfo) override {
        const auto common = reinterpret_cast<j_common_ptr>(&cinfo);
        scratch_ = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, static_cast<JDIMENSION>(output_.decodedRowBytes()), 1)[0];
        rgb_ = (*cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo.output_width * 3, 1)[0];
    }
    unsigned char* target(int y, bool kept) override {
        return kept && output_.direct() ? output_.rowAddress(y) : scratch_;
    }
    void decoded(int y) override {
        if (!output_.direct()) output_.place(y, scratch_, rgb_);
    }

private:
    const JpegRowOutput& output_;
    JSAMPROW scratch_ = nullptr;
    JSAMPROW rgb_ = nullptr;
};

// A thread's body: takes the next band and decodes it, and again, until
// every band is taken or the bands are given up.
void runBands(Shared& shared) {
    std::unique_ptr<JpegBandDecoder> decoder(new (std::nothrow) JpegBandDecoder());
    if (decoder) decoder->control = &shared;
    PictureRows rows(*shared.job.output);
    const std::vector<JpegBand>& bands = *shared.job.bands;
    while (decoder) {
        if (shared.abandon.load()) break;
        const size_t index = shared.next.fetch_add(1);
        if (index >= bands.size()) break;
        const bool done = decodeJpegBand(*decoder, bands[index], index, rows);
        std::lock_guard<std::mutex> guard(shared.lock);
        shared.bandEndedLocked(index, done, *decoder);
        if (!done) break;
    }
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!decoder) shared.abandonLocked("no memory for a band's decoder");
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
                return shared.state[reported] != JpegBandControl::BandState::Pending ||
                       bands[reported].firstRow + shared.rowsWritten[reported] > reportedRows;
            });
            size_t end = reported;
            while (end < bands.size() && shared.state[end] == JpegBandControl::BandState::Done) ++end;
            shared.handedOn = end;
            int reach = end > 0 ? bands[end - 1].endRow : 0;
            const bool more = end < bands.size() && shared.state[end] == JpegBandControl::BandState::Pending;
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
        result.reason = shared.givenUpReason();
    }
    return result;
}
