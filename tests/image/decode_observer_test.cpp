// What the readers tell an observer while they decode.
#include "image/decode_observer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "image/jpeg_reader.h"
#include "image/tga_reader.h"
#include "tests/image/image_fixtures.h"

namespace {

// Records every call, and asks the reader to stop once `stopAfterRows` rows
// have been reported (never when negative).
class RecordingObserver final : public DecodeObserver {
public:
    // A negative stopAfter, the default, means stopRequested never fires; 0 asks to stop before
    // any row has been reported.
    explicit RecordingObserver(int stopAfter = -1) : stopAfterRows(stopAfter) {}
    void imageStarted(Image& image) override {
        ++started;
        startedWidth = image.width;
        startedHeight = image.height;
        // One counter per row, sized from the height given at the start, so rowsReady can count
        // how often each row arrives.
        rowReports.assign(static_cast<size_t>(image.height), 0);
    }
    void rowsReady(int firstRow, int count) override {
        // ASSERT_ macros in a void method return only from this method, so a report that breaks
        // these rules is recorded as a failure and its rows are not counted.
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

struct ObservedCase {
    const char* what;
    Bytes file;
    std::function<std::unique_ptr<Image>(DataSource&, DecodeObserver*)> read;
    int width;
    int height;
};

// Each case carries the reader to call and the size the picture must report: 24 x 19 for both
// JPEGs, and 5 x 7 for the 24-bit TGA, whose body is 5*7*3 = 105 bytes of one value.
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
    const auto jpeg = [](DataSource& s, DecodeObserver* o) { return JpegReader().read(s, o); };
    const auto targa = [](DataSource& s, DecodeObserver* o) { return TgaReader().read(s, o); };
    return {
        {"baseline JPEG", makeJpeg(baseline, testPixels(24, 19, 3)), jpeg, 24, 19},
        {"progressive JPEG", makeJpeg(progressiveFile, testPixels(24, 19, 3)), jpeg, 24, 19},
        {"TGA", makeTga(tga, Bytes(5 * 7 * 3, 0x40)), targa, 5, 7},
    };
}

TEST(DecodeObserver, EveryRowOfAReturnedPictureIsReportedOnceAfterItStarted) {
    for (const ObservedCase& c : observedCases()) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("observed", c.file.data(), c.file.size());
        RecordingObserver observer;
        const std::unique_ptr<Image> image = c.read(source, &observer);
        ASSERT_TRUE(image);
        EXPECT_EQ(observer.started, 1);
        EXPECT_EQ(observer.startedWidth, c.width);
        EXPECT_EQ(observer.startedHeight, c.height);
        // All entries equal to 1 means each row was reported exactly once, with none skipped or
        // repeated.
        EXPECT_EQ(observer.rowReports, std::vector<int>(static_cast<size_t>(c.height), 1));
    }
}

TEST(DecodeObserver, AStopRequestEndsTheReadWithoutAPicture) {
    for (const ObservedCase& c : observedCases()) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("observed", c.file.data(), c.file.size());
        // With stopAfter 0 the observer asks to stop the first time it is consulted, so the reader
        // must return no picture and must not have reported any row first.
        RecordingObserver observer(0);
        EXPECT_FALSE(c.read(source, &observer));
        EXPECT_EQ(observer.rowsSeen, 0);
    }
}

TEST(DecodeObserver, JpegRowsArriveTopDownOneAtATime) {
    JpegOptions o;
    o.width = 8;
    o.height = 5;
    const Bytes file = makeJpeg(o, testPixels(8, 5, 3));
    MemoryDataSource source("observed", file.data(), file.size());
    // Only rowsReady is overridden; the other observer calls keep DecodeObserver's own behaviour.
    struct Order final : DecodeObserver {
        std::vector<int> firstRows;
        void rowsReady(int firstRow, int count) override {
            EXPECT_EQ(count, 1);
            firstRows.push_back(firstRow);
        }
    } order;
    ASSERT_TRUE(JpegReader().read(source, &order));
    // Image keeps its rows bottom-up (rowsTopDown walks y from height-1 down to 0), so decoding
    // from the top reports row 4 of 5 first.
    EXPECT_EQ(order.firstRows, (std::vector<int>{4, 3, 2, 1, 0}));
}

}  // namespace
