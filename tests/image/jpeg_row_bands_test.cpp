// Decoding JPEG files in bands of rows on several threads for a sink that
// takes the picture row by row and never holds it whole: the rows must reach
// it from the top down, on the reader's thread, each the row a single pass
// of libjpeg makes, byte for byte, whatever the thread count, the sampling,
// the restart interval or the damage; the bands held at once stay few.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <jpeglib.h>

#include "image/data_source.h"
#include "image/jpeg_reader.h"
#include "image/jpeg_restart_bands.h"
#include "image/jpeg_row_bands.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/jpeg_band_fixtures.h"
#include "tests/image/sink_call_clock.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temporary_directory.h"

namespace {

// No multiple of any MCU either way: 15 MCUs a row at 16 pixels (4:2:0,
// 4:2:2), 30 at 8 (4:4:4, grey); 76 and 151 MCU rows.
constexpr int kWidth = 237;
constexpr int kHeight = 1203;

// Takes the picture row by row into rows it keeps, top row first, each
// written through the one row it lends; records every call on the clock.
class RowSink final : public PictureSink {
public:
    Image* startPicture(int, int, int) override {
        const SinkCallClock::Call call(clock);
        askedWhole = true;
        return nullptr;
    }
    bool takesRows(int, int, int) const override { return true; }
    bool startRows(int width, int pictureHeight, int components) override {
        const SinkCallClock::Call call(clock);
        noteThread();
        rowBytes = static_cast<size_t>(width) * static_cast<size_t>(components);
        height = pictureHeight;
        row.assign(rowBytes, 0);
        return true;
    }
    unsigned char* nextRow() override {
        const SinkCallClock::Call call(clock);
        noteThread();
        if (written == failAt) return nullptr;
        // A byte no decoder writes everywhere: a row left unwritten shows.
        std::fill(row.begin(), row.end(), static_cast<unsigned char>(0xA5));
        return row.data();
    }
    bool rowWritten() override {
        const SinkCallClock::Call call(clock);
        noteThread();
        rows.insert(rows.end(), row.begin(), row.end());
        ++written;
        return true;
    }
    bool stopRequested() override {
        const SinkCallClock::Call call(clock);
        return polls.fetch_add(1) + 1 > stopAfter;
    }

    SinkCallClock clock;
    Bytes rows;  // every row written, top row first
    size_t rowBytes = 0;
    int height = 0;
    int written = 0;
    bool askedWhole = false;
    int callsFromOtherThreads = 0;  // startRows, nextRow, rowWritten anywhere but on the reader's
    std::atomic<long> polls{0};
    long stopAfter = 1L << 40;
    int failAt = -1;  // the row nextRow has no memory for

private:
    void noteThread() {
        if (std::this_thread::get_id() != owner_) ++callsFromOtherThreads;
    }
    Bytes row;
    const std::thread::id owner_ = std::this_thread::get_id();
};

struct RowRead {
    bool ok = false;
    ReadFailure failure;
    std::string trace;  // everything written to debugOutput 'f'
};

// Reads `file` through the reader with `threads` threads into `sink`.
RowRead readRows(const Bytes& file, int threads, RowSink& sink) {
    RowRead r;
    MemoryDataSource source("rows.jpg", file.data(), file.size());
    CapturedMessages messages("f");
    r.ok = JpegReader(threads).readInto(source, sink, &r.failure);
    r.trace = messages.joinedText();
    return r;
}

// The rows a single pass makes.
Bytes onePassRows(const Bytes& file) {
    RowSink sink;
    const RowRead r = readRows(file, 1, sink);
    EXPECT_TRUE(r.ok) << r.failure.reason;
    EXPECT_EQ(std::string::npos, r.trace.find(" bands on ")) << r.trace;
    return sink.rows;
}

bool usedRowBands(const RowRead& r) {
    return r.trace.find("row by row: in ") != std::string::npos && r.trace.find(" bands on ") != std::string::npos &&
           r.trace.find("given up") == std::string::npos;
}

// Decodes `file` in row bands on `threads` threads straight, as the reader
// would once it has started `sink`; `components` is libjpeg's output (1 or 3).
JpegRowBandResult decodeInRowBands(const Bytes& file, int threads, int components, RowSink& sink) {
    const JpegRestartLayout layout = findJpegRestartLayout(file.data(), file.size());
    EXPECT_TRUE(layout.usable) << layout.whyNot;
    const size_t rowBytes = static_cast<size_t>(layout.width) * static_cast<size_t>(components);
    const std::vector<JpegBand> bands = planJpegRowBands(layout, rowBytes, threads);
    EXPECT_GE(bands.size(), 2u);
    EXPECT_TRUE(sink.startRows(layout.width, layout.height, components));
    JpegRowBandJob job;
    job.bytes = file.data();
    job.size = file.size();
    job.layout = &layout;
    job.bands = &bands;
    job.threads = threads;
    job.outColorSpace = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    job.outputComponents = components;
    job.sink = &sink;
    return decodeJpegRowBands(job);
}

// Bands for pictures taken row by row, planned from a layout made by hand:
// rows of about 16 MiB, no fewer than 8 MCU rows nor more than 48 (two a
// thread where the picture is short), whole intervals, never past 64 MiB.
TEST(JpegRowBandPlan, BandsOfBoundedHeightCoverEveryRowOnce) {
    const struct {
        const char* what;
        int width, mcuRows, step, threads;
        size_t rowBytes;
        int mostMcuRows;  // 0: no bands
        const char* whyNot;
    } cases[] = {
        {"a gigapixel's rows: 5 MCU rows of 3 MB, but no fewer than 8", 65000, 1000, 1, 2, 65000 * 3, 8, nullptr},
        {"16000 pixels: 21 MCU rows of 768 kB, 10 bands of 20", 16000, 200, 1, 2, 16000 * 3, 20, nullptr},
        {"narrow: the most, 48 MCU rows", 64, 1000, 1, 2, 64 * 3, 48, nullptr},
        {"short: two a thread", 237, 76, 1, 2, 237 * 3, 19, nullptr},
        {"short on 7 threads: no fewer than 8", 237, 76, 1, 7, 237 * 3, 8, nullptr},
        {"intervals of 3 rows: 21 rows, bands start at intervals", 237, 76, 3, 2, 237 * 3, 21, nullptr},
        {"intervals of 30 rows of 3 MB: past the bound", 65000, 1000, 30, 2, 65000 * 3, 0,
         "restart intervals too many rows high for bands of bounded memory"},
        {"one MCU row", 237, 1, 1, 2, 237 * 3, 0, "too few rows for bands"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        JpegRestartLayout layout;
        layout.usable = true;
        layout.width = c.width;
        layout.mcuHeight = 16;
        layout.mcuRows = c.mcuRows;
        layout.height = c.mcuRows * 16 - 5;
        layout.verticalContext = true;
        layout.boundaryStep = c.step;
        layout.scanEnd = 1u << 30;
        for (int row = 0; row < c.mcuRows; row += c.step)
            layout.boundaries.push_back(10 + 100 * static_cast<size_t>(row));
        std::string whyNot;
        const std::vector<JpegBand> bands = planJpegRowBands(layout, c.rowBytes, c.threads, &whyNot);
        if (c.mostMcuRows == 0) {
            EXPECT_TRUE(bands.empty());
            EXPECT_EQ(c.whyNot, whyNot);
            continue;
        }
        ASSERT_GE(bands.size(), 2u);
        int next = 0;
        int tallest = 0;
        for (const JpegBand& band : bands) {
            EXPECT_EQ(next, band.firstRow);
            EXPECT_LT(band.firstRow, band.endRow);
            // Its decoding starts an MCU row above, at an interval.
            if (band.firstRow > 0) {
                EXPECT_EQ(band.firstRow - 16, band.decodeFirstRow);
                EXPECT_EQ(0, band.decodeFirstRow / 16 % c.step);
            }
            tallest = std::max(tallest, band.endRow - band.firstRow);
            next = band.endRow;
        }
        EXPECT_EQ(layout.height, next);
        EXPECT_EQ(c.mostMcuRows, (tallest + 15) / 16);
        EXPECT_LE(static_cast<size_t>(tallest) * c.rowBytes, kJpegRowBandMostBytes);
    }
}

TEST(JpegRowBands, CjpegFilesReachTheRowSinkAsInOnePassOnAnyThreadCount) {
    TemporaryDirectory folder("orbisk-rowbands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    // This picture is tall enough for bands of intervals many rows high.
    std::vector<CjpegBandCase> cases = kCjpegBandCases;
    cases.push_back({"4:2:0, a marker every 20 MCU rows", "-restart 20", true});
    for (const CjpegBandCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("case.jpg");
        ASSERT_TRUE(runCjpeg(std::string("-quality 85 ") + c.options, source, path));
        const Bytes file = readFileBytes(path);
        const Bytes once = onePassRows(file);
        const bool grey = std::string(c.options).find("-grayscale") != std::string::npos;
        ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * (grey ? 1 : 3), once.size());
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            RowSink sink;
            const RowRead r = readRows(file, threads, sink);
            ASSERT_TRUE(r.ok) << r.failure.reason;
            EXPECT_EQ(c.bands, usedRowBands(r)) << r.trace;
            EXPECT_FALSE(sink.askedWhole);
            EXPECT_EQ(0, sink.callsFromOtherThreads);
            EXPECT_EQ(kHeight, sink.written);
            EXPECT_EQ(once, sink.rows);
        }
        if (!c.bands) continue;
        // One thread decoding the bands while the caller hands rows on.
        RowSink sink;
        const JpegRowBandResult result = decodeInRowBands(file, 1, grey ? 1 : 3, sink);
        EXPECT_EQ(JpegRowBandOutcome::Decoded, result.outcome) << result.reason;
        EXPECT_EQ(1, result.threads);
        EXPECT_EQ(kHeight, result.rowsDelivered);
        EXPECT_EQ(0, sink.callsFromOtherThreads);
        EXPECT_EQ(once, sink.rows);
    }
}

TEST(JpegRowBands, FilesLibjpegWritesIncludingCmyk) {
    for (const NamedJpegOptions& c : restartRowJpegs(161, 700)) {
        SCOPED_TRACE(c.what);
        const JpegOptions& o = c.options;
        const Bytes file = makeJpeg(o, testPixels(o.width, o.height, o.inputComponents));
        const Bytes once = onePassRows(file);
        ASSERT_EQ(static_cast<size_t>(o.width) * o.height * 3, once.size());
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            RowSink sink;
            const RowRead r = readRows(file, threads, sink);
            ASSERT_TRUE(r.ok) << r.failure.reason;
            EXPECT_TRUE(usedRowBands(r)) << r.trace;
            EXPECT_EQ(once, sink.rows);
        }
    }
}

TEST(JpegRowBands, BrokenRestartMarkersFallBackOrFailAsInOnePass) {
    const Bytes good = cjpegGrainFile(kWidth, kHeight, "-restart 1");
    ASSERT_FALSE(good.empty());
    const std::vector<size_t> markers = restartMarkers(good);
    ASSERT_EQ(75u, markers.size());
    const size_t middle = markers[40];

    const Bytes removed = withMarkerRemoved(good, middle);
    const Bytes renumbered = withMarkerNumbered(good, middle, (good[middle + 1] - 0xD0 + 3) % 8);
    const Bytes extra = withMarkerInserted(good, middle);
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(middle + 40));
    // Damaged data inside an interval in the middle, markers untouched.
    const Bytes damaged = withDataDamaged(good, middle + 10, middle + 60);
    // Cut inside a band far below the first: rows above it have been handed on.
    Bytes cutShort = good;
    cutShort.resize(markers[70] + 20);
    cutShort.push_back(0xFF);
    cutShort.push_back(0xD9);
    const struct {
        const char* what;
        Bytes file;
        bool bandsTried;  // the layout takes it, so a band finds the damage
    } cases[] = {
        {"a marker removed", removed, false},
        {"a marker renumbered", renumbered, false},
        {"a marker too many", extra, false},
        {"the data cut short", truncated, false},
        {"a marker moved", withMarkerMoved(good, middle), true},
        {"the last marker moved", withMarkerMoved(good, markers.back()), true},
        {"damaged data", damaged, true},
        {"cut short below the first bands", cutShort, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowSink onceSink;
        const RowRead once = readRows(c.file, 1, onceSink);
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            RowSink sink;
            const RowRead r = readRows(c.file, threads, sink);
            EXPECT_EQ(once.ok, r.ok);
            EXPECT_EQ(once.failure.kind, r.failure.kind);
            EXPECT_EQ(once.failure.reason, r.failure.reason);
            EXPECT_EQ(onceSink.written, sink.written);
            EXPECT_EQ(onceSink.rows, sink.rows);
            EXPECT_EQ(0, sink.callsFromOtherThreads);
            if (c.bandsTried) {
                EXPECT_NE(std::string::npos, r.trace.find("given up")) << r.trace;
            } else {
                EXPECT_NE(std::string::npos, r.trace.find("restart markers not used")) << r.trace;
            }
        }
    }
}

// A stop or a sink out of memory ends the read, and every thread the read
// started is joined before it returns: no call to the sink is running at
// the return nor comes after it.
TEST(JpegRowBands, AStopOrAFailingSinkEndsEveryThreadBeforeTheReadReturns) {
    JpegOptions o;
    o.width = 300;
    o.height = 3000;
    o.restartRows = 1;
    const Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
    const Bytes once = onePassRows(file);
    const struct {
        const char* what;
        long stopAfter;
        int failAt;
        ReadFailureKind kind;
    } cases[] = {
        {"a stop at the start", 3, -1, ReadFailureKind::Stopped},
        {"a stop in the middle", 1500, -1, ReadFailureKind::Stopped},
        {"no memory for a row", 1L << 40, 1000, ReadFailureKind::OutOfMemory},
    };
    std::vector<std::pair<std::unique_ptr<RowSink>, long>> reads;  // each sink and its read's return
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int threads : {1, 2, 3, 7}) {
            SCOPED_TRACE(threads);
            auto sink = std::make_unique<RowSink>();
            sink->stopAfter = c.stopAfter;
            sink->failAt = c.failAt;
            bool ok = false;
            ReadFailureKind kind = ReadFailureKind::Nothing;
            if (threads == 1) {
                const JpegRowBandResult result = decodeInRowBands(file, 1, 3, *sink);
                ok = result.outcome == JpegRowBandOutcome::Decoded;
                kind = result.outcome == JpegRowBandOutcome::Stopped      ? ReadFailureKind::Stopped
                       : result.outcome == JpegRowBandOutcome::SinkFailed ? ReadFailureKind::OutOfMemory
                                                                          : ReadFailureKind::DecoderFatal;
                EXPECT_EQ(sink->written, result.rowsDelivered);
            } else {
                const RowRead r = readRows(file, threads, *sink);
                ok = r.ok;
                kind = r.failure.kind;
                EXPECT_NE(std::string::npos, r.trace.find(" bands on ")) << r.trace;
            }
            const long returned = sink->clock.readReturned();
            EXPECT_FALSE(ok);
            EXPECT_EQ(c.kind, kind);
            EXPECT_EQ(0, sink->clock.running());
            EXPECT_LT(sink->clock.lastCallTick(), returned);
            // What reached the sink is the rows from the top, never all.
            EXPECT_LT(sink->written, o.height);
            if (c.failAt >= 0) {
                EXPECT_EQ(c.failAt, sink->written);
            }
            ASSERT_LE(sink->rows.size(), once.size());
            EXPECT_TRUE(std::equal(sink->rows.begin(), sink->rows.end(), once.begin()));
            reads.emplace_back(std::move(sink), returned);
        }
    }
    // A thread left running would have asked again during the later reads.
    for (const auto& read : reads) EXPECT_LT(read.first->clock.lastCallTick(), read.second);
}

// The rows of bands waiting for their turn are all a read holds of the
// picture: as many bytes for a picture four times as tall, and far fewer
// than the picture's.
TEST(JpegRowBands, TheBandsHeldAtOnceAreBoundedWhateverThePicturesHeight) {
    constexpr int kNarrow = 64;
    const size_t rowBytes = kNarrow * 3;
    for (int threads : {1, 2, 3}) {
        SCOPED_TRACE(threads);
        size_t peaks[2] = {};
        // Whole bands of 48 MCU rows, 10 and 40 of them.
        const int heights[2] = {768 * 10, 768 * 40};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(heights[i]);
            JpegOptions o;
            o.width = kNarrow;
            o.height = heights[i];
            o.restartRows = 1;
            const Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
            RowSink sink;
            const JpegRowBandResult result = decodeInRowBands(file, threads, 3, sink);
            ASSERT_EQ(JpegRowBandOutcome::Decoded, result.outcome) << result.reason;
            EXPECT_EQ(o.height, sink.written);
            peaks[i] = result.peakBandBytes;
        }
        EXPECT_GT(peaks[0], 0u);
        EXPECT_EQ(peaks[0], peaks[1]);
        // Two bands a thread at most, each at most the tallest band's 48
        // MCU rows of 16 pixel rows.
        EXPECT_LE(peaks[1], 2 * static_cast<size_t>(threads) * 48 * 16 * rowBytes);
        EXPECT_LT(peaks[1] * 4, rowBytes * 768 * 40);
    }
}

}  // namespace
