// A panorama's folder: which files are its pictures, in which order, and the
// steps from one to the next.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "browse/folder_pictures.h"
#include "tests/support/temporary_directory.h"

namespace {

// A folder of the test's own with the given entries, removed afterwards.
class TemporaryFolder {
public:
    // mkdtemp fills in the XXXXXX of the writable array in place; if it fails, path_ stays empty,
    // which each test asserts against before using the folder.
    TemporaryFolder() {
        char pattern[] = "/tmp/orbisk-browse-XXXXXX";
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TemporaryFolder() {
        // Entries go newest first, so anything made inside a made folder would go before it; on
        // POSIX std::remove also removes empty directories. The temporary folder is removed last,
        // once it is empty.
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) std::remove(it->c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void file(const std::string& name) {
        entries_.push_back(path_ + "/" + name);
        // The unnamed ofstream closes at the end of the statement, so the one-byte file is on disk
        // before the next call.
        std::ofstream(entries_.back()) << "x";
    }
    void folder(const std::string& name) {
        entries_.push_back(path_ + "/" + name);
        mkdir(entries_.back().c_str(), 0700);
    }

private:
    std::string path_;
    std::vector<std::string> entries_;
};

struct FolderCase {
    const char* name;
    const char* folder;
};

// A bare name gives "." and a name directly under the root gives "/". Names beginning with '#' and
// the empty name give an empty folder when no such file is in the working folder.
const FolderCase kFolderCases[] = {
    {"/home/user/pics/pano.jpg", "/home/user/pics"},
    {"pics/pano.jpg", "pics"},
    {"pano.jpg", "."},
    {"./pano.jpg", "."},
    {"/pano.jpg", "/"},
    {"#Test.jpg", ""},
    {"#dir/Test.jpg", ""},
    {"", ""},
};

class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderOfTest, FolderIsThePartBeforeTheLastSlash) {
    SCOPED_TRACE(std::string("\"") + GetParam().name + "\"");
    EXPECT_EQ(folderOf(GetParam().name), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderOfTest, ::testing::ValuesIn(kFolderCases));  // rows by number

// A file whose name begins with '#' has its folder where no built-in
// picture has its name, so Page Down steps through that folder.
TEST(FolderOf, HashNameOfAFileHasTheWorkingFolder) {
    // The working folder is kept so the test can return to it after resolving the '#' names inside
    // the temporary folder.
    char working[4096];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    TemporaryDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    {
        std::FILE* file = std::fopen(folder.file("#1.jpg").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    // All three lookups run before changing back, because a '#' name counts as a file only if it
    // exists in the working folder: "#1.jpg" was created there, "#2.jpg" was not.
    const std::string hashFile = folderOf("#1.jpg"), builtIn = folderOf("#Test.jpg"), missing = folderOf("#2.jpg");
    // Restored before any expectation, so later tests run in the original working folder whatever
    // the results.
    ASSERT_EQ(chdir(working), 0);
    EXPECT_EQ(hashFile, ".");
    EXPECT_EQ(builtIn, "");
    EXPECT_EQ(missing, "");
}

TEST(AbsoluteFolderOf, RelativeFoldersAreTakenFromTheWorkingFolder) {
    char working[4096];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    const std::string cwd = working;
    // Paths are normalised by text: "." segments drop out, ".." removes the folder before it and
    // doubled slashes collapse, so "/home//user/pics/../pano.jpg" gives "/home/user".
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {
        {"pano.jpg", cwd},
        {"./pano.jpg", cwd},
        {"pics/pano.jpg", cwd + "/pics"},
        {"pics/../other/./pano.jpg", cwd + "/other"},
        {"/home/user/pics/pano.jpg", "/home/user/pics"},
        {"/home//user/pics/../pano.jpg", "/home/user"},
        {"/pano.jpg", "/"},
        {"#Test.jpg", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(absoluteFolderOf(c.name), c.folder) << c.name;
}

TEST(ListFolderPictures, ReadableKindsInNaturalOrderAndNothingElse) {
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Only .jpg, .jpeg, .png, .tga and .tiff files in any case are expected back; the hidden file,
    // the .bak file, the text files and the folder named album.jpg are all left out.
    for (const char* name : {"pano10.jpg", "pano2.JPG", "pano1.tga", "notes.txt", "pano3.png", "Pano4.TIFF",
                             "readme", ".hidden.jpg", "old.jpg.bak", "x.jpeg"})
        folder.file(name);
    folder.folder("album.jpg");
    const std::string p = folder.path() + "/";
    const std::vector<std::string> expected = {p + "pano1.tga",  p + "pano2.JPG",  p + "pano3.png",
                                               p + "Pano4.TIFF", p + "pano10.jpg", p + "x.jpeg"};
    // Results are full paths, the folder and a slash before each name, sorted naturally: pano10
    // comes after Pano4 and case is ignored.
    EXPECT_EQ(listFolderPictures(folder.path()), expected);
}

TEST(ListFolderPictures, FolderThatCannotBeReadHasNoPictures) {
    EXPECT_TRUE(listFolderPictures("/no/such/folder").empty());
    // An empty folder name gives no pictures; it is not taken to mean the working folder.
    EXPECT_TRUE(listFolderPictures("").empty());
}

struct StepCase {
    const char* label;
    std::vector<std::string> pictures;
    const char* current;
    int step;
    const char* expected;  // null: no picture
};

// gtest uses this to print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.label; }

// Already in natural order: a10.png comes after a2.tga.
const std::vector<std::string> kThree = {"d/a1.jpg", "d/a2.tga", "d/a10.png"};

// The index moves by step and wraps around the count: two steps from a2 (index 1) give (1 + 2) mod
// 3 = 0, a1; seven back from a1 give -7 mod 3 = 2, a10. Landing on the current file, as with 3
// steps or 0, counts as no picture.
const StepCase kStepCases[] = {
    {"next", kThree, "d/a1.jpg", 1, "d/a2.tga"},
    {"previous", kThree, "d/a2.tga", -1, "d/a1.jpg"},
    {"next_in_natural_order", kThree, "d/a2.tga", 1, "d/a10.png"},
    {"next_wraps_to_the_first", kThree, "d/a10.png", 1, "d/a1.jpg"},
    {"previous_wraps_to_the_last", kThree, "d/a1.jpg", -1, "d/a10.png"},
    {"two_steps", kThree, "d/a2.tga", 2, "d/a1.jpg"},
    {"many_steps_back", kThree, "d/a1.jpg", -7, "d/a10.png"},
    // "pano.jpg" given on the command line is "./pano.jpg" in the listing.
    {"same_file_written_another_way", {"./a.jpg", "./b.jpg"}, "a.jpg", 1, "./b.jpg"},
    // A file that is no longer there keeps its place between its neighbours.
    {"vanished_file_next", kThree, "d/a5.jpg", 1, "d/a10.png"},
    {"vanished_file_previous", kThree, "d/a5.jpg", -1, "d/a2.tga"},
    {"vanished_before_all_previous", kThree, "d/a0.jpg", -1, "d/a10.png"},
    {"vanished_before_all_next", kThree, "d/a0.jpg", 1, "d/a1.jpg"},
    {"vanished_after_all_next", kThree, "d/b.jpg", 1, "d/a1.jpg"},
    {"vanished_after_all_previous", kThree, "d/b.jpg", -1, "d/a10.png"},
    {"vanished_file_alone_in_an_otherwise_one_picture_folder", {"d/a.jpg"}, "d/b.jpg", 1, "d/a.jpg"},
    {"only_picture_has_no_other", {"d/a.jpg"}, "d/a.jpg", 1, nullptr},
    {"only_picture_has_no_previous", {"d/a.jpg"}, "d/a.jpg", -1, nullptr},
    {"full_circle_is_no_step", kThree, "d/a1.jpg", 3, nullptr},
    {"empty_folder", {}, "d/a.jpg", 1, nullptr},
    {"zero_step", kThree, "d/a1.jpg", 0, nullptr},
};

class SteppedPictureTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(SteppedPictureTest, StepsThroughTheFolderWrapping) {
    const StepCase& c = GetParam();
    const std::optional<std::string> found = steppedPicture(c.pictures, c.current, c.step);
    if (!c.expected) {
        // The message, which dereferences found, is built only when the expectation fails, that
        // is, only when found holds a value.
        EXPECT_FALSE(found) << *found;
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, c.expected);
}

// Each instance is named by its label, so labels must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(Table, SteppedPictureTest, ::testing::ValuesIn(kStepCases),
                         [](const ::testing::TestParamInfo<StepCase>& p) { return std::string(p.param.label); });

}  // namespace
