// Tiny files that declare enormous pictures are refused by each reader's own
// check of the sizes against what the file can hold, before the reader or
// its library sets aside memory for them. Each case runs in a death-test
// child that may map only a little more than it has: an allocation of the
// declared size fails there and shows as another cause (a library's "out of
// memory", or "not enough Memory!") instead of the refusal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/jpeg_reader.h"
#include "image/png_reader.h"
#include "image/tga_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/image/png_chunks.h"

namespace {

constexpr long long kHeadroom = 48LL << 20;

const char kTooShort[] = "The file is too short for the ";

struct AbsurdCase {
    std::string what;
    Bytes file;
    std::function<std::unique_ptr<ImageReader>()> reader;
    ReadFailureKind kind;
    std::string reasonStart;
};

std::vector<AbsurdCase> absurdCases() {
    const EncodedFixtures encoded;
    const auto made = [&encoded](const char* recipe, const char* output) {
        return readFileBytes(encoded.make(recipe, output));
    };
    const auto png = [] { return std::make_unique<PngReader>(); };
    const auto jpeg = [] { return std::make_unique<JpegReader>(); };
    const auto tiff = [] { return std::make_unique<TiffReader>(); };
    const Bytes plainPng = made("pnmtopng -force rgb.ppm > f.png", "f.png");
    const Bytes interlacedPng = made("pnmtopng -force -interlace rgb.ppm > f.png", "f.png");
    JpegOptions baseline;
    baseline.width = baseline.height = 16;
    JpegOptions progressive = baseline;
    progressive.progressive = true;
    Bytes baselineJpeg = makeJpeg(baseline, testPixels(16, 16, 3));
    Bytes progressiveJpeg = makeJpeg(progressive, testPixels(16, 16, 3));
    patchJpegSize(baselineJpeg, 20000, 20000);
    patchJpegSize(progressiveJpeg, 20000, 20000);
    TgaHeader tga;
    tga.width = tga.height = 20000;
    tga.depth = 32;
    const std::string tooLarge = "The picture is larger than this viewer can hold: ";
    return {
        {"PNG of 2147483647 x 1", pngDeclaring(plainPng, 2147483647u, 1), png, ReadFailureKind::TooLarge,
         tooLarge + "2147483647 x 1 pixels."},
        {"PNG of 700000000 x 1", pngDeclaring(plainPng, 700000000u, 1), png, ReadFailureKind::Damaged, kTooShort},
        {"PNG of 20000 x 20000", pngDeclaring(plainPng, 20000, 20000), png, ReadFailureKind::Damaged, kTooShort},
        {"interlaced PNG of 20000 x 20000", pngDeclaring(interlacedPng, 20000, 20000), png, ReadFailureKind::Damaged,
         kTooShort},
        {"baseline JPEG of 20000 x 20000", baselineJpeg, jpeg, ReadFailureKind::Damaged, kTooShort},
        {"progressive JPEG of 20000 x 20000", progressiveJpeg, jpeg, ReadFailureKind::Damaged, kTooShort},
        {"TGA of 20000 x 20000", makeTga(tga, Bytes(4096, 0x80)), [] { return std::make_unique<TgaReader>(); },
         ReadFailureKind::Damaged, kFileEndsEarly},
        {"TIFF of 20000 x 20000",
         made("pnmtotiff -truecolor rgb.ppm > f.tif && tiffset -s 278 20000 f.tif && tiffset -s 256 20000 f.tif"
              " && tiffset -s 257 20000 f.tif",
              "f.tif"),
         tiff, ReadFailureKind::Damaged, kTooShort},
    };
}

// Reads in the child; exit code 0 when the read was refused with the
// expected cause, otherwise 2 with the cause it gave on standard error.
[[noreturn]] void readInLimitedChild(const AbsurdCase& c) {
    limitAddressSpace(kHeadroom);
    MemoryDataSource source("absurd", c.file.data(), c.file.size());
    ReadFailure failure;
    const bool read = c.reader()->read(source, &failure) != nullptr;
    const bool refused = !read && failure.kind == c.kind && failure.reason.rfind(c.reasonStart, 0) == 0;
    if (!refused) std::fprintf(stderr, "read %d, kind %d: %s\n", read, static_cast<int>(failure.kind), failure.reason.c_str());
    std::exit(refused ? 0 : 2);
}

TEST(AbsurdSizesDeathTest, EveryReaderRefusesThemBeforeAllocating) {
    for (const AbsurdCase& c : absurdCases()) {
        ASSERT_LT(c.file.size(), 8192u) << c.what;
        EXPECT_EXIT(readInLimitedChild(c), testing::ExitedWithCode(0), "^$") << c.what;
    }
}

}  // namespace
