// The XMP packet each reader hands over with the picture, as the file holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "image/png_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"

namespace {

const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta><?xpacket end=\"w\"?>";

uint32_t crc32Of(const unsigned char* bytes, size_t count) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void appendBigEndian(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(value >> (24 - 8 * i)));
}

// An uncompressed iTXt chunk: keyword, 0, compression flag and method 0,
// empty language and translated keyword, then the text.
Bytes itxtChunk(const std::string& keyword, const std::string& text) {
    Bytes body(keyword.begin(), keyword.end());
    body.insert(body.end(), {0, 0, 0, 0, 0});
    body.insert(body.end(), text.begin(), text.end());
    Bytes chunk;
    appendBigEndian(chunk, static_cast<uint32_t>(body.size()));
    Bytes typed = {'i', 'T', 'X', 't'};
    typed.insert(typed.end(), body.begin(), body.end());
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    appendBigEndian(chunk, crc32Of(typed.data(), typed.size()));
    return chunk;
}

std::unique_ptr<Image> read(ImageReader& reader, const Bytes& file) {
    MemoryDataSource source("xmp", file.data(), file.size());
    return reader.read(source);
}

TEST(XmpPacket, PngCarriesItInAnITXtChunkBeforeOrAfterThePixels) {
    EncodedFixtures fixtures;
    const Bytes png = readFileBytes(fixtures.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    ASSERT_GT(png.size(), 45u);
    const Bytes chunk = itxtChunk("XML:com.adobe.xmp", kPacket);
    const Bytes other = itxtChunk("Comment", "not the packet");
    Bytes before = png;  // right after the 33 bytes of signature and IHDR
    before.insert(before.begin() + 33, chunk.begin(), chunk.end());
    before.insert(before.begin() + 33, other.begin(), other.end());
    Bytes after = png;  // just before IEND
    after.insert(after.end() - 12, chunk.begin(), chunk.end());
    PngReader reader;
    for (const Bytes* file : {&before, &after}) {
        const std::unique_ptr<Image> image = read(reader, *file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->xmp, kPacket);
    }
    const std::unique_ptr<Image> plain = read(reader, png);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->xmp.empty());
}

TEST(XmpPacket, TiffCarriesItInTag700) {
    EncodedFixtures fixtures;
    std::ofstream(fixtures.folder() + "/p.xmp") << kPacket;
    const Bytes tiff = readFileBytes(fixtures.make("convert rgb.ppm -profile xmp:p.xmp f.tif", "f.tif"));
    TiffReader reader;
    const std::unique_ptr<Image> image = read(reader, tiff);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->xmp, kPacket);
    const std::unique_ptr<Image> plain = read(reader, readFileBytes(fixtures.make("pnmtotiff -truecolor rgb.ppm > g.tif", "g.tif")));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->xmp.empty());
}

}  // namespace
