// The XMP packet each reader hands over with the picture, as the file holds it.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "image/png_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/png_chunks.h"

namespace {

// A packet that declares no properties, so equality below checks that the reader hands over the
// packet's text unchanged.
const std::string kPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta><?xpacket end=\"w\"?>";

// Reads `file` from memory; the result is null when the reader rejects it.
std::unique_ptr<Image> read(ImageReader& reader, const Bytes& file) {
    MemoryDataSource source("xmp", file.data(), file.size());
    return reader.read(source);
}

TEST(XmpPacket, PngCarriesItInAnITXtChunkBeforeOrAfterThePixels) {
    EncodedFixtures fixtures;
    const Bytes png = readFileBytes(fixtures.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    // The 8-byte signature, 25-byte header chunk and 12-byte end chunk make 45 bytes, so a larger
    // file also holds the pixel data the chunks are placed around.
    ASSERT_GT(png.size(), 45u);
    const Bytes chunk = itxtChunk("XML:com.adobe.xmp", kPacket);
    const Bytes other = itxtChunk("Comment", "not the packet");
    // The packet sits after the header next to an unrelated iTXt chunk, so it must be picked by
    // its keyword, not by being an iTXt chunk.
    const Bytes before = withChunkAfterHeader(withChunkAfterHeader(png, chunk), other);
    const Bytes after = withChunkBeforeEnd(png, chunk);
    PngReader reader;
    for (const Bytes* file : {&before, &after}) {
        const std::unique_ptr<Image> image = read(reader, *file);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->xmp, kPacket);
    }
    // With no packet chunk, the reader leaves the field empty.
    const std::unique_ptr<Image> plain = read(reader, png);
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->xmp.empty());
}

TEST(XmpPacket, TiffCarriesItInTag700) {
    EncodedFixtures fixtures;
    std::ofstream(fixtures.folder() + "/p.xmp") << kPacket;
    // The packet written from p.xmp is read back from the TIFF's tag 700.
    const Bytes tiff = readFileBytes(fixtures.make("convert rgb.ppm -profile xmp:p.xmp f.tif", "f.tif"));
    TiffReader reader;
    const std::unique_ptr<Image> image = read(reader, tiff);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->xmp, kPacket);
    // pnmtotiff writes no packet, so the field stays empty.
    const std::unique_ptr<Image> plain = read(reader, readFileBytes(fixtures.make("pnmtotiff -truecolor rgb.ppm > g.tif", "g.tif")));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->xmp.empty());
}

}  // namespace
