/*
 * Tests JpegReader by building JPEG files in memory with makeJpeg from JpegOptions, decoding them
 * through a MemoryDataSource and comparing the rows with libjpeg's own decode from
 * referenceDecode. The option helpers each change one field of a copy, so they nest into cases.
 * Besides plain decoding, the tests cover four-component files turned into RGB, inputs that give
 * no image or a DecoderFatal failure with the library's text, progress dots in the 'f' category
 * and the XMP packet handed over on the Image.
 */
#include "image/jpeg_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"

namespace {

// `name` reaches the progress messages, as in "Loading File marks.jpg".
std::unique_ptr<Image> readJpeg(const Bytes& file, const char* name = "test.jpg") {
    MemoryDataSource source(name, file.data(), file.size());
    return JpegReader().read(source);
}

// `components` is what the Image must have: 1 for greyscale, 3 for every other case here.
struct DecodeCase {
    const char* what;
    JpegOptions options;
    int components;  // of the Image
};

JpegOptions options(int width, int height) {
    JpegOptions o;
    o.width = width;
    o.height = height;
    return o;
}

// Each helper takes the options by value and returns the changed copy, so
// restarts(progressive(options(40, 40)), 2) builds a progressive file with a restart every 2 MCU
// rows.
JpegOptions progressive(JpegOptions o) {
    o.progressive = true;
    return o;
}
JpegOptions restarts(JpegOptions o, int rows) {
    o.restartRows = rows;
    return o;
}
JpegOptions sampling(JpegOptions o, int luma) {
    o.lumaSampling = luma;
    return o;
}
// Both colour spaces become greyscale and the input has one channel, so testPixels must be asked
// for o.inputComponents channels, not 3.
JpegOptions grey(JpegOptions o) {
    o.input = o.file = JCS_GRAYSCALE;
    o.inputComponents = 1;
    return o;
}
JpegOptions storedAsRgb(JpegOptions o) {
    o.file = JCS_RGB;
    return o;
}
// The input is always four-channel CMYK; `file` picks CMYK or YCCK storage and `adobe` whether an
// Adobe marker is written.
JpegOptions cmyk(JpegOptions o, J_COLOR_SPACE file, bool adobe) {
    o.input = JCS_CMYK;
    o.inputComponents = 4;
    o.file = file;
    o.adobeMarker = adobe;
    return o;
}
JpegOptions withMarker(JpegOptions o, size_t bytes) {
    o.extraMarkerBytes = bytes;
    return o;
}

// The sizes 37 x 29 and 33 x 17 are no multiple of an MCU, 320 x 200 and the 9000-byte marker go
// past one input buffer, and the one-row and one-column pictures are the smallest edges.
const DecodeCase kDecodeCases[] = {
    {"baseline 4:2:0", options(40, 24), 3},
    {"baseline 4:4:4", sampling(options(33, 17), 1), 3},
    {"odd sizes, 4:2:0", options(37, 29), 3},
    {"progressive", progressive(options(48, 40)), 3},
    {"restart interval every MCU row", restarts(options(64, 64), 1), 3},
    {"progressive with restarts", restarts(progressive(options(40, 40)), 2), 3},
    {"greyscale", grey(options(30, 20)), 1},
    {"greyscale progressive", progressive(grey(options(30, 20))), 1},
    {"stored as RGB", storedAsRgb(options(20, 12)), 3},
    {"larger than one input buffer", options(320, 200), 3},
    {"a marker the decoder skips, longer than the input buffer", withMarker(options(16, 16), 9000), 3},
    {"a picture one row high", options(50, 1), 3},
    {"a picture one column wide", options(1, 50), 3},
};

// The Image keeps its rows bottom-up, so rowsTopDown turns them over before they are compared;
// with alignment 1 the stride has no padding, e.g. 33 x 3 = 99 bytes.
TEST(JpegReader, DecodesLikeLibjpegWithRowsBottomUp) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.what);
        const Bytes file = makeJpeg(c.options, testPixels(c.options.width, c.options.height, c.options.inputComponents));
        const ReferenceDecode reference = referenceDecode(file);
        const std::unique_ptr<Image> image = readJpeg(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(c.options.width, image->width);
        EXPECT_EQ(c.options.height, image->height);
        EXPECT_EQ(c.components, image->components);
        EXPECT_EQ(reference.components, image->components);
        EXPECT_EQ(1, image->alignment);
        EXPECT_EQ(image->width * image->components, image->stride);
        EXPECT_EQ(reference.rows, rowsTopDown(*image));
    }
}

struct CmykCase {
    const char* what;
    J_COLOR_SPACE file;
    bool adobe;
};

const CmykCase kCmykCases[] = {
    {"CMYK, Adobe marker (inverted inks)", JCS_CMYK, true},
    {"YCCK, Adobe marker (inverted inks)", JCS_YCCK, true},
    {"CMYK without Adobe marker (plain inks)", JCS_CMYK, false},
};

// The reference decode must show 4 components and the case's Adobe marker before its CMYK is
// turned to RGB with cmykReferenceAsRgb, so a fixture that wrote another file fails here and not
// as a colour mismatch.
TEST(JpegReader, FourComponentFilesBecomeRgb) {
    for (const CmykCase& c : kCmykCases) {
        SCOPED_TRACE(c.what);
        const JpegOptions o = cmyk(options(24, 18), c.file, c.adobe);
        const Bytes file = makeJpeg(o, testPixels(o.width, o.height, 4));
        const ReferenceDecode reference = referenceDecode(file);
        ASSERT_EQ(4, reference.components);
        ASSERT_EQ(c.adobe, reference.adobeMarker);
        const std::unique_ptr<Image> image = readJpeg(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(3, image->components);
        EXPECT_EQ(o.width * 3, image->stride);
        EXPECT_EQ(cmykReferenceAsRgb(reference), rowsTopDown(*image));
    }
}

TEST(JpegReader, InvertedCmykRedComesOutRed) {
    // Red is no cyan, full magenta and yellow, no black; inverted (as with an
    // Adobe marker) that is 255, 0, 0, 255.
    JpegOptions o = cmyk(options(16, 16), JCS_CMYK, true);
    Bytes pixels;
    for (int i = 0; i < o.width * o.height; ++i) pixels.insert(pixels.end(), {255, 0, 0, 255});
    const std::unique_ptr<Image> image = readJpeg(makeJpeg(o, pixels));
    ASSERT_TRUE(image);
    // The middle of the 16 x 16 block, with room for the lossy coding: red at least 245, green and
    // blue at most 10.
    const unsigned char* p = image->pixel(8, 8);
    EXPECT_GE(p[0], 245);
    EXPECT_LE(p[1], 10);
    EXPECT_LE(p[2], 10);
}

TEST(JpegReader, PicturesOfAnUnusualNumberOfChannelsGiveNoImage) {
    JpegOptions o = options(8, 8);
    o.input = o.file = JCS_UNKNOWN;
    o.inputComponents = 2;
    // Two channels in an unknown colour space are neither grey, RGB nor CMYK, and the read returns
    // null.
    EXPECT_FALSE(readJpeg(makeJpeg(o, testPixels(8, 8, 2))));
}

TEST(JpegReader, SizesBeyondASigned32BitCountGiveNoImage) {
    for (bool isProgressive : {false, true}) {
        SCOPED_TRACE(isProgressive ? "progressive" : "baseline");
        JpegOptions o = options(16, 16);
        o.progressive = isProgressive;
        Bytes file = makeJpeg(o, testPixels(16, 16, 3));
        // 65000 x 65000 is 4,225,000,000 pixels, above 2,147,483,647 before the 3 channels are
        // even counted.
        patchJpegSize(file, 65000, 65000);
        EXPECT_FALSE(readJpeg(file));
    }
}

TEST(JpegReader, TruncatedFileDecodesToItsFullSizeWithoutStalling) {
    for (const JpegOptions& o : {options(96, 80), progressive(options(96, 80)), restarts(options(96, 80), 1)}) {
        SCOPED_TRACE(o.progressive ? "progressive" : o.restartRows ? "restarts" : "baseline");
        Bytes file = makeJpeg(o, testPixels(o.width, o.height, 3));
        // Keeps 60% of the bytes; the image must still have its full 96 x 80 size, with the
        // missing part filled the way libjpeg fills it.
        file.resize(file.size() * 6 / 10);
        const std::unique_ptr<Image> image = readJpeg(file);
        ASSERT_TRUE(image);
        EXPECT_EQ(96, image->width);
        EXPECT_EQ(80, image->height);
        // libjpeg's own memory source also ends cut data with an
        // end-of-image marker, so both recover the same way.
        EXPECT_EQ(referenceDecode(file).rows, rowsTopDown(*image));
    }
}

TEST(JpegReader, SourceThatCannotOpenGivesNoImage) {
    CapturedMessages messages("f");
    FileDataSource source("missing/pano.jpg");
    EXPECT_FALSE(JpegReader().read(source));
    // The whole 'f' output is the one failure line.
    EXPECT_EQ("Unable to open file missing/pano.jpg", messages.joinedText());
}

struct MarkCase {
    int height;
    int marks;
};

// A mark follows each row written whose index from the bottom is 1, 101, 201...
const MarkCase kMarkCases[] = {{1, 0}, {2, 1}, {3, 1}, {100, 1}, {101, 1}, {102, 2}, {202, 3}, {345, 4}};

// The 'f' output is a header, one "." per mark and a closing "\n\n", hence marks + 2 messages; at
// height 102 rows 0 to 101 are written, so rows 1 and 101 give 2 marks, while at 101 only row 1
// does.
TEST(JpegReader, ReportsProgressInTheFileCategory) {
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.height);
        const Bytes file = makeJpeg(options(3, c.height), testPixels(3, c.height, 3));
        CapturedMessages messages("f");
        ASSERT_TRUE(readJpeg(file, "marks.jpg"));
        const auto& m = messages.messages();
        ASSERT_EQ(static_cast<size_t>(c.marks) + 2, m.size());
        char first[64];
        // The width and the height are each padded to four characters.
        std::snprintf(first, sizeof first, "Loading File marks.jpg (   3 x %4d): ", c.height);
        EXPECT_EQ(first, m.front().text);
        for (int i = 1; i <= c.marks; ++i) EXPECT_EQ(".", m[static_cast<size_t>(i)].text);
        EXPECT_EQ("\n\n", m.back().text);
    }
}

TEST(JpegReader, ReportsNothingWithoutTheFileCategory) {
    // Capturing only 't', 'v' and 'm' leaves the reader's 'f' messages out, so the list stays
    // empty.
    CapturedMessages messages("tvm");
    ASSERT_TRUE(readJpeg(makeJpeg(options(8, 120), testPixels(8, 120, 3))));
    EXPECT_TRUE(messages.messages().empty());
}

// The library's fatal errors come back as the failure, carrying its own
// text, and the reader goes on living: nothing is printed, nothing ends.
TEST(JpegReader, DataTheLibraryRejectsGivesTheLibrarysMessage) {
    const struct {
        const char* what;
        Bytes file;
        const char* reason;
    } cases[] = {
        // The first fill finds nothing and supplies the end-of-image marker.
        {"empty", {}, "Not a JPEG file: starts with 0xff 0xd9"},
        {"a TGA", makeTga(TgaHeader{}, {1, 2, 3}), "Not a JPEG file: starts with 0x00 0x00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("test.jpg", c.file.data(), c.file.size());
        ReadFailure failure;
        CapturedMessages messages("+");
        // A fatal library error must come back as DecoderFatal with the library's own text, with
        // nothing printed under "+".
        EXPECT_FALSE(JpegReader().read(source, &failure));
        EXPECT_EQ(failure.kind, ReadFailureKind::DecoderFatal);
        EXPECT_EQ(failure.reason, c.reason);
        EXPECT_TRUE(messages.messages().empty());
    }
}

TEST(JpegReader, HandsOverTheXmpPacket) {
    const std::string packet = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><pano/></x:xmpmeta>";
    Bytes file = makeJpeg(options(8, 8), testPixels(8, 8, 3));
    // An Exif APP1 first, which must not be taken for the packet, then XMP.
    Bytes markers;
    // An APP1 segment: its big-endian length counts the body plus the two length bytes.
    const auto app1 = [&markers](const std::string& body) {
        const size_t length = body.size() + 2;
        markers.insert(markers.end(), {0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                       static_cast<unsigned char>(length & 0xFF)});
        markers.insert(markers.end(), body.begin(), body.end());
    };
    // The Exif segment comes first so that a reader that took the first APP1 would fail.
    app1(std::string("Exif\0\0", 6) + "MM");
    // The signature's 29 bytes include its closing NUL, so the packet starts right after it.
    app1(std::string("http://ns.adobe.com/xap/1.0/", 29) + packet);
    // Offset 2 puts the segments just after the start-of-image marker.
    file.insert(file.begin() + 2, markers.begin(), markers.end());
    const std::unique_ptr<Image> image = readJpeg(file);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->xmp, packet);
    // A file with no XMP segment gives an empty packet.
    EXPECT_TRUE(readJpeg(makeJpeg(options(8, 8), testPixels(8, 8, 3)))->xmp.empty());
}

}  // namespace
