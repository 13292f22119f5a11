// The table of readable picture files, judged by a name's extension.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include "image/file_kinds.h"

namespace {

struct KindCase {
    const char* name;
    const char* label;  // null: no kind
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << (c.name ? c.name : "(null)"); }

const KindCase kKindCases[] = {
    {"pano.jpg", "JPEG"},
    {"PANO.JPG", "JPEG"},
    {"pano.Jpeg", "JPEG"},
    {"pano.jpe", "JPEG"},
    {"pano.jfif", "JPEG"},
    {"pano.tga", "TGA"},
    {"pano.TARGA", "TGA"},
    {"pano.png", "PNG"},
    {"pano.tif", "TIFF"},
    {"pano.TIFF", "TIFF"},
    {"/home/user/pics/pano.jpg", "JPEG"},
    {"x.tga.jpg", "JPEG"},
    // Only the ending counts.
    {"x.jpg.bmp", nullptr},
    {"pano.bmp", nullptr},
    {"pano", nullptr},
    {"pano.", nullptr},
    {"pano.jpgx", nullptr},
    {"pano.jp", nullptr},
    // A dot in a folder's name is no extension of the file.
    {"pics.jpg/pano", nullptr},
    // A hidden file's leading dot starts no extension.
    {".jpg", nullptr},
    {"pics/.tga", nullptr},
    {"", nullptr},
    {nullptr, nullptr},
};

class FileKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(FileKindTest, KindFollowsTheExtensionInAnyCase) {
    const KindCase& c = GetParam();
    const FileKind* kind = fileKindForName(c.name);
    if (!c.label) {
        EXPECT_EQ(kind, nullptr) << kind->label;
        return;
    }
    ASSERT_NE(kind, nullptr);
    EXPECT_STREQ(kind->label, c.label);
}

// Test names may hold letters, digits and '_' only.
std::string caseName(const ::testing::TestParamInfo<KindCase>& p) {
    std::string name = std::to_string(p.index) + "_";
    for (const char* c = p.param.name; c && *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, FileKindTest, ::testing::ValuesIn(kKindCases), caseName);

TEST(FileKinds, EveryKindHasAMimeTypeAndLowerCaseExtensionsFoundByName) {
    ASSERT_EQ(kFileKindCount, 4);
    for (int i = 0; i < kFileKindCount; ++i) {
        const FileKind& kind = kFileKinds[i];
        SCOPED_TRACE(kind.label);
        EXPECT_EQ(std::strncmp(kind.mimeType, "image/", 6), 0);
        ASSERT_NE(kind.extensions[0], nullptr);
        for (const char* const* e = kind.extensions; *e; ++e) {
            for (const char* c = *e; *c; ++c) EXPECT_FALSE(*c >= 'A' && *c <= 'Z') << *e;
            const std::string name = std::string("a.") + *e;
            EXPECT_EQ(fileKindForName(name.c_str()), &kind) << name;
        }
    }
}

}  // namespace
