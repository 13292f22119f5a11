// The Exif Orientation tag read from hand-written APP1 payloads: both byte
// orders, every value, and blocks that must give the upright default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/exif_orientation.h"

namespace {

using Bytes = std::vector<unsigned char>;

// "Exif\0\0", a TIFF header in the given byte order and IFD0 with one entry:
// `tag` of `type` holding `count` values, the first of which is `value`.
Bytes exifBlock(bool bigEndian, unsigned tag, unsigned type, unsigned count, unsigned value) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        if (bigEndian) b.insert(b.end(), {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)});
        else b.insert(b.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)});
    };
    const auto u32 = [&](unsigned v) {
        if (bigEndian) { u16(v >> 16); u16(v & 0xFFFF); }
        else { u16(v & 0xFFFF); u16(v >> 16); }
    };
    const unsigned char order = bigEndian ? 'M' : 'I';
    b.insert(b.end(), {order, order});
    u16(42);
    u32(8);  // IFD0 right after the header
    u16(1);  // one entry
    u16(tag);
    u16(type);
    u32(count);
    u16(value);  // a SHORT sits left-justified in the 4-byte value field
    u16(0);
    u32(0);  // no next IFD
    return b;
}

constexpr unsigned kOrientation = 0x0112, kShort = 3, kLong = 4;

struct Case {
    const char* label;
    Bytes block;
    int expected;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    for (unsigned v = 1; v <= 8; ++v) {
        c.push_back({"little_endian", exifBlock(false, kOrientation, kShort, 1, v), static_cast<int>(v)});
        c.push_back({"big_endian", exifBlock(true, kOrientation, kShort, 1, v), static_cast<int>(v)});
    }
    c.push_back({"value_0", exifBlock(false, kOrientation, kShort, 1, 0), 1});
    c.push_back({"value_9", exifBlock(false, kOrientation, kShort, 1, 9), 1});
    c.push_back({"value_65535", exifBlock(true, kOrientation, kShort, 1, 65535), 1});
    c.push_back({"other_tag_only", exifBlock(false, 0x0100, kShort, 1, 6), 1});
    c.push_back({"orientation_as_long", exifBlock(false, kOrientation, kLong, 1, 6), 1});
    Bytes notExif = exifBlock(false, kOrientation, kShort, 1, 6);
    notExif[0] = 'X';
    c.push_back({"not_exif", notExif, 1});
    Bytes truncated = exifBlock(false, kOrientation, kShort, 1, 6);
    truncated.resize(14);
    c.push_back({"truncated_in_ifd", truncated, 1});
    c.push_back({"header_only", Bytes{'E', 'x', 'i', 'f', 0, 0}, 1});
    c.push_back({"empty", Bytes{}, 1});
    Bytes loop = exifBlock(true, kOrientation, kShort, 1, 3);
    loop[loop.size() - 1] = 8;  // the next IFD is IFD0 again
    c.push_back({"ifd_chain_loops", loop, 3});
    return c;
}

TEST(ExifOrientation, ReadsTheTagOrGivesUpright) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(exifOrientation(c.block.empty() ? nullptr : c.block.data(), c.block.size()), c.expected)
            << "block of " << c.block.size() << " bytes";
    }
}

}  // namespace
