// What the readers do with the picture a sink lends them while they decode.
#include "image/picture_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"

namespace {

// A sink that owns the picture it lends, as every sink does.
class OwningSink : public PictureSink {
public:
    Image* startPicture(int width, int height, int components) override {
        picture = std::make_unique<Image>(width, height, components, 1);
        return picture->valid() ? picture.get() : nullptr;
    }
    std::unique_ptr<Image> picture;
};

// Records every call, and asks the reader to stop once `stopAfterRows` rows
// have been reported (never when negative).
class RecordingSink final : public OwningSink {
public:
    explicit RecordingSink(int stopAfter = -1) : stopAfterRows(stopAfter) {}
    Image* startPicture(int width, int height, int components) override {
        ++started;
        startedWidth = width;
        startedHeight = height;
        rowReports.assign(static_cast<size_t>(height), 0);
        return OwningSink::startPicture(width, height, components);
    }
    void rowsReady(int firstRow, int count) override {
        ASSERT_EQ(started, 1) << "rows reported before the picture";
        ASSERT_GE(firstRow, 0);
        ASSERT_LE(firstRow + count, startedHeight);
        for (int r = firstRow; r < firstRow + count; ++r) ++rowReports[static_cast<size_t>(r)];
        rowsSeen += count;
    }
    bool stopRequested() override { return stopAfterRows >= 0 && rowsSeen >= stopAfterRows; }

    int stopAfterRows;
    int started = 0;
    int startedWidth = 0;
    int startedHeight = 0;
    int rowsSeen = 0;
    std::vector<int> rowReports;
};

// What a file cut short gives: no picture, the whole picture (libjpeg's
// recovery fills in grey), or, for a progressive JPEG, the whole picture
// unless the cut falls inside a table between scans, which libjpeg refuses
// before the picture is told of.
enum class Cut { Refused, Recovered, RecoveredUnlessInATable };

struct ObservedCase {
    const char* what;
    Bytes file;
    std::function<bool(DataSource&, PictureSink&, ReadFailure*)> read;
    int width;
    int height;
    Cut cut;
    bool rowsBeforeTheEnd;   // some rows are reported before the last is read
};

std::vector<ObservedCase> observedCases() {
    JpegOptions baseline;
    baseline.width = 24;
    baseline.height = 19;
    JpegOptions progressiveFile = baseline;
    progressiveFile.progressive = true;
    TgaHeader tga;
    tga.width = 5;
    tga.height = 7;
    tga.depth = 24;
    const auto jpeg = [](DataSource& s, PictureSink& k, ReadFailure* f) { return JpegReader().readInto(s, k, f); };
    const auto targa = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TgaReader().readInto(s, k, f); };
    const auto png = [](DataSource& s, PictureSink& k, ReadFailure* f) { return PngReader().readInto(s, k, f); };
    const auto tiff = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TiffReader().readInto(s, k, f); };
    const EncodedFixtures encoded;
    const auto made = [&encoded](const char* recipe, const char* output) {
        return readFileBytes(encoded.make(recipe, output));
    };
    const int w = kFixtureWidth, h = kFixtureHeight;
    return {
        // libjpeg finishes a cut file with its own recovery: grey where the
        // data ran out.
        {"baseline JPEG", makeJpeg(baseline, testPixels(24, 19, 3)), jpeg, 24, 19, Cut::Recovered, true},
        {"progressive JPEG", makeJpeg(progressiveFile, testPixels(24, 19, 3)), jpeg, 24, 19,
         Cut::RecoveredUnlessInATable, true},
        {"TGA", makeTga(tga, Bytes(5 * 7 * 3, 0x40)), targa, 5, 7, Cut::Refused, true},
        {"PNG", made("pnmtopng -force rgb.ppm > f.png", "f.png"), png, w, h, Cut::Refused, true},
        {"interlaced PNG", made("pnmtopng -force -interlace rgb.ppm > f.png", "f.png"), png, w, h, Cut::Refused, false},
        {"TIFF in strips", made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif"), tiff, w, h,
         Cut::Refused, true},
        {"TIFF in tiles", made("pnmtotiff -truecolor rgb.ppm > s.tif && tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif"),
         tiff, w, h, Cut::Refused, true},
        {"TIFF upside down",
         made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif && tiffset -s 274 4 f.tif", "f.tif"), tiff, w, h,
         Cut::Refused, true},
        {"TIFF turned", made("pnmtotiff -truecolor rgb.ppm > f.tif && tiffset -s 274 6 f.tif", "f.tif"), tiff, h, w,
         Cut::Refused, false},
    };
}

TEST(PictureSink, EveryRowOfAPictureReadWholeIsReportedOnceAfterItStarted) {
    for (const ObservedCase& c : observedCases()) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("observed", c.file.data(), c.file.size());
        RecordingSink sink;
        ASSERT_TRUE(c.read(source, sink, nullptr));
        EXPECT_EQ(sink.started, 1);
        EXPECT_EQ(sink.startedWidth, c.width);
        EXPECT_EQ(sink.startedHeight, c.height);
        EXPECT_EQ(sink.rowReports, std::vector<int>(static_cast<size_t>(c.height), 1));
    }
}

TEST(PictureSink, AStopRequestEndsTheReadAsStopped) {
    for (const ObservedCase& c : observedCases()) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("observed", c.file.data(), c.file.size());
        RecordingSink sink(0);
        ReadFailure failure;
        EXPECT_FALSE(c.read(source, sink, &failure));
        EXPECT_EQ(sink.rowsSeen, 0);
        EXPECT_EQ(failure.kind, ReadFailureKind::Stopped) << failure.reason;
    }
}

// A file cut short: JPEG's recovery gives the whole picture, every row
// reported once; every other reader refuses it as damaged, and the picture
// it had started stays the sink's (a file cut before its pixels never
// started one).
TEST(PictureSink, AFileCutShortIsRecoveredOrRefused) {
    for (const ObservedCase& c : observedCases()) {
        SCOPED_TRACE(c.what);
        for (const double kept : {0.6, 0.9}) {
            SCOPED_TRACE(kept);
            const Bytes cut(c.file.begin(), c.file.begin() + static_cast<long>(c.file.size() * kept));
            MemoryDataSource source("cut", cut.data(), cut.size());
            RecordingSink sink;
            ReadFailure failure;
            const bool read = c.read(source, sink, &failure);
            const bool refusedEarly = c.cut == Cut::RecoveredUnlessInATable && !read;
            if (c.cut == Cut::Refused) {
                EXPECT_FALSE(read);
                EXPECT_EQ(failure.kind, ReadFailureKind::Damaged) << failure.reason;
                EXPECT_EQ(sink.picture != nullptr, sink.started == 1);
            } else if (refusedEarly) {
                EXPECT_EQ(sink.started, 0);
                EXPECT_EQ(failure.kind, ReadFailureKind::DecoderFatal) << failure.reason;
            } else {
                ASSERT_TRUE(read);
                EXPECT_EQ(sink.rowReports, std::vector<int>(static_cast<size_t>(c.height), 1));
            }
        }
    }
}

// A stop after some of the rows were reported, in a whole file or a cut
// one (where the JPEG recovery has begun to fill in grey), ends the read as
// stopped with the rows reported so far, each once.
TEST(PictureSink, AStopAfterSomeRowsEndsTheReadAsStopped) {
    for (const ObservedCase& c : observedCases()) {
        if (!c.rowsBeforeTheEnd) continue;
        SCOPED_TRACE(c.what);
        for (const double kept : {1.0, 0.6}) {
            if (kept < 1.0 && c.cut != Cut::Recovered) continue;
            SCOPED_TRACE(kept);
            const Bytes file(c.file.begin(), c.file.begin() + static_cast<long>(c.file.size() * kept));
            MemoryDataSource source("stopped", file.data(), file.size());
            RecordingSink sink(1);
            ReadFailure failure;
            EXPECT_FALSE(c.read(source, sink, &failure));
            EXPECT_EQ(failure.kind, ReadFailureKind::Stopped) << failure.reason;
            EXPECT_GE(sink.rowsSeen, 1);
            EXPECT_LT(sink.rowsSeen, c.height);
            EXPECT_EQ(sink.started, 1);
            for (const int reports : sink.rowReports) EXPECT_LE(reports, 1);
        }
    }
}

TEST(PictureSink, JpegRowsArriveTopDownOneAtATime) {
    JpegOptions o;
    o.width = 8;
    o.height = 5;
    const Bytes file = makeJpeg(o, testPixels(8, 5, 3));
    MemoryDataSource source("observed", file.data(), file.size());
    struct Order final : OwningSink {
        std::vector<int> firstRows;
        void rowsReady(int firstRow, int count) override {
            EXPECT_EQ(count, 1);
            firstRows.push_back(firstRow);
        }
    } order;
    ASSERT_TRUE(JpegReader().readInto(source, order));
    EXPECT_EQ(order.firstRows, (std::vector<int>{4, 3, 2, 1, 0}));
}

// The ranges each reader reports, in order, as (first row, count).
std::vector<std::pair<int, int>> rangesReported(const Bytes& file, ImageReader& reader) {
    MemoryDataSource source("observed", file.data(), file.size());
    struct Ranges final : OwningSink {
        std::vector<std::pair<int, int>> seen;
        void rowsReady(int firstRow, int count) override { seen.emplace_back(firstRow, count); }
    } ranges;
    EXPECT_TRUE(reader.readInto(source, ranges));
    return ranges.seen;
}

TEST(PictureSink, PngAndTiffRowsArriveAsTheyAreFinal) {
    const EncodedFixtures encoded;
    const int h = kFixtureHeight;  // 23
    PngReader png;
    TiffReader tiff;
    std::vector<std::pair<int, int>> oneByOne;
    for (int row = h - 1; row >= 0; --row) oneByOne.emplace_back(row, 1);
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png")), png), oneByOne);
    // Adam7 writes every row again in later passes.
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make("pnmtopng -force -interlace rgb.ppm > f.png", "f.png")), png),
              (std::vector<std::pair<int, int>>{{0, h}}));
    // Strips of 5 rows from the top: the Image's rows 18-22, 13-17, ...
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif")),
                             tiff),
              (std::vector<std::pair<int, int>>{{18, 5}, {13, 5}, {8, 5}, {3, 5}, {0, 3}}));
    // Stored bottom row first: the strips fill the Image from row 0.
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make(
                                 "pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif && tiffset -s 274 4 f.tif", "f.tif")),
                             tiff),
              (std::vector<std::pair<int, int>>{{0, 5}, {5, 5}, {10, 5}, {15, 5}, {20, 3}}));
    // Tiles of 16 rows: a band is final once every tile across is read.
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make(
                                 "pnmtotiff -truecolor rgb.ppm > s.tif && tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif")),
                             tiff),
              (std::vector<std::pair<int, int>>{{7, 16}, {0, 7}}));
    // A turned picture's rows are complete only at the end.
    EXPECT_EQ(rangesReported(readFileBytes(encoded.make(
                                 "pnmtotiff -truecolor rgb.ppm > f.tif && tiffset -s 274 6 f.tif", "f.tif")),
                             tiff),
              (std::vector<std::pair<int, int>>{{0, kFixtureWidth}}));
}

}  // namespace
