/*
 * Checks how Image lays out and copies its buffer. Stride is each row's bytes rounded up to the
 * alignment. Sizes whose byte count would pass a signed 32-bit int, or that have a zero side, give
 * an invalid, empty image. Copies and assignments get their own bytes. The write helpers put row
 * spans, rows and columns at given offsets, in the order the rows are stored in memory.
 */
#include "image/image.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

// One expected layout: the size and alignment handed to Image, then the stride and total byte
// count it should report.
struct StrideCase {
    int width, height, components, alignment;
    int stride;
    size_t bytes;
};

// Worked case: 3 pixels of 3 bytes make 9 row bytes, rounded up to 12 at alignment 4, so 2 rows
// take 24; at alignment 1 the stride stays 9. The last case is a 1801-pixel-wide row of 1801 x 3 =
// 5403 bytes.
const StrideCase kStrideCases[] = {
    {3, 2, 3, 4, 12, 24},
    {3, 2, 3, 1, 9, 18},
    {1, 1, 1, 4, 4, 4},
    {5, 3, 4, 4, 20, 60},
    {7, 2, 1, 4, 8, 16},
    {7, 2, 1, 1, 7, 14},
    {1801, 345, 3, 1, 5403, 5403u * 345u},
};

TEST(Image, StrideIsRowBytesRoundedUpToAlignment) {
    for (const StrideCase& c : kStrideCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.components << " align " << c.alignment);
        const Image image(c.width, c.height, c.components, c.alignment);
        ASSERT_TRUE(image.valid());
        EXPECT_EQ(c.stride, image.stride);
        EXPECT_EQ(c.bytes, image.byteCount());
        EXPECT_EQ(c.alignment, image.alignment);
        // The last pixel is at (height - 1) * stride plus (width - 1) * components, so row padding
        // is stepped over: for 5x3x4 at alignment 4 that is 2 * 20 + 4 * 4 = 56.
        EXPECT_EQ(image.data.get() + (c.height - 1) * c.stride + (c.width - 1) * c.components,
                  image.pixel(c.width - 1, c.height - 1));
    }
}

TEST(Image, SizesThatDoNotFitASigned32BitCountGiveNoBuffer) {
    // 65536 x 32768 is exactly 2^31 and 46341 squared is 2147488281, both just past INT_MAX.
    // INT_MAX x 2 overflows through the components. A zero side is invalid too.
    const int cases[][4] = {{65536, 32768, 1, 1}, {46341, 46341, 1, 1}, {INT_MAX, 1, 2, 1}, {0, 5, 3, 1}, {5, 0, 3, 1}};
    for (const auto& c : cases) {
        const Image image(c[0], c[1], c[2], c[3]);
        EXPECT_FALSE(image.valid()) << c[0] << "x" << c[1] << "x" << c[2];
        EXPECT_EQ(0u, image.byteCount());
    }
}

// Byte i holds seed + i modulo 256, padding included, so a byte copied to the wrong place shows.
Image filled(int width, int height, int components, int alignment, unsigned char seed) {
    Image image(width, height, components, alignment);
    for (size_t i = 0; i < image.byteCount(); ++i) image.data[i] = static_cast<unsigned char>(seed + i);
    return image;
}

TEST(Image, CopyIsDeep) {
    const Image original = filled(3, 2, 3, 4, 10);
    Image copy(original);
    EXPECT_NE(original.data.get(), copy.data.get());
    EXPECT_EQ(original.stride, copy.stride);
    EXPECT_EQ(original.alignment, copy.alignment);
    ASSERT_EQ(original.byteCount(), copy.byteCount());
    EXPECT_EQ(0, std::memcmp(original.data.get(), copy.data.get(), copy.byteCount()));
    // Writing to the copy must leave the original's first byte, 10, as it was.
    copy.data[0] = 99;
    EXPECT_EQ(10, original.data[0]);
}

TEST(Image, AssignmentTakesTheSourcesSizeStrideAndBytes) {
    const Image source = filled(5, 3, 1, 4, 1);  // stride 8
    Image target = filled(2, 7, 4, 1, 200);
    target = source;
    EXPECT_EQ(5, target.width);
    EXPECT_EQ(3, target.height);
    EXPECT_EQ(1, target.components);
    EXPECT_EQ(4, target.alignment);
    EXPECT_EQ(8, target.stride);
    ASSERT_EQ(24u, target.byteCount());
    EXPECT_NE(source.data.get(), target.data.get());
    EXPECT_EQ(0, std::memcmp(source.data.get(), target.data.get(), 24));
}

TEST(Image, SelfAssignmentKeepsTheBytes) {
    Image image = filled(2, 2, 3, 1, 5);
    const Image& same = image;
    image = same;
    ASSERT_TRUE(image.valid());
    // Of the 12 bytes from seed 5, byte 11 is 16, so the whole buffer survives, not just its first
    // byte.
    EXPECT_EQ(5, image.data[0]);
    EXPECT_EQ(16, image.data[11]);
}

TEST(Image, WriteRectCopiesRowSpansFromAStridedSource) {
    Image image(4, 3, 2, 4);
    std::memset(image.data.get(), 0, image.byteCount());
    // Two rows of two pixels, 6 bytes apart in the source (2 bytes of padding).
    const unsigned char src[] = {1, 2, 3, 4, 0xEE, 0xEE, 5, 6, 7, 8};
    // Puts a 2 x 2 rectangle at pixel (1, 1), reading source rows 6 bytes apart. Each row's 4
    // bytes land at y * 8 + 1 * 2, and the 0xEE padding is never copied.
    image.writeRect(1, 1, 2, 2, src, 6);
    const std::vector<unsigned char> want = {0, 0, 0, 0, 0, 0, 0, 0,  //
                                             0, 0, 1, 2, 3, 4, 0, 0,  //
                                             0, 0, 5, 6, 7, 8, 0, 0};
    EXPECT_EQ(want, std::vector<unsigned char>(image.data.get(), image.data.get() + image.byteCount()));
}

TEST(Image, WriteRowAndWriteColumnPlacePixels) {
    Image image(3, 3, 1, 1);
    std::memset(image.data.get(), 0, image.byteCount());
    const unsigned char row[] = {1, 2, 3};
    image.writeRow(0, 2, 3, row);
    const unsigned char column[] = {7, 0xEE, 8, 0xEE};
    // Column 2 from row 0, two pixels, stepping 2 bytes through the source, so 7 and 8 are taken
    // and the 0xEE bytes skipped; the row before went into the third stored row.
    image.writeColumn(2, 0, 2, column, 2);
    const std::vector<unsigned char> want = {0, 0, 7,  //
                                             0, 0, 8,  //
                                             1, 2, 3};
    EXPECT_EQ(want, std::vector<unsigned char>(image.data.get(), image.data.get() + image.byteCount()));
}

}  // namespace
