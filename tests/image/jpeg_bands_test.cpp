// Decoding JPEG files in bands of rows on several threads, where their
// restart markers allow it: the picture must be the one a single pass of
// libjpeg makes, byte for byte, whatever the thread count, the sampling, the
// orientation or the damage; files the bands cannot take fall back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "image/image_loading.h"
#include "image/jpeg_reader.h"
#include "image/jpeg_restart_bands.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/jpeg_band_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/sink_call_clock.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temporary_directory.h"

namespace {

// Sizes that are no multiple of any MCU: 15 MCUs a row at 16 pixels (4:2:0,
// 4:2:2), 30 at 8 (4:4:4, grey).
constexpr int kWidth = 237;
constexpr int kHeight = 157;

// djpeg's decode of `path`, as packed rows from the top (PPM or PGM).
Bytes djpegRows(const std::string& path) {
    FILE* pipe = popen(("djpeg -pnm '" + path + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    Bytes all;
    unsigned char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) all.insert(all.end(), chunk, chunk + n);
    pclose(pipe);
    // "P6\nW H\n255\n": three fields after the magic, then one whitespace byte.
    size_t at = 2;
    for (int field = 0; field < 3; ++field) {
        while (at < all.size() && std::isspace(all[at])) ++at;
        while (at < all.size() && std::isdigit(all[at])) ++at;
    }
    if (at >= all.size()) return {};
    return Bytes(all.begin() + static_cast<long>(at) + 1, all.end());
}

struct Decoded {
    bool ok = false;
    Bytes rows;         // top row first
    std::string trace;  // everything written to debugOutput 'f'
    ReadFailure failure;
};

Decoded decode(DataSource& source, int threads) {
    Decoded d;
    CapturedMessages messages("f");
    std::unique_ptr<Image> image = JpegReader(threads).read(source, &d.failure);
    d.trace = messages.joinedText();
    if (image) {
        d.ok = true;
        d.rows = rowsTopDown(*image);
    }
    return d;
}

Decoded decodeFile(const std::string& path, int threads) {
    FileDataSource source(path.c_str());
    return decode(source, threads);
}

Decoded decodeBytes(const Bytes& file, int threads) {
    MemoryDataSource source("bands.jpg", file.data(), file.size());
    return decode(source, threads);
}

bool usedBands(const Decoded& d) {
    return d.trace.find(" bands on ") != std::string::npos && d.trace.find("given up") == std::string::npos;
}

TEST(JpegBands, CjpegFilesDecodeAsInOnePassAndAsDjpegOnAnyThreadCount) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    for (const CjpegBandCase& c : kCjpegBandCases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.file("case.jpg");
        ASSERT_TRUE(runCjpeg(std::string("-quality 85 ") + c.options, source, path));
        const Decoded once = decodeFile(path, 1);
        ASSERT_TRUE(once.ok);
        EXPECT_EQ(once.rows, djpegRows(path));
        const Bytes bytes = readFileBytes(path);
        const JpegRestartLayout layout = findJpegRestartLayout(bytes.data(), bytes.size());
        EXPECT_EQ(c.bands, layout.usable) << layout.whyNot;
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            const Decoded banded = decodeFile(path, threads);
            ASSERT_TRUE(banded.ok);
            EXPECT_EQ(c.bands, usedBands(banded)) << banded.trace;
            EXPECT_EQ(once.rows, banded.rows);
        }
    }
}

TEST(JpegBands, FallingBackIsSaidWithItsReason) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    const std::string path = folder.file("case.jpg");
    const struct {
        const char* options;
        const char* trace;  // in the 'f' trace; empty: nothing about restart markers
    } cases[] = {
        {"-restart 4B", "restart markers not used (a restart interval of 4 MCUs, not whole rows of 15)"},
        {"-progressive -restart 1", "restart markers not used (progressive)"},
        {"-arithmetic -restart 1", "restart markers not used (arithmetic-coded)"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_TRUE(runCjpeg(c.options, source, path));
        const Decoded banded = decodeFile(path, 2);
        const Decoded once = decodeFile(path, 1);
        EXPECT_EQ(once.ok, banded.ok);
        EXPECT_EQ(once.rows, banded.rows);
        if (*c.trace)
            EXPECT_NE(std::string::npos, banded.trace.find(c.trace)) << banded.trace;
        else
            EXPECT_EQ(std::string::npos, banded.trace.find("restart")) << banded.trace;
        EXPECT_FALSE(usedBands(banded));
    }
}

TEST(JpegBands, APictureOfOneMcuRowIsDecodedInOnePass) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, 100, 11);
    const std::string path = folder.file("row.jpg");
    ASSERT_TRUE(runCjpeg("-restart 1B", source, path));
    const Decoded banded = decodeFile(path, 3);
    ASSERT_TRUE(banded.ok);
    EXPECT_NE(std::string::npos, banded.trace.find("restart markers not used (too few rows for bands)"));
    EXPECT_EQ(djpegRows(path), banded.rows);
}

// The layout as the picture's sizes make it, counted by hand: 237 x 157 is
// 15 x 10 MCUs of 16 x 16 at 4:2:0, 30 x 20 MCUs of 8 x 8 at 4:4:4.
TEST(JpegRestartLayout, FindsTheIntervalsThatStartRows) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    const struct {
        const char* options;
        int mcuHeight, mcuRows, step;
        bool verticalContext;
    } cases[] = {
        {"-restart 1", 16, 10, 1, true},       {"-restart 3", 16, 10, 3, true},
        {"-restart 5B", 16, 10, 1, true},      {"-restart 45B", 16, 10, 3, true},
        {"-sample 2x1 -restart 1", 8, 20, 1, false}, {"-sample 1x1 -restart 2", 8, 20, 2, false},
        {"-grayscale -restart 15B", 8, 20, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string path = folder.file("case.jpg");
        ASSERT_TRUE(runCjpeg(c.options, source, path));
        const Bytes file = readFileBytes(path);
        const JpegRestartLayout layout = findJpegRestartLayout(file.data(), file.size());
        ASSERT_TRUE(layout.usable) << layout.whyNot;
        EXPECT_EQ(kWidth, layout.width);
        EXPECT_EQ(kHeight, layout.height);
        EXPECT_EQ(c.mcuHeight, layout.mcuHeight);
        EXPECT_EQ(c.mcuRows, layout.mcuRows);
        EXPECT_EQ(c.step, layout.boundaryStep);
        EXPECT_EQ(c.verticalContext, layout.verticalContext);
        ASSERT_EQ(static_cast<size_t>((c.mcuRows + c.step - 1) / c.step), layout.boundaries.size());
        // Every interval after the first follows a restart marker.
        EXPECT_EQ(layout.scanStart, layout.boundaries[0]);
        for (size_t i = 1; i < layout.boundaries.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(0xFF, file[layout.boundaries[i] - 2]);
            EXPECT_EQ(0xD0, file[layout.boundaries[i] - 1] & 0xF8);
        }
        EXPECT_EQ(0xFF, file[layout.scanEnd]);
        EXPECT_EQ(0xD9, file[layout.scanEnd + 1]);

        // The bands cover every row once, from the top down, each decoding
        // an MCU row above and below it where chroma is upsampled vertically.
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            const std::vector<JpegBand> bands = planJpegBands(layout, threads);
            ASSERT_GE(bands.size(), 2u);
            int next = 0;
            for (const JpegBand& band : bands) {
                EXPECT_EQ(next, band.firstRow);
                EXPECT_LT(band.firstRow, band.endRow);
                const int above = band.firstRow == 0 || !c.verticalContext ? 0 : c.mcuHeight;
                const int below = band.endRow == kHeight || !c.verticalContext ? 0 : c.mcuHeight;
                EXPECT_EQ(band.firstRow - above, band.decodeFirstRow);
                EXPECT_EQ(std::min(band.endRow + below, kHeight) - band.decodeFirstRow, band.decodeHeight);
                EXPECT_LT(band.dataStart, band.dataEnd);
                next = band.endRow;
            }
            EXPECT_EQ(kHeight, next);
        }
    }
}

// Intervals of many rows leave few places to start a band: a band is planned
// only where its decoding starts below the top, or it would decode the bands
// above it again.
TEST(JpegRestartLayout, BandsStartWhereTheirDecodingNeedNotStartAtTheTop) {
    JpegRestartLayout layout;
    layout.usable = true;
    layout.width = 100;
    layout.height = 160;
    layout.mcuHeight = 16;
    layout.mcuRows = 10;
    layout.verticalContext = true;
    layout.scanEnd = 1000;
    // Two threads want two bands of 5 MCU rows; the second starts an MCU
    // row below an interval that starts a row, its decoding at that interval.
    const struct {
        int step;
        size_t bands;         // 0: none, the picture is decoded in one pass
        int secondFirst;      // the second band's first pixel row
        int secondDecode;     // and the row its decoding starts at
    } cases[] = {{9, 0, 0, 0}, {5, 2, 96, 80}, {2, 2, 80, 64}, {1, 2, 80, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        layout.boundaryStep = c.step;
        layout.boundaries.clear();
        for (int row = 0; row < layout.mcuRows; row += c.step) layout.boundaries.push_back(10 + 50 * static_cast<size_t>(row));
        const std::vector<JpegBand> bands = planJpegBands(layout, 2);
        ASSERT_EQ(c.bands, bands.size());
        if (bands.empty()) continue;
        EXPECT_EQ(0, bands[0].firstRow);
        EXPECT_EQ(c.secondFirst, bands[0].endRow);
        EXPECT_EQ(c.secondFirst, bands[1].firstRow);
        EXPECT_EQ(c.secondDecode, bands[1].decodeFirstRow);
        EXPECT_EQ(160 - c.secondDecode, bands[1].decodeHeight);
        EXPECT_EQ(10 + 50 * static_cast<size_t>(c.secondDecode / 16), bands[1].dataStart);
        EXPECT_EQ(1000u, bands[1].dataEnd);
    }
}

TEST(JpegBands, BrokenRestartMarkersNeverGiveAnotherPicture) {
    const Bytes good = cjpegGrainFile(kWidth, kHeight, "-restart 1");
    ASSERT_FALSE(good.empty());
    const std::vector<size_t> markers = restartMarkers(good);
    ASSERT_EQ(9u, markers.size());
    const size_t m = markers[4];

    const Bytes removed = withMarkerRemoved(good, markers[8]);
    const Bytes skipped = withMarkerRemoved(good, m);
    const Bytes renumbered = withMarkerNumbered(good, m, 6);
    const Bytes extra = withMarkerInserted(good, markers[6]);
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(markers[6] + 40));
    const Bytes moved = withMarkerMoved(good, m);
    const Bytes movedLast = withMarkerMoved(good, markers[8]);
    // Damaged data inside an interval, markers untouched.
    const Bytes damaged = withDataDamaged(good, markers[2] + 10, markers[2] + 30);

    const struct {
        const char* what;
        const Bytes* file;
        const char* whyNot;  // the band finder's reason; null where the bands take it
    } cases[] = {
        {"the last marker removed", &removed, "8 restart markers where the picture's intervals need 9"},
        {"a marker removed", &skipped, "restart marker 5 where 4 was expected"},
        {"a marker renumbered", &renumbered, "restart marker 6 where 4 was expected"},
        {"a marker too many", &extra, "restart marker 0 where 6 was expected"},
        {"the data cut short", &truncated, "the data ends inside the scan"},
        {"a marker moved", &moved, nullptr},
        {"the last marker moved", &movedLast, nullptr},
        {"damaged data", &damaged, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const JpegRestartLayout layout = findJpegRestartLayout(c.file->data(), c.file->size());
        if (c.whyNot) {
            EXPECT_FALSE(layout.usable);
            EXPECT_EQ(c.whyNot, layout.whyNot);
        } else {
            EXPECT_TRUE(layout.usable) << layout.whyNot;
        }
        const Decoded once = decodeBytes(*c.file, 1);
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            const Decoded banded = decodeBytes(*c.file, threads);
            EXPECT_EQ(once.ok, banded.ok);
            EXPECT_EQ(once.rows, banded.rows);
            if (!c.whyNot) {
                EXPECT_NE(std::string::npos, banded.trace.find("given up")) << banded.trace;
            }
        }
    }
}

TEST(JpegBands, EveryOrientationAsInOnePass) {
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    const std::string plain = folder.file("plain.jpg");
    ASSERT_TRUE(runCjpeg("-restart 1", source, plain));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::string path = folder.file("turned.jpg");
        ASSERT_TRUE(runQuietly("cp '" + plain + "' '" + path + "' && exiv2 -M'set Exif.Image.Orientation Short " +
                        std::to_string(orientation) + "' '" + path + "'"));
        const Decoded once = decodeFile(path, 1);
        ASSERT_TRUE(once.ok);
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            const Decoded banded = decodeFile(path, threads);
            ASSERT_TRUE(banded.ok);
            EXPECT_TRUE(usedBands(banded)) << banded.trace;
            EXPECT_EQ(once.rows, banded.rows);
        }
    }
}

TEST(JpegBands, FilesLibjpegWritesWithRestartRowsIncludingCmyk) {
    for (const NamedJpegOptions& c : restartRowJpegs(161, 250)) {
        SCOPED_TRACE(c.what);
        const JpegOptions& o = c.options;
        const Bytes file = makeJpeg(o, testPixels(o.width, o.height, o.inputComponents));
        const Decoded once = decodeBytes(file, 1);
        ASSERT_TRUE(once.ok);
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            const Decoded banded = decodeBytes(file, threads);
            ASSERT_TRUE(banded.ok);
            EXPECT_TRUE(usedBands(banded)) << banded.trace;
            EXPECT_EQ(once.rows, banded.rows);
        }
    }
}

// The viewer loads by name, through a source that replays the bytes it
// looked at to tell the format: the bands still see the whole file.
TEST(JpegBands, PicturesLoadedByNameUseEveryCore) {
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: one pass";
    TemporaryDirectory folder("orbisk-bands");
    const std::string source = writeGrainPicture(folder, kWidth, kHeight);
    const std::string path = folder.file("named.jpg");
    ASSERT_TRUE(runCjpeg("-restart 1", source, path));
    CapturedMessages messages("f");
    const std::unique_ptr<Image> image = readImage(path.c_str());
    ASSERT_TRUE(image);
    EXPECT_NE(std::string::npos, messages.joinedText().find(" bands on ")) << messages.joinedText();
    EXPECT_EQ(djpegRows(path), rowsTopDown(*image));
}

// Records what the reader tells it; asks to stop after `stopAfter` polls.
class RecordingSink final : public PictureSink {
public:
    Image* startPicture(int width, int height, int components) override {
        picture = std::make_unique<Image>(width, height, components, 1);
        return picture->valid() ? picture.get() : nullptr;
    }
    void rowsReady(int firstRow, int count) override {
        const SinkCallClock::Call call(clock);
        ranges.push_back({firstRow, count});
    }
    bool stopRequested() override {
        const SinkCallClock::Call call(clock);
        return polls.fetch_add(1) + 1 > stopAfter;
    }

    SinkCallClock clock;
    std::unique_ptr<Image> picture;
    std::vector<std::pair<int, int>> ranges;
    std::atomic<long> polls{0};
    long stopAfter = 1L << 40;
};

// Checks that `ranges` (first row, count) run from the top of a picture
// `height` rows high down, each below the one before; the image row they
// reach down to, 0 once every row was told. Image rows count from the
// bottom: the top is row height - 1.
int rangesReachFromTheTop(const std::vector<std::pair<int, int>>& ranges, int height) {
    int nextTop = height;
    for (const auto& range : ranges) {
        EXPECT_EQ(nextTop, range.first + range.second);
        nextTop = range.first;
    }
    return nextTop;
}

TEST(JpegBands, RowsReachTheSinkFromTheTopDownOnce) {
    JpegOptions o;
    o.width = 64;
    o.height = 600;
    o.restartRows = 1;
    const Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
    for (int threads : kBandThreadCounts) {
        SCOPED_TRACE(threads);
        MemoryDataSource source("rows.jpg", file.data(), file.size());
        RecordingSink sink;
        CapturedMessages messages("f");
        ASSERT_TRUE(JpegReader(threads).readInto(source, sink));
        EXPECT_NE(std::string::npos, messages.joinedText().find(" bands on ")) << messages.joinedText();
        ASSERT_FALSE(sink.ranges.empty());
        EXPECT_EQ(0, rangesReachFromTheTop(sink.ranges, o.height));
    }
}

// Bands above a damaged one may hand their rows on before the damage shows;
// the one pass that follows must not report them again, nor write them while
// the sink may be reading them. Whether a band ends before the damaged one
// fails depends on the threads' timing, so the read is repeated until some
// read has shown it (the bands far above the damage make that likely at
// once); every read must keep to the rules.
TEST(JpegBands, AFallBackAfterBandsHandedRowsOnReportsEveryRowOnce) {
    JpegOptions o;
    o.width = 64;
    o.height = 2000;
    o.restartRows = 1;
    Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
    const std::vector<size_t> markers = restartMarkers(file);
    ASSERT_EQ(124u, markers.size());
    // The last marker 3 bytes early: only the last band finds out.
    const size_t last = markers.back();
    const unsigned char code = file[last + 1];
    file.erase(file.begin() + static_cast<long>(last), file.begin() + static_cast<long>(last) + 2);
    file.insert(file.begin() + static_cast<long>(last) - 3, {0xFF, code});
    MemoryDataSource once("once.jpg", file.data(), file.size());
    const std::unique_ptr<Image> reference = JpegReader(1).read(once);
    ASSERT_TRUE(reference);
    bool handedOnFirst = false;
    for (int attempt = 0; attempt < 20 && !handedOnFirst; ++attempt) {
        for (int threads : kBandThreadCounts) {
            SCOPED_TRACE(threads);
            MemoryDataSource source("fallback.jpg", file.data(), file.size());
            RecordingSink sink;
            CapturedMessages messages("f");
            ASSERT_TRUE(JpegReader(threads).readInto(source, sink));
            EXPECT_NE(std::string::npos, messages.joinedText().find("given up")) << messages.joinedText();
            EXPECT_EQ(rowsTopDown(*reference), rowsTopDown(*sink.picture));
            EXPECT_EQ(0, rangesReachFromTheTop(sink.ranges, o.height));
            // Bands first, then the one pass, row by row.
            if (sink.ranges.size() > 2 && sink.ranges.front().second > 1 && sink.ranges.back().second == 1)
                handedOnFirst = true;
        }
    }
    EXPECT_TRUE(handedOnFirst);
}

TEST(JpegBands, AStopEndsEveryThreadAndTheReadAsStopped) {
    JpegOptions o;
    o.width = 300;
    o.height = 800;
    o.restartRows = 1;
    const Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
    std::vector<std::pair<std::unique_ptr<RecordingSink>, long>> reads;  // each sink and its read's return
    for (int threads : kBandThreadCounts) {
        SCOPED_TRACE(threads);
        MemoryDataSource source("stop.jpg", file.data(), file.size());
        auto sink = std::make_unique<RecordingSink>();
        sink->stopAfter = 200;
        ReadFailure failure;
        EXPECT_FALSE(JpegReader(threads).readInto(source, *sink, &failure));
        const long returned = sink->clock.readReturned();
        EXPECT_EQ(ReadFailureKind::Stopped, failure.kind);
        // Every thread that asked was joined before the read returned: no
        // call is running, and none started or ended after the return.
        EXPECT_EQ(0, sink->clock.running());
        EXPECT_LT(sink->clock.lastCallTick(), returned);
        // What reached the sink is rows from the top, never all of them.
        EXPECT_GT(rangesReachFromTheTop(sink->ranges, o.height), 0);
        reads.emplace_back(std::move(sink), returned);
    }
    // A thread left running would have asked again during the later reads.
    for (const auto& read : reads) EXPECT_LT(read.first->clock.lastCallTick(), read.second);
}

}  // namespace
