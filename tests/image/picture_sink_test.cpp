// What the readers do with the picture a sink lends them while they decode.
#include "image/picture_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/png_chunks.h"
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


// A sink that takes pictures row by row, keeping every row (or, for a
// picture too large to keep, only the last one written).
class RowSink final : public OwningSink {
public:
    explicit RowSink(bool keepRows = true, int stopAfter = -1) : keep(keepRows), stopAfterRows(stopAfter) {}
    bool takesRows(int, int, int) const override { return true; }
    Image* startPicture(int width, int height, int components) override {
        ++wholeStarts;
        return OwningSink::startPicture(width, height, components);
    }
    bool startRows(int width, int height, int components) override {
        ++rowStarts;
        rows = std::make_unique<Image>(width, keep ? height : 1, components, 1);
        next = height - 1;
        return rows->valid();
    }
    unsigned char* nextRow() override {
        EXPECT_EQ(rowStarts, 1) << "a row asked for before the rows started";
        if (next < 0 || runOutOfMemory) return nullptr;
        return rows->pixel(0, keep ? next : 0);
    }
    bool rowWritten() override {
        EXPECT_GE(next, 0) << "a row written past the picture";
        --next;
        ++rowsSeen;
        return true;
    }
    void pictureXmp(std::string packet) override { xmp = std::move(packet); }
    bool stopRequested() override { return stopAfterRows >= 0 && rowsSeen >= stopAfterRows; }

    bool keep;
    int stopAfterRows;
    bool runOutOfMemory = false;
    int wholeStarts = 0;
    int rowStarts = 0;
    int rowsSeen = 0;
    int next = -1;
    std::unique_ptr<Image> rows;
    std::string xmp;
};

bool samePicture(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.components != b.components) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.pixel(0, y), b.pixel(0, y), static_cast<size_t>(a.width) * a.components) != 0) return false;
    return true;
}

// A plain PNG, a TIFF and a sequential JPEG stored upright, go row by row
// into a sink that takes rows, top row first, and come out as the whole
// picture does; every other kind of file (an interlaced PNG or a
// progressive JPEG, whose rows are final only at the end, a picture stored
// turned, and the readers that do not take rows) goes whole into the same
// sink.
TEST(PictureSink, RowsGoOneByOneIntoASinkThatTakesThemWhereTheFileAllows) {
    const EncodedFixtures encoded;
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
    std::ofstream(encoded.folder() + "/p.xmp") << packet;
    const Bytes plainRgb = readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    const auto png = [](DataSource& s, PictureSink& k, ReadFailure* f) { return PngReader().readInto(s, k, f); };
    const auto tiff = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TiffReader().readInto(s, k, f); };
    const auto jpeg = [](DataSource& s, PictureSink& k, ReadFailure* f) { return JpegReader().readInto(s, k, f); };
    JpegOptions jpegOptions;
    jpegOptions.width = 24;
    jpegOptions.height = 19;
    struct RowCase {
        const char* what;
        Bytes file;
        std::function<bool(DataSource&, PictureSink&, ReadFailure*)> read;
        bool byRows;
        std::string xmp = std::string();  // the packet the rows end with
    };
    const auto made = [&encoded](const char* recipe, const char* output) {
        return readFileBytes(encoded.make(recipe, output));
    };
    const RowCase cases[] = {
        {"PNG", plainRgb, png, true, ""},
        {"grey PNG", made("pnmtopng -force grey.pgm > f.png", "f.png"), png, true, ""},
        {"RGBA PNG", made("pnmtopng -force -alpha=alpha.pgm rgb.ppm > f.png", "f.png"), png, true, ""},
        {"16-bit PNG", made("pnmtopng -force rgb16.ppm > f.png", "f.png"), png, true, ""},
        {"PNG with XMP after the pixels", withChunkBeforeEnd(plainRgb, itxtChunk("XML:com.adobe.xmp", packet)), png,
         true, packet},
        {"interlaced PNG", made("pnmtopng -force -interlace rgb.ppm > f.png", "f.png"), png, false, ""},
        {"TIFF in strips", made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif"), tiff, true, ""},
        {"TIFF in tiles", made("pnmtotiff -truecolor rgb.ppm > s.tif && tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif"),
         tiff, true, ""},
        {"TIFF in planes", made("pnmtotiff -truecolor rgb.ppm > s.tif && tiffcp -p separate s.tif f.tif", "f.tif"), tiff,
         true, ""},
        {"16-bit grey TIFF in tiles",
         made("pnmtotiff grey16.pgm > s.tif && tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif"), tiff, true, ""},
        {"TIFF with XMP", made("convert rgb.ppm -profile xmp:p.xmp f.tif", "f.tif"), tiff, true, packet},
        {"TIFF upside down",
         made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif && tiffset -s 274 4 f.tif", "f.tif"), tiff, false,
         ""},
        {"TIFF turned", made("pnmtotiff -truecolor rgb.ppm > f.tif && tiffset -s 274 6 f.tif", "f.tif"), tiff, false, ""},
        {"JPEG", makeJpeg(jpegOptions, testPixels(24, 19, 3)), jpeg, true, ""},
        {"CMYK JPEG", made("convert rgb.ppm -colorspace CMYK f.jpg", "f.jpg"), jpeg, true, ""},
        {"progressive JPEG", made("cjpeg -progressive rgb.ppm > f.jpg", "f.jpg"), jpeg, false, ""},
        {"JPEG turned by Exif",
         made("cjpeg rgb.ppm > f.jpg && exiv2 -q -M'set Exif.Image.Orientation Short 6' f.jpg", "f.jpg"), jpeg, false,
         ""},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataSource whole("whole", c.file.data(), c.file.size());
        WholePictureSink wholeSink;
        ReadFailure failure;
        ASSERT_TRUE(c.read(whole, wholeSink, &failure)) << failure.reason;
        const std::unique_ptr<Image> expected = wholeSink.take();
        MemoryDataSource source("rows", c.file.data(), c.file.size());
        RowSink sink;
        ASSERT_TRUE(c.read(source, sink, &failure)) << failure.reason;
        EXPECT_EQ(sink.rowStarts, c.byRows ? 1 : 0);
        EXPECT_EQ(sink.wholeStarts, c.byRows ? 0 : 1);
        const Image& got = c.byRows ? *sink.rows : *sink.picture;
        EXPECT_TRUE(samePicture(got, *expected));
        if (c.byRows) {
            EXPECT_EQ(sink.rowsSeen, expected->height);
            EXPECT_EQ(sink.xmp, expected->xmp);
            EXPECT_EQ(sink.xmp, c.xmp);
        }
    }
}

// A stop, rows whose memory the sink cannot find, and a file cut short, each
// end a read row by row with their own cause.
TEST(PictureSink, AReadRowByRowEndsWithItsCause) {
    const EncodedFixtures encoded;
    const auto png = [](DataSource& s, PictureSink& k, ReadFailure* f) { return PngReader().readInto(s, k, f); };
    const auto tiff = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TiffReader().readInto(s, k, f); };
    const struct {
        const char* what;
        Bytes file;
        std::function<bool(DataSource&, PictureSink&, ReadFailure*)> read;
    } cases[] = {
        {"PNG", readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png")), png},
        {"TIFF in strips", readFileBytes(encoded.make("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif")),
         tiff},
        {"TIFF in tiles",
         readFileBytes(encoded.make("pnmtotiff -truecolor rgb.ppm > s.tif && tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif")),
         tiff},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes& file = c.file;
        {
            MemoryDataSource source("stopped", file.data(), file.size());
            RowSink sink(true, 5);
            ReadFailure failure;
            EXPECT_FALSE(c.read(source, sink, &failure));
            EXPECT_EQ(failure.kind, ReadFailureKind::Stopped) << failure.reason;
            EXPECT_GE(sink.rowsSeen, 5);
            EXPECT_LT(sink.rowsSeen, kFixtureHeight);
        }
        {
            MemoryDataSource source("no memory", file.data(), file.size());
            RowSink sink;
            sink.runOutOfMemory = true;
            ReadFailure failure;
            EXPECT_FALSE(c.read(source, sink, &failure));
            EXPECT_EQ(failure.kind, ReadFailureKind::OutOfMemory) << failure.reason;
        }
        {
            const Bytes cut(file.begin(), file.begin() + static_cast<long>(file.size() * 7 / 10));
            MemoryDataSource source("cut", cut.data(), cut.size());
            RowSink sink;
            ReadFailure failure;
            EXPECT_FALSE(c.read(source, sink, &failure));
            EXPECT_EQ(failure.kind, ReadFailureKind::Damaged) << failure.reason;
            EXPECT_LT(sink.rowsSeen, kFixtureHeight);
        }
    }
}

// A picture of more bytes than one buffer may hold is refused whole, before
// anything is set aside, but goes to a sink that takes it row by row: here
// 50000 x 50000 grey pixels, 2.5 GB, declared by a file padded to the length
// such rows could deflate into, whose data ends after the first rows.
TEST(PictureSink, APictureTooLargeToHoldWholeGoesRowByRow) {
    const EncodedFixtures encoded;
    const Bytes small = readFileBytes(encoded.make("pnmtopng -force grey.pgm > f.png", "f.png"));
    const Bytes file = withChunkAfterHeader(pngDeclaring(small, 50000, 50000),
                                            itxtChunk("Comment", std::string(2500000, ' ')));
    {
        MemoryDataSource source("whole", file.data(), file.size());
        ReadFailure failure;
        // A sink that does not take rows.
        OwningSink whole;
        EXPECT_FALSE(PngReader().readInto(source, whole, &failure));
        EXPECT_EQ(failure.kind, ReadFailureKind::TooLarge) << failure.reason;
        EXPECT_EQ(whole.picture, nullptr);
    }
    MemoryDataSource source("rows", file.data(), file.size());
    RowSink sink(false);
    ReadFailure failure;
    EXPECT_FALSE(PngReader().readInto(source, sink, &failure));
    EXPECT_EQ(sink.rowStarts, 1);
    EXPECT_EQ(sink.wholeStarts, 0);
    EXPECT_EQ(sink.rows->width, 50000);
    // The rows started; the data for the first full row is not there.
    EXPECT_EQ(failure.kind, ReadFailureKind::Damaged) << failure.reason;
}

}  // namespace
