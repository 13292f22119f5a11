// PNG and TIFF files of every kind, and JPEGs in each Exif orientation, the readers take, written by independent
// encoders, decoded by the program's readers and compared pixel for pixel
// with ImageMagick's decoding of the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "image/image_loading.h"
#include "image/png_reader.h"
#include "image/tiff_reader.h"
#include "tests/image/encoded_fixtures.h"

namespace {

// Only the lossy cases loosen the exact match: JPEG compression inside TIFF allows 8 and
// associated alpha allows 2, while every other row must match ImageMagick sample for sample.
struct FixtureCase {
    const char* label;
    const char* recipe;  // shell commands in the fixture folder that write `output`
    const char* output;
    int components;      // what the reader must give
    int tolerance;       // largest difference a sample may show
};

// s.tif is an 8-bit RGB TIFF in strips of 5 rows, the start of most TIFF
// recipes; pnmtopng and pnmtotiff pick a palette for few.ppm by themselves.
#define STRIPS "pnmtotiff -truecolor -rowsperstrip 5 rgb.ppm > s.tif && "
// A JPEG whose Exif block holds Orientation N, written by PIL (Debian's own
// Python, where python3-pil is installed).
#define EXIF_JPEG(N)                                                                                \
    "/usr/bin/python3 -c \"from PIL import Image; e = Image.Exif(); e[274] = " #N                     \
    "; Image.open('rgb.ppm').save('f.jpg', quality=95, exif=e.tobytes())\""
// Components 4 marks cases with an alpha channel or a transparent colour, 1 marks grey without
// either, and 3 covers the rest, including palettes, which the reader must expand to RGB. The
// orientation cases check that the reader turns the picture upright as -auto-orient does, which
// for values 5 to 8 also swaps width and height. tiff_first_page puts the few.ppm page after
// s.tif, so the reader must return the first page.
const FixtureCase kCases[] = {
    {"png_grey8", "pnmtopng grey.pgm > f.png", "f.png", 1, 0},
    {"png_grey1", "pgmtopbm -threshold grey.pgm | pnmtopng > f.png", "f.png", 1, 0},
    {"png_grey16", "pnmtopng grey16.pgm > f.png", "f.png", 1, 0},
    {"png_grey_alpha", "pnmtopng -force -alpha alpha.pgm grey.pgm > f.png", "f.png", 4, 0},
    {"png_grey_trns", "pnmtopng -force -transparent =rgb:00/00/00 grey.pgm > f.png", "f.png", 4, 0},
    {"png_rgb8", "pnmtopng -force rgb.ppm > f.png", "f.png", 3, 0},
    {"png_rgb16", "pnmtopng rgb16.ppm > f.png", "f.png", 3, 0},
    {"png_rgba", "pnmtopng -force -alpha alpha.pgm rgb.ppm > f.png", "f.png", 4, 0},
    {"png_rgb_trns", "pnmtopng -force -transparent =rgb:00/00/11 rgb.ppm > f.png", "f.png", 4, 0},
    {"png_palette", "pnmtopng few.ppm > f.png", "f.png", 3, 0},
    {"png_palette_trns", "pnmtopng -transparent =rgb:ff/00/00 few.ppm > f.png", "f.png", 4, 0},
    {"png_interlaced", "pnmtopng -force -interlace rgb.ppm > f.png", "f.png", 3, 0},
    {"png_interlaced_rgba", "pnmtopng -force -interlace -alpha alpha.pgm rgb.ppm > f.png", "f.png", 4, 0},
    {"tiff_rgb8", STRIPS "cp s.tif f.tif", "f.tif", 3, 0},
    {"tiff_rgb8_big_endian", STRIPS "tiffcp -B s.tif f.tif", "f.tif", 3, 0},
    {"tiff_rgb16", "pnmtotiff -rowsperstrip 4 rgb16.ppm > f.tif", "f.tif", 3, 0},
    {"tiff_grey8", "pnmtotiff grey.pgm > f.tif", "f.tif", 1, 0},
    {"tiff_grey16", "pnmtotiff grey16.pgm > f.tif", "f.tif", 1, 0},
    {"tiff_min_is_white", "pnmtotiff -miniswhite grey.pgm > f.tif", "f.tif", 1, 0},
    {"tiff_palette", "pnmtotiff few.ppm > f.tif", "f.tif", 3, 0},
    {"tiff_rgba", "convert rgba.pam f.tif", "f.tif", 4, 0},
    {"tiff_rgba_associated", "convert rgba.pam -define tiff:alpha=associated f.tif", "f.tif", 4, 2},
    {"tiff_grey_alpha", "convert greya.pam f.tif", "f.tif", 4, 0},
    {"tiff_lzw", STRIPS "tiffcp -c lzw s.tif f.tif", "f.tif", 3, 0},
    {"tiff_deflate", STRIPS "tiffcp -c zip s.tif f.tif", "f.tif", 3, 0},
    {"tiff_packbits", STRIPS "tiffcp -c packbits s.tif f.tif", "f.tif", 3, 0},
    {"tiff_jpeg", STRIPS "tiffcp -c jpeg:90 -r 16 s.tif f.tif", "f.tif", 3, 8},
    {"tiff_tiles", STRIPS "tiffcp -t -w 16 -l 16 s.tif f.tif", "f.tif", 3, 0},
    {"tiff_tiles_jpeg", STRIPS "tiffcp -t -w 16 -l 16 -c jpeg:90 s.tif f.tif", "f.tif", 3, 8},
    {"tiff_separate", STRIPS "tiffcp -p separate s.tif f.tif", "f.tif", 3, 0},
    {"tiff_separate_rgba16", "convert rgba.pam -depth 16 -interlace plane f.tif", "f.tif", 4, 0},
    {"tiff_tiles_separate_16", "convert rgb16.ppm -interlace plane -define tiff:tile-geometry=16x16 f.tif", "f.tif", 3, 0},
    {"tiff_bigtiff", STRIPS "tiffcp -8 -c lzw s.tif f.tif", "f.tif", 3, 0},
    {"jpeg_exif_orientation_1", EXIF_JPEG(1), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_2", EXIF_JPEG(2), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_3", EXIF_JPEG(3), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_4", EXIF_JPEG(4), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_5", EXIF_JPEG(5), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_6", EXIF_JPEG(6), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_7", EXIF_JPEG(7), "f.jpg", 3, 0},
    {"jpeg_exif_orientation_8", EXIF_JPEG(8), "f.jpg", 3, 0},
    {"tiff_first_page", STRIPS "pnmtotiff few.ppm > p.tif && tiffcp s.tif p.tif f.tif", "f.tif", 3, 0},
    {"tiff_orientation_1", STRIPS "cp s.tif f.tif && tiffset -s 274 1 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_2", STRIPS "cp s.tif f.tif && tiffset -s 274 2 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_3", STRIPS "cp s.tif f.tif && tiffset -s 274 3 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_4", STRIPS "cp s.tif f.tif && tiffset -s 274 4 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_5", STRIPS "cp s.tif f.tif && tiffset -s 274 5 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_6", STRIPS "cp s.tif f.tif && tiffset -s 274 6 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_7", STRIPS "cp s.tif f.tif && tiffset -s 274 7 f.tif", "f.tif", 3, 0},
    {"tiff_orientation_8", STRIPS "cp s.tif f.tif && tiffset -s 274 8 f.tif", "f.tif", 3, 0},
    {"tiff_tiles_orientation_6", STRIPS "tiffcp -t -w 16 -l 16 s.tif f.tif && tiffset -s 274 6 f.tif", "f.tif", 3, 0},
};
#undef STRIPS
#undef EXIF_JPEG

class EncodedReadersTest : public ::testing::TestWithParam<FixtureCase> {
protected:
    // The folder and its sources are built once per suite and shared by every case; each recipe
    // rewrites f.png, f.tif or f.jpg, and make deletes the earlier file before running it.
    static void SetUpTestSuite() { fixtures_ = new EncodedFixtures(); }
    static void TearDownTestSuite() {
        delete fixtures_;
        fixtures_ = nullptr;
    }
    static EncodedFixtures* fixtures_;
};
EncodedFixtures* EncodedReadersTest::fixtures_ = nullptr;

TEST_P(EncodedReadersTest, DecodesAsTheIndependentDecoderDoes) {
    const FixtureCase& c = GetParam();
    // A failed recipe has already recorded a failure inside make; the empty path stops the case
    // here.
    const std::string path = fixtures_->make(c.recipe, c.output);
    ASSERT_FALSE(path.empty());
    const IndependentDecode reference = decodeIndependently(path);
    // Without a usable reference there is nothing to compare against, so the case stops rather
    // than testing the reader alone.
    ASSERT_TRUE(reference.ok) << "ImageMagick could not decode " << path;

    ReadFailure failure;
    // Reads through the program's general entry point, keeping the reason in `failure` for the
    // message below.
    const std::unique_ptr<Image> image = readImage(path.c_str(), &failure);
    ASSERT_TRUE(image) << failure.reason;
    EXPECT_EQ(image->width, reference.width);
    EXPECT_EQ(image->height, reference.height);
    // A component count that differs from the table makes the byte comparison meaningless, so the
    // case stops here.
    ASSERT_EQ(image->components, c.components);
    const Bytes expected = referenceAs(reference, c.components);
    // rowsTopDown turns Image's bottom-up rows into top-down order to match the reference.
    const Bytes actual = rowsTopDown(*image);
    ASSERT_EQ(actual.size(), expected.size());
    // Only the largest difference and the first position where it occurs are kept, so the message
    // names one sample instead of listing every mismatch.
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        const int d = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    // Dividing the sample index by components gives the pixel index; for example, sample 100 of an
    // RGB picture is in pixel 33.
    EXPECT_LE(worst, c.tolerance) << "sample " << worstAt << " (pixel " << worstAt / static_cast<size_t>(c.components)
                                  << "): " << int(actual[worstAt]) << " instead of " << int(expected[worstAt]);
}

// Each case is named by its label, so labels must be unique and hold only letters, digits and '_'.
INSTANTIATE_TEST_SUITE_P(Table, EncodedReadersTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FixtureCase>& p) { return std::string(p.param.label); });

}  // namespace
