// A load that keeps the picture as levels of cells: every reader's picture
// reaches the pyramid whole and in order, by rows where the reader gives
// them, and a refusal or a full taker ends the read.
#include "load/pyramid_sink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <tuple>

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"

namespace {

using CellKey = std::tuple<int, int, int>;
using Cells = std::map<CellKey, std::unique_ptr<Image>>;

// Sizes and component counts must match before any bytes are compared; each row is then compared
// on its own, over width times components bytes starting at pixel(0, y).
bool samePixels(const Image& a, const Image& b) {
    if (a.width != b.width || a.height != b.height || a.components != b.components) return false;
    for (int y = 0; y < a.height; ++y)
        if (std::memcmp(a.pixel(0, y), b.pixel(0, y), static_cast<size_t>(a.width) * a.components) != 0) return false;
    return true;
}

// The cells of `picture`'s levels, its rows given to a pyramid top row first.
Cells cellsOfWhole(const Image& picture, int pitch, int ring, int lastLevel) {
    // Builds the expected cells by feeding a LevelPyramid directly, with the same pitch, ring and
    // last level the sink is given, so the sink is judged against the pyramid's own output and not
    // against separately computed tiles.
    LevelPyramid pyramid(picture.width, picture.height, picture.components, pitch, ring, lastLevel);
    EXPECT_TRUE(pyramid.valid());
    Cells cells;
    // Rows go from y = height - 1 down to 0; the comment above calls this top row first, so the
    // image keeps its top row last.
    for (int y = picture.height - 1; y >= 0; --y) EXPECT_TRUE(pyramid.addRow(picture.pixel(0, y)));
    // Cells are keyed by (level, column, row), so the comparison does not depend on the order in
    // which the pyramid hands them out.
    for (PyramidCell& cell : pyramid.takeCells())
        cells[std::make_tuple(cell.level, cell.column, cell.row)] = std::move(cell.pixels);
    return cells;
}

// One reader and file per case. `byRows` is what tookRows() must report afterwards: true where the
// reader feeds the sink row by row, false where it fills a whole picture.
struct SinkCase {
    const char* what;
    Bytes file;
    std::function<bool(DataSource&, PictureSink&, ReadFailure*)> read;
    bool byRows;
};

std::vector<SinkCase> sinkCases(const EncodedFixtures& encoded) {
    const auto made = [&encoded](const char* recipe, const char* output) {
        return readFileBytes(encoded.make(recipe, output));
    };
    // Each lambda builds a fresh reader for every call, so no reader state carries over from the
    // reference read into the sink read.
    const auto png = [](DataSource& s, PictureSink& k, ReadFailure* f) { return PngReader().readInto(s, k, f); };
    const auto jpeg = [](DataSource& s, PictureSink& k, ReadFailure* f) { return JpegReader().readInto(s, k, f); };
    const auto tiff = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TiffReader().readInto(s, k, f); };
    const auto targa = [](DataSource& s, PictureSink& k, ReadFailure* f) { return TgaReader().readInto(s, k, f); };
    JpegOptions jpegOptions;
    jpegOptions.width = 45;
    jpegOptions.height = 29;
    TgaHeader tga;
    tga.width = 13;
    tga.height = 11;
    tga.depth = 24;
    // Only the interlaced PNG, the TIFF the label calls upside down and the TGA are expected to
    // fill a whole picture rather than give rows.
    return {
        {"PNG", made("pnmtopng -force rgb.ppm > f.png", "f.png"), png, true},
        {"grey PNG", made("pnmtopng -force grey.pgm > f.png", "f.png"), png, true},
        {"interlaced PNG", made("pnmtopng -force -interlace rgb.ppm > f.png", "f.png"), png, false},
        {"JPEG", makeJpeg(jpegOptions, testPixels(45, 29, 3)), jpeg, true},
        {"TIFF in strips", made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif"), tiff, true},
        {"TIFF upside down",
         made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif && tiffset -s 274 4 f.tif", "f.tif"), tiff, false},
        {"TGA", makeTga(tga, testPixels(13, 11, 3)), targa, false},
    };
}

TEST(PyramidSink, EveryReadersPictureReachesThePyramidWholeAndInOrder) {
    const EncodedFixtures encoded;
    for (const SinkCase& c : sinkCases(encoded)) {
        SCOPED_TRACE(c.what);
        for (const int ring : {0, 1}) {
            SCOPED_TRACE(ring);
            // The same bytes are read once into a WholePictureSink to get the reference picture;
            // this is repeated for each ring, since the expected cells depend on it.
            MemoryDataSource whole("whole", c.file.data(), c.file.size());
            WholePictureSink wholeSink;
            ASSERT_TRUE(c.read(whole, wholeSink, nullptr));
            const std::unique_ptr<Image> picture = wholeSink.take();
            const int pitch = 8;
            const int last = deepestLevel(picture->width, picture->height);
            const Cells expected = cellsOfWhole(*picture, pitch, ring, last);

            Cells cells;
            // Records the size the sink passes to the level choice, checked below against the
            // reference picture's width and height.
            int chosenFor[2] = {0, 0};
            PyramidSink sink(
                pitch, ring,
                [&](int width, int height) {
                    chosenFor[0] = width;
                    chosenFor[1] = height;
                    // Gives the same last level as the expected cells, so any difference must come
                    // from how the sink feeds the pyramid.
                    return deepestLevel(width, height);
                },
                [&](PyramidCell cell) {
                    const CellKey key = std::make_tuple(cell.level, cell.column, cell.row);
                    // A key seen twice would be overwritten in the map and hidden by the size
                    // check, so duplicates are caught here instead.
                    EXPECT_EQ(cells.count(key), 0u) << "cell given twice";
                    cells[key] = std::move(cell.pixels);
                    return true;
                });
            MemoryDataSource source("pyramid", c.file.data(), c.file.size());
            ReadFailure failure;
            ASSERT_TRUE(c.read(source, sink, &failure)) << failure.reason;
            // finish() is called only after a successful read; it must succeed and leave failed()
            // false.
            EXPECT_TRUE(sink.finish());
            EXPECT_FALSE(sink.failed());
            EXPECT_EQ(sink.tookRows(), c.byRows);
            EXPECT_EQ(chosenFor[0], picture->width);
            EXPECT_EQ(chosenFor[1], picture->height);
            EXPECT_EQ(sink.lastLevel(), last);
            // Equal counts plus every expected key found with equal pixels means both maps hold
            // exactly the same cells.
            ASSERT_EQ(cells.size(), expected.size());
            for (const auto& [key, pixels] : expected) {
                const auto found = cells.find(key);
                ASSERT_NE(found, cells.end());
                EXPECT_TRUE(samePixels(*found->second, *pixels))
                    << "level " << std::get<0>(key) << " cell " << std::get<1>(key) << "," << std::get<2>(key);
            }
        }
    }
}

// A picture the level choice refuses, and a taker that can take no more,
// end the read as running out of memory, with nothing more taken.
TEST(PyramidSink, ARefusalEndsTheRead) {
    const EncodedFixtures encoded;
    for (const SinkCase& c : sinkCases(encoded)) {
        SCOPED_TRACE(c.what);
        {
            // A level choice of -1 refuses every picture; the read must fail as OutOfMemory, and
            // finish() must then report failure too.
            PyramidSink refusing(8, 1, [](int, int) { return -1; }, [](PyramidCell) { return true; });
            MemoryDataSource source("refused", c.file.data(), c.file.size());
            ReadFailure failure;
            EXPECT_FALSE(c.read(source, refusing, &failure));
            EXPECT_EQ(failure.kind, ReadFailureKind::OutOfMemory) << failure.reason;
            EXPECT_TRUE(refusing.failed());
            EXPECT_FALSE(refusing.finish());
        }
        int taken = 0;
        PyramidSink full(8, 1, [](int width, int height) { return deepestLevel(width, height); },
                         [&taken](PyramidCell) { return ++taken < 3; });
        MemoryDataSource source("full", c.file.data(), c.file.size());
        ReadFailure failure;
        // Readers that fill a whole picture may still return true, because the refusal only
        // arrives as their rows reach the pyramid.
        const bool read = c.read(source, full, &failure);
        // A reader that gives rows stops at the refusal; one that fills a
        // whole picture finishes it, and the refusal comes as its rows pass.
        if (read) EXPECT_FALSE(full.finish());
        else EXPECT_EQ(failure.kind, ReadFailureKind::OutOfMemory) << failure.reason;
        EXPECT_TRUE(full.failed());
        // Exactly 3 shows that no cell was offered after the refusal.
        EXPECT_EQ(taken, 3);
    }
}

}  // namespace
