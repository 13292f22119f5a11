// Damaged and unsupported PNG and TIFF files: each is refused with its
// reason, never shown half-empty, and sizes a file cannot hold are refused
// before anything is allocated for them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "image/png_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/png_chunks.h"

namespace {

// The exact reason expected whenever a PNG or TIFF file is cut short; the TIFF case whose
// directory offset points past the end gives the same text.
const char kEndsEarly[] = "The file ends early: it is cut short or damaged.";

// Copies only the first `keep` bytes, so `keep` must not exceed the size. Example: cut(png, 5)
// keeps five of the eight PNG signature bytes.
Bytes cut(const Bytes& bytes, size_t keep) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep)); }

// Takes its copy by value and inverts every bit of one byte, so `at` must be inside the file. At
// 30 in a PNG this lands in the header CRC: signature 0–7, length 8–11, type 12–15, header data
// 16–28, CRC 29–32.
Bytes flipped(Bytes bytes, size_t at) {
    bytes[at] ^= 0xFF;
    return bytes;
}

// One refusal to check: a label for the trace, the file's bytes, and the kind and reason the
// reader must report.
struct BadCase {
    std::string what;
    Bytes file;
    ReadFailureKind kind;
    std::string reason;  // whole text, or "~text" for a beginning
};

// Wraps the bytes in a memory source and reads them. It fails the current test if a picture comes
// back, and returns the failure so its kind and reason can be compared.
ReadFailure readWith(ImageReader& reader, const Bytes& file) {
    MemoryDataSource source("bad", file.data(), file.size());
    ReadFailure failure;
    const std::unique_ptr<Image> image = reader.read(source, &failure);
    EXPECT_FALSE(image) << "a picture was returned";
    return failure;
}

// Reasons are matched whole unless they start with '~'. In that case only the failure's first
// size-1 characters must equal the text after the '~'. For example, "~The PNG file is damaged ("
// checks 25 characters and leaves the detail in parentheses free.
void expectRefusals(ImageReader& reader, const std::vector<BadCase>& cases) {
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ReadFailure failure = readWith(reader, c.file);
        EXPECT_EQ(failure.kind, c.kind);
        if (c.reason[0] == '~')
            EXPECT_EQ(failure.reason.substr(0, c.reason.size() - 1), c.reason.substr(1)) << failure.reason;
        else
            EXPECT_EQ(failure.reason, c.reason);
    }
}

// Shares one EncodedFixtures across the suite. It is created before the first test and deleted
// after the last, so made() is only valid between SetUpTestSuite and TearDownTestSuite.
class BadFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fixtures_ = new EncodedFixtures(); }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    static Bytes made(const char* recipe, const char* output) { return readFileBytes(fixtures_->make(recipe, output)); }
    static EncodedFixtures* fixtures_;
};
EncodedFixtures* BadFilesTest::fixtures_ = nullptr;

TEST_F(BadFilesTest, PngRefusalsSayWhy) {
    const Bytes png = made("pnmtopng -force rgb.ppm > f.png", "f.png");
    const Bytes grey = made("pnmtopng grey.pgm > f.png", "f.png");
    // The cuts at 20, at the middle and 12 or 13 bytes from the end must fall in different parts
    // of the file, which needs a file of some size.
    ASSERT_GT(png.size(), 200u);
    using K = ReadFailureKind;
    PngReader reader;
    // The last 12 bytes of a PNG are its end chunk, so png.size() - 13 is the last CRC byte of the
    // chunk before it. The expected reason says that chunk is IDAT.
    expectRefusals(reader, {
        {"empty", {}, K::Damaged, "The file is empty."},
        {"cut in the signature", cut(png, 5), K::Damaged, kEndsEarly},
        {"cut in the header", cut(png, 20), K::Damaged, kEndsEarly},
        {"cut in the pixels", cut(png, png.size() / 2), K::Damaged, kEndsEarly},
        {"cut before its end chunk", cut(png, png.size() - 12), K::Damaged, kEndsEarly},
        {"wrong header CRC", flipped(png, 30), K::Damaged, "The PNG file is damaged (IHDR: CRC error)."},
        {"wrong pixel CRC", flipped(png, png.size() - 13), K::Damaged, "The PNG file is damaged (IDAT: CRC error)."},
        {"65535 x 65535", pngDeclaring(png, 65535, 65535), K::TooLarge,
         "The picture is larger than this viewer can hold: 65535 x 65535 pixels."},
        {"30000 x 20000 in a few hundred bytes", pngDeclaring(grey, 30000, 20000), K::Damaged,
         "The file is too short for the 30000 x 20000 pixels it declares."},
        {"no width", pngDeclaring(png, 0, 10), K::Damaged, "~The PNG file is damaged ("},
        {"not a PNG", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, K::Damaged,
         "This is not a PNG file: its first bytes are not a PNG signature."},
    });
}

// Five rows a strip gives several strips. The LZW file checks cuts inside compressed pixel data as
// well.
TEST_F(BadFilesTest, TiffRefusalsSayWhy) {
    const Bytes strips = made("pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > f.tif", "f.tif");
    const Bytes lzw = made("pnmtotiff -truecolor -lzw rgb.ppm > f.tif", "f.tif");
    using K = ReadFailureKind;
    TiffReader reader;
    // The last two cases are bare little-endian headers ('II', 42). One has a directory offset of
    // 0x7FFFFFFF, far beyond its eight bytes; the other has an offset of 0.
    expectRefusals(reader, {
        {"empty", {}, K::Damaged, "The file is empty."},
        {"cut in the header", cut(strips, 6), K::Damaged, kEndsEarly},
        {"cut in the pixels", cut(strips, strips.size() / 2), K::Damaged, kEndsEarly},
        {"LZW cut in the pixels", cut(lzw, lzw.size() / 2), K::Damaged, kEndsEarly},
        {"65535 x 65535",
         made("pnmtotiff -truecolor rgb.ppm > f.tif && tiffset -s 256 65535 f.tif && tiffset -s 257 65535 f.tif", "f.tif"),
         K::TooLarge, "The picture is larger than this viewer can hold: 65535 x 65535 pixels."},
        {"20000 x 20000 in a small LZW file",
         made("pnmtotiff -lzw grey.pgm > f.tif && tiffset -s 256 20000 f.tif && tiffset -s 257 20000 f.tif", "f.tif"),
         K::Damaged, "The file is too short for the 20000 x 20000 pixels it declares."},
        {"floating-point samples", made("convert rgb.ppm -define quantum:format=floating-point -depth 32 f.tif; test -s f.tif", "f.tif"),
         K::Unsupported, "TIFF pictures of floating-point samples (32 bits) are not supported."},
        {"CMYK", made("convert rgb.ppm -colorspace CMYK f.tif", "f.tif"), K::Unsupported,
         "TIFF pictures of photometric interpretation 5 (such as CMYK or Lab) are not supported."},
        {"one bit a sample", made("pgmtopbm -threshold grey.pgm | pnmtotiff > f.tif", "f.tif"), K::Unsupported,
         "TIFF pictures of 1 bits a sample are not supported: only 8 and 16."},
        {"directory past the end", Bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}, K::Damaged, kEndsEarly},
        {"no directory", Bytes{'I', 'I', 42, 0, 0, 0, 0, 0}, K::Damaged, "~The TIFF file is damaged ("},
    });
}

// Sizes a file cannot hold are refused before the picture is allocated: in
// a child that may map only 64 MB more, the 1.2 GB or 3.6 GB pictures these
// headers declare would fail as OutOfMemory if they were attempted.
TEST_F(BadFilesTest, AbsurdSizesAreRefusedBeforeAllocating) {
    // 60000 x 20000 grey samples of one byte each would need 1.2e9 bytes, far beyond the 64 MB the
    // child may map.
    const Bytes png = pngDeclaring(made("pnmtopng grey.pgm > f.png", "f.png"), 60000, 20000);
    const Bytes tiff =
        made("pnmtotiff -lzw grey.pgm > f.tif && tiffset -s 256 60000 f.tif && tiffset -s 257 20000 f.tif", "f.tif");
    // The reader is picked by comparing the pointer with &png. Both readers are built in each
    // child, and the unused one just goes away.
    for (const Bytes* file : {&png, &tiff}) {
        // The child exits 0 only when the read is refused as Damaged. An OutOfMemory refusal, a
        // returned picture or a crash gives another outcome, and the empty matcher accepts any
        // standard error.
        EXPECT_EXIT(
            {
                limitAddressSpace(64LL << 20);
                PngReader pngReader;
                TiffReader tiffReader;
                ImageReader& reader = file == &png ? static_cast<ImageReader&>(pngReader) : tiffReader;
                MemoryDataSource source("big", file->data(), file->size());
                ReadFailure failure;
                const bool read = reader.read(source, &failure) != nullptr;
                std::exit(!read && failure.kind == ReadFailureKind::Damaged ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

}  // namespace
