#include "image/image_loading.h"

#include <gtest/gtest.h>

#include <string>

#include "image/jpeg_reader.h"
#include "image/tga_reader.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"

namespace {

enum class Kind { Jpeg, Tga, None };

struct NameCase {
    const char* name;
    Kind kind;
};

const NameCase kNameCases[] = {
    {"pano.jpg", Kind::Jpeg},
    {"C:\\pics\\pano.jpg", Kind::Jpeg},
    {"#Test.jpg", Kind::Jpeg},
    {"x.jpg.tga", Kind::Jpeg},
    {"holiday.jpg/pano.bmp", Kind::Jpeg},
    {"pano.jpeg", Kind::None},
    {"pano.JPG", Kind::None},
    {"pano.bmp", Kind::None},
    {"pano.tga", Kind::Tga},
    {"#Loading.tga", Kind::Tga},
    {"pano.TGA", Kind::None},
    {"", Kind::None},
};

Kind kindOf(const ImageReader* reader) {
    if (dynamic_cast<const JpegReader*>(reader)) return Kind::Jpeg;
    if (dynamic_cast<const TgaReader*>(reader)) return Kind::Tga;
    return Kind::None;
}

TEST(ReaderFor, ChoosesByCaseSensitiveSubstring) {
    for (const NameCase& c : kNameCases) {
        const std::unique_ptr<ImageReader> reader = readerFor(c.name);
        EXPECT_EQ(c.kind, kindOf(reader.get())) << c.name;
        EXPECT_EQ(c.kind == Kind::None, reader == nullptr) << c.name;
    }
    EXPECT_FALSE(readerFor(nullptr));
}


TEST(ReadImage, UnknownFormatIsReportedWithoutLookingTheNameUp) {
    for (const char* name : {"pano.JPG", "pano.bmp", "#x.bmp", "C:\\pics\\pano.png"}) {
        SCOPED_TRACE(name);
        CapturedMessages messages("f");
        EXPECT_FALSE(readImage(name));
        // A lookup would have added "Unable to find resource" or
        // "Unable to open file".
        ASSERT_EQ(1u, messages.messages().size());
        EXPECT_EQ("Unkown file format for " + std::string(name) + "\n", messages.messages()[0].text);
    }
}

TEST(ReadImage, NamesWithoutHashAreFiles) {
    for (const char* name : {"Test.jpg", "C:\\pics\\pano.jpg", "Loading.tga"}) {
        SCOPED_TRACE(name);
        CapturedMessages messages("f");
        EXPECT_FALSE(readImage(name));
        EXPECT_EQ("Unable to open file " + std::string(name), messages.joinedText());
    }
}

TEST(ReadImage, HashNamesAreEmbeddedPictures) {
    CapturedMessages messages("f");
    EXPECT_FALSE(readImage("#Missing.jpg"));
    EXPECT_EQ("Unable to find resource Missing.jpg", messages.joinedText());
}

TEST(ReadImage, ReadsAFileByItsPath) {
    TempFile file("small.tga", makeTga(TgaHeader{}, {1, 2, 3}));
    const std::unique_ptr<Image> image = readImage(file.path());
    ASSERT_TRUE(image);
    EXPECT_EQ(1, image->width);
    EXPECT_EQ(3, image->components);
    EXPECT_EQ(3, image->data[0]);
}

TEST(ReadImage, ReadsAJpegFileByItsPath) {
    JpegOptions o;
    o.width = 20;
    o.height = 10;
    const Bytes jpeg = makeJpeg(o, testPixels(20, 10, 3));
    TempFile file("small.jpg", jpeg);
    const std::unique_ptr<Image> image = readImage(file.path());
    ASSERT_TRUE(image);
    EXPECT_EQ(referenceDecode(jpeg).rows, rowsTopDown(*image));
}

TEST(ReadImage, EmbeddedLoadingPictureReadsAsAPanoramaToo) {
    const std::unique_ptr<Image> image = readImage("#Loading.tga");
    ASSERT_TRUE(image);
    EXPECT_EQ(256, image->width);
    EXPECT_EQ(64, image->height);
    EXPECT_EQ(4, image->components);
}

}  // namespace
