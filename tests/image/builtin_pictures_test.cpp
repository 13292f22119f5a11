// The pictures the program carries: their sizes, their layout on disk, and
// that the panorama shows where it points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "image/image_loading.h"
#include "platform/resources.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"
#include "tests/support/temporary_directory.h"

namespace {

TEST(BuiltinPictures, TestJpgIsA1801By345ColourPanorama) {
    const std::unique_ptr<Image> image = readImage("#Test.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(1801, image->width);
    EXPECT_EQ(345, image->height);
    EXPECT_EQ(3, image->components);
    EXPECT_EQ(5403, image->stride);
    EXPECT_EQ(1, image->alignment);
}

TEST(BuiltinPictures, TestJpgIsBaselineAndDecodesLikeLibjpeg) {
    const EmbeddedResource* resource = findEmbeddedResource("TEST.JPG");
    ASSERT_TRUE(resource);
    const Bytes file(resource->data, resource->data + resource->size);
    // Frame header of a baseline file (SOF0), no other kind.
    const std::string bytes(file.begin(), file.end());
    EXPECT_NE(std::string::npos, bytes.find("\xFF\xC0"));
    EXPECT_EQ(std::string::npos, bytes.find("\xFF\xC2"));
    const std::unique_ptr<Image> image = readImage("#test.jpg");
    ASSERT_TRUE(image);
    EXPECT_EQ(referenceDecode(file).rows, rowsTopDown(*image));
}

TEST(BuiltinPictures, LoadingTestJpgReportsItsNameSizeAndProgress) {
    CapturedMessages messages("f");
    ASSERT_TRUE(readImage("#Test.jpg"));
    const auto& m = messages.messages();
    ASSERT_EQ(6u, m.size());
    EXPECT_EQ("Loading File Test.jpg (1801 x  345): ", m[0].text);
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(".", m[i].text);
    EXPECT_EQ("\n\n", m[5].text);
    for (const auto& one : m) EXPECT_EQ("Debug Output", one.caption);
}

// The about picture the tool draws for `version`, read back; null when the
// tool or the reading failed.
std::unique_ptr<Image> drawnAboutPicture(const std::string& version, TemporaryDirectory& folder) {
    const std::string path = folder.file("about-" + version + ".tga");
    const std::string command = std::string("'") + ORBISK_MAKE_PICTURES + "' --about '" + version + "' '" + path + "'";
    if (std::system(command.c_str()) != 0) return nullptr;
    return readImage(path.c_str());
}

// The about picture is a picture of its own (not the loading picture), and
// the one built in names the version built: drawn for another version it
// differs only where the version stands, right of the name in the title.
TEST(BuiltinPictures, AboutPictureNamesTheVersionBuilt) {
    const std::unique_ptr<Image> builtIn = readImage("#About.tga");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(512, builtIn->width);
    EXPECT_EQ(320, builtIn->height);
    EXPECT_EQ(4, builtIn->components);
    const std::unique_ptr<Image> loading = readImage("#Loading.tga");
    ASSERT_TRUE(loading);
    EXPECT_EQ(256, loading->width);
    EXPECT_EQ(64, loading->height);

    TemporaryDirectory folder;
    const std::unique_ptr<Image> same = drawnAboutPicture(ORBISK_PROJECT_VERSION, folder);
    const std::unique_ptr<Image> other = drawnAboutPicture("98.76", folder);
    ASSERT_TRUE(same && other);
    EXPECT_EQ(rowsTopDown(*same), rowsTopDown(*builtIn)) << "the built-in picture is not the one for this version";
    ASSERT_EQ(other->width, builtIn->width);
    ASSERT_EQ(other->height, builtIn->height);
    int inside = 0, outside = 0;
    for (int y = 0; y < builtIn->height; ++y)
        for (int x = 0; x < builtIn->width; ++x) {
            // The reader's rows count from the bottom; y counts from the top.
            const int row = builtIn->height - 1 - y;
            if (std::memcmp(builtIn->pixel(x, row), other->pixel(x, row), 4) == 0) continue;
            // Right of "Orbisk" (24 + 107 pixels at three times the dots),
            // within the title's lines.
            if (x >= 131 && y >= 14 && y < 40)
                ++inside;
            else
                ++outside;
        }
    EXPECT_GT(inside, 50) << "the version is not drawn after the name";
    EXPECT_EQ(outside, 0) << "the version changed more than the version's place";
}

double columnDifference(const Image& image, int a, int b) {
    long long sum = 0;
    for (int y = 0; y < image.height; ++y)
        for (int c = 0; c < 3; ++c) sum += std::abs(image.pixel(a, y)[c] - image.pixel(b, y)[c]);
    return static_cast<double>(sum) / (image.height * 3);
}

TEST(BuiltinPictures, TestJpgLeftAndRightEdgesMeet) {
    const std::unique_ptr<Image> image = readImage("#Test.jpg");
    ASSERT_TRUE(image);
    double typical = 0.0;
    for (int x = 100; x < 1700; x += 100) typical += columnDifference(*image, x, x + 1);
    typical /= 16.0;
    EXPECT_LT(columnDifference(*image, 1800, 0), 2.0 * typical + 1.0);
}

// Amber pixels of the cardinal letters and their ticks in the compass band
// within `halfWidth` columns of heading `degrees`.
int amberNear(const Image& image, double degrees, int halfWidth) {
    const int centre = static_cast<int>(degrees / 360.0 * image.width + 0.5);
    int count = 0;
    for (int dx = -halfWidth; dx <= halfWidth; ++dx) {
        const int x = ((centre + dx) % image.width + image.width) % image.width;
        for (int y = 0; y < 45; ++y) {  // the bottom rows: Image rows go up
            const unsigned char* p = image.pixel(x, y);
            if (p[0] > 200 && p[1] > 130 && p[1] < 230 && p[2] < 110) ++count;
        }
    }
    return count;
}

TEST(BuiltinPictures, TestJpgMarksTheCardinalPointsAlongTheBottom) {
    const std::unique_ptr<Image> image = readImage("#Test.jpg");
    ASSERT_TRUE(image);
    for (double heading : {0.0, 90.0, 180.0, 270.0}) EXPECT_GT(amberNear(*image, heading, 10), 40) << heading;
    for (double heading : {45.0, 135.0, 225.0, 315.0, 20.0, 160.0}) EXPECT_EQ(0, amberNear(*image, heading, 10)) << heading;
}

TEST(BuiltinPictures, LoadingTgaIsA256By64PictureWithAlpha) {
    const std::unique_ptr<Image> image = readImage("#Loading.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(256, image->width);
    EXPECT_EQ(64, image->height);
    EXPECT_EQ(4, image->components);
    int clear = 0, solid = 0, edge = 0;
    for (size_t i = 3; i < image->byteCount(); i += 4) {
        const int alpha = image->data[i];
        clear += alpha == 0;
        solid += alpha == 255;
        edge += alpha > 0 && alpha < 255;
    }
    EXPECT_GT(clear, 256 * 64 / 2) << "the background is transparent";
    EXPECT_GT(solid, 500) << "the lettering is opaque";
    EXPECT_GT(edge, 500) << "its edges are smooth";
    EXPECT_EQ(0, image->pixel(0, 0)[3]);
    EXPECT_EQ(0, image->pixel(255, 63)[3]);
}

TEST(BuiltinPictures, LoadingTgaFileLayout) {
    const EmbeddedResource* resource = findEmbeddedResource("LOADING.TGA");
    ASSERT_TRUE(resource);
    ASSERT_EQ(18u + 256u * 64u * 4u + 26u, resource->size);
    const unsigned char* d = resource->data;
    EXPECT_EQ(0, d[0]);   // no image ID
    EXPECT_EQ(0, d[1]);   // no colour map
    EXPECT_EQ(2, d[2]);   // uncompressed true colour
    EXPECT_EQ(256, d[12] | d[13] << 8);
    EXPECT_EQ(64, d[14] | d[15] << 8);
    EXPECT_EQ(32, d[16]);
    EXPECT_EQ(8, d[17]);  // bottom-left origin, 8 alpha bits
    const std::string signature(reinterpret_cast<const char*>(d + resource->size - 18), 18);
    EXPECT_EQ(std::string("TRUEVISION-XFILE.\0", 18), signature);
}

}  // namespace
