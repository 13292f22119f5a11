#include "image/tga_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"

namespace {

struct Picture {
    int width, height, components;
    Bytes rows;  // from the bottom row up, packed
};

std::unique_ptr<Image> readTga(const Bytes& file, const char* name = "test.tga") {
    MemoryDataSource source(name, file.data(), file.size());
    return TgaReader().read(source);
}

Picture pictureOf(const Image& image) {
    Bytes rows;
    for (int y = 0; y < image.height; ++y)
        rows.insert(rows.end(), image.pixel(0, y), image.pixel(0, y) + image.width * image.components);
    return {image.width, image.height, image.components, rows};
}

Bytes withTail(Bytes bytes, const Bytes& tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

struct ReadCase {
    const char* what;
    Bytes file;
    Picture want;
};

TgaHeader header(int type, int width, int height, int depth, int descriptor = 0) {
    TgaHeader h;
    h.imageType = type;
    h.width = width;
    h.height = height;
    h.depth = depth;
    h.descriptor = descriptor;
    return h;
}

const Bytes kTrailer = {0, 0, 0, 0, 0, 0, 0, 0, 'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O',
                        'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

const ReadCase kReadCases[] = {
    {"24 bits: blue, green, red become red, green, blue", makeTga(header(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}),
     {2, 1, 3, {3, 2, 1, 6, 5, 4}}},
    {"32 bits: alpha stays last", makeTga(header(2, 1, 2, 32, 8), {1, 2, 3, 4, 5, 6, 7, 8}),
     {1, 2, 4, {3, 2, 1, 4, 7, 6, 5, 8}}},
    {"8 bits grey: bytes unchanged", makeTga(header(3, 3, 2, 8), {1, 2, 3, 4, 5, 6}), {3, 2, 1, {1, 2, 3, 4, 5, 6}}},
    {"type 3 with 24 bits reads as colour", makeTga(header(3, 1, 1, 24), {1, 2, 3}), {1, 1, 3, {3, 2, 1}}},
    {"type 2 with 8 bits reads as luminance", makeTga(header(2, 2, 1, 8), {9, 8}), {2, 1, 1, {9, 8}}},
    {"bottom-up file: first file row is the bottom row", makeTga(header(3, 2, 2, 8), {1, 2, 3, 4}),
     {2, 2, 1, {1, 2, 3, 4}}},
    {"top-down file (descriptor bit 5) is turned upright", makeTga(header(3, 2, 3, 8, 0x20), {1, 2, 3, 4, 5, 6}),
     {2, 3, 1, {5, 6, 3, 4, 1, 2}}},
    {"top-down 24-bit file", makeTga(header(2, 1, 2, 24, 0x20), {1, 2, 3, 4, 5, 6}), {1, 2, 3, {6, 5, 4, 3, 2, 1}}},
    {"image ID is skipped", makeTga(header(3, 2, 1, 8), {7, 9}, {0xAA, 0xBB, 0xCC}), {2, 1, 1, {7, 9}}},
    {"255-byte image ID is skipped", makeTga(header(2, 1, 1, 24), {1, 2, 3}, Bytes(255, 0xAA)), {1, 1, 3, {3, 2, 1}}},
    {"trailer after the pixels is ignored", withTail(makeTga(header(2, 1, 1, 32, 8), {1, 2, 3, 4}), kTrailer),
     {1, 1, 4, {3, 2, 1, 4}}},
};

TEST(TgaReader, ReadsUncompressedPictures) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        CapturedMessages messages("f");
        const std::unique_ptr<Image> image = readTga(c.file);
        ASSERT_TRUE(image);
        const Picture got = pictureOf(*image);
        EXPECT_EQ(c.want.width, got.width);
        EXPECT_EQ(c.want.height, got.height);
        EXPECT_EQ(c.want.components, got.components);
        EXPECT_EQ(1, image->alignment);
        EXPECT_EQ(image->width * image->components, image->stride);
        EXPECT_EQ(c.want.rows, got.rows);
        EXPECT_TRUE(messages.messages().empty());
    }
}

Bytes cut(Bytes bytes, size_t keep) {
    bytes.resize(keep);
    return bytes;
}

struct RefusedCase {
    const char* what;
    Bytes file;
};

const Bytes kGood = makeTga(header(2, 2, 2, 24), Bytes(12, 0x40));

const RefusedCase kRefusedCases[] = {
    {"empty file", {}},
    {"cut inside the first three bytes", cut(kGood, 2)},
    {"cut before the size fields", cut(kGood, 11)},
    {"cut inside the size fields", cut(kGood, 15)},
    {"cut before the descriptor", cut(kGood, 17)},
    {"header only", cut(kGood, 18)},
    {"pixel block one byte short", cut(kGood, kGood.size() - 1)},
    {"pixel block short by the skipped image ID", makeTga(header(3, 2, 1, 8), {7}, {0xAA})},
    {"zero width", makeTga(header(2, 0, 5, 24), Bytes(30, 1))},
    {"zero height", makeTga(header(3, 5, 0, 8), Bytes(30, 1))},
    {"65535 x 65535 x 4 does not fit a signed 32-bit count", makeTga(header(2, 65535, 65535, 32), Bytes(64, 1))},
    {"header promises far more than the file holds", makeTga(header(2, 20000, 20000, 32), Bytes(64, 1))},
};

TEST(TgaReader, RefusesFilesItCannotReadWhole) {
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.what);
        CapturedMessages messages("f");
        EXPECT_FALSE(readTga(c.file));
        EXPECT_TRUE(messages.messages().empty()) << messages.joinedText();
    }
}

TEST(TgaReader, SizeOverflowIsRefusedEvenWhenTheSourceDoesNotKnowItsLength) {
    // Were the product computed in 32 bits or not checked, this would ask
    // for an impossible buffer and end the program for want of memory.
    const Bytes file = makeTga(header(2, 65535, 65535, 32), Bytes(64, 1));
    UnsizedDataSource source("unsized.tga", file);
    CapturedMessages messages("f");
    EXPECT_FALSE(TgaReader().read(source));
    EXPECT_TRUE(messages.messages().empty());
}

TEST(TgaReader, UnsizedSourceCutShortGivesNoImage) {
    const Bytes file = cut(kGood, kGood.size() - 3);
    UnsizedDataSource source("unsized.tga", file);
    EXPECT_FALSE(TgaReader().read(source));
}

struct RejectedCase {
    const char* what;
    int colourMapType, imageType;
};

const RejectedCase kRejectedCases[] = {
    {"run-length coded true colour", 0, 10},
    {"run-length coded grey", 0, 11},
    {"colour mapped", 1, 1},
    {"colour map on a true-colour file", 1, 2},
    {"no image data", 0, 0},
};

TEST(TgaReader, RejectsCompressedAndColourMappedFilesWithAReport) {
    for (const RejectedCase& c : kRejectedCases) {
        SCOPED_TRACE(c.what);
        TgaHeader h = header(c.imageType, 1, 1, 24);
        h.colourMapType = c.colourMapType;
        CapturedMessages messages("f");
        EXPECT_FALSE(readTga(makeTga(h, {1, 2, 3}), "pics/odd.tga"));
        ASSERT_EQ(1u, messages.messages().size());
        EXPECT_EQ("Debug Output", messages.messages()[0].caption);
        EXPECT_EQ("pics/odd.tga is not a  *.tga File\n", messages.messages()[0].text);
    }
}

TEST(TgaReader, UnsupportedDepthIsRefusedWithItsReason) {
    for (int depth : {16, 15, 0, 1, 48}) {
        SCOPED_TRACE(depth);
        const Bytes file = makeTga(header(2, 1, 1, depth), Bytes(8, 1));
        CapturedMessages messages("+");
        MemoryDataSource source("test.tga", file.data(), file.size());
        ReadFailure failure;
        EXPECT_FALSE(TgaReader().read(source, &failure));
        EXPECT_EQ(failure.kind, ReadFailureKind::Unsupported);
        EXPECT_EQ(failure.reason, "TGA pictures of " + std::to_string(depth) +
                                      " bits a pixel are not supported: only 8, 24 and 32.");
        EXPECT_TRUE(messages.messages().empty());
    }
}

TEST(TgaReader, EveryRefusalSaysWhy) {
    const struct {
        const char* what;
        Bytes file;
        ReadFailureKind kind;
        const char* reason;
    } cases[] = {
        {"empty", {}, ReadFailureKind::Damaged, "The file ends early: it is cut short or damaged."},
        {"cut in the header", Bytes(10, 0), ReadFailureKind::Damaged, "The file ends early: it is cut short or damaged."},
        {"run-length", makeTga(header(10, 1, 1, 24), Bytes(4, 1)), ReadFailureKind::Unsupported,
         "Run-length coded TGA pictures (type 10) are not supported: only uncompressed ones."},
        {"colour-mapped", makeTga(header(1, 1, 1, 8), Bytes(4, 1)), ReadFailureKind::Unsupported,
         "Colour-mapped TGA pictures are not supported."},
        {"type 5", makeTga(header(5, 1, 1, 24), Bytes(4, 1)), ReadFailureKind::Unsupported,
         "TGA pictures of type 5 are not supported: only types 2 (true colour) and 3 (grey)."},
        {"no pixels", makeTga(header(2, 0, 4, 24), Bytes(4, 1)), ReadFailureKind::Damaged,
         "The TGA file declares a picture of 0 x 4 pixels."},
        {"cut in the pixels", makeTga(header(2, 4, 4, 24), Bytes(47, 1)), ReadFailureKind::Damaged,
         "The file ends early: it is cut short or damaged."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDataSource source("test.tga", c.file.data(), c.file.size());
        ReadFailure failure;
        EXPECT_FALSE(TgaReader().read(source, &failure));
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.reason, c.reason);
    }
}

}  // namespace
