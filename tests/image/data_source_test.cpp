/*
 * Tests the three data sources. A resource source reads entries from an embedded table that the
 * fixture replaces with its own. A file source is tried on regular files, an empty file, a pipe
 * and a device. A memory source works over a block. Each source is opened before its size, reads
 * or seeks are used. The central test replays the same seek and read steps on all three over the
 * same forty bytes, with the file's answers as the reference. Later tests check lending whole
 * bytes in place and reading at a position, both without moving the read position.
 */
#include "image/data_source.h"

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/resources.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"

namespace {

// Each byte equals its offset, so any byte read shows where it came from.
const unsigned char kForty[40] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                  20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
const unsigned char kThree[3] = {7, 8, 9};

// The entry with a null name ends the table. BROKEN.JPG has a name but no data, which gives the
// "unable to load" outcome.
const EmbeddedResource kTable[] = {
    {"FORTY.BIN", kForty, sizeof kForty},
    {"THREE.TGA", kThree, sizeof kThree},
    {"BROKEN.JPG", nullptr, 0},
    {nullptr, nullptr, 0},
};

// Installs kTable before each test and clears it afterwards, so tests outside this fixture never
// see the replaced table.
class ResourceDataSourceTest : public testing::Test {
protected:
    void SetUp() override { setEmbeddedResourceTableForTesting(kTable); }
    void TearDown() override { setEmbeddedResourceTableForTesting(nullptr); }
};

// Names match whatever their case. length() is still 0 before open, while size() gives the entry's
// byte count after it.
TEST_F(ResourceDataSourceTest, FindsEntriesWhateverTheCase) {
    for (const char* name : {"FORTY.BIN", "forty.bin", "Forty.Bin", "three.tga"}) {
        ResourceDataSource source(name);
        EXPECT_EQ(0u, source.length()) << "nothing is known before open";
        ASSERT_TRUE(source.open()) << name;
        EXPECT_EQ(std::string(name) == "three.tga" ? 3 : 40, source.size()) << name;
        EXPECT_EQ(0, source.position());
        source.close();
    }
}

struct OpenCase {
    const char* name;
    bool opens;
    const char* report;  // debug text in category 'f', "" for none
};

// "FORTY.BI" shows that a prefix of a name does not match. Reports repeat the name as asked, not
// the table's spelling.
const OpenCase kOpenCases[] = {
    {"Forty.bin", true, ""},
    {"Missing.jpg", false, "Unable to find resource Missing.jpg"},
    {"broken.jpg", false, "Unable to load resource broken.jpg"},
    {"FORTY.BI", false, "Unable to find resource FORTY.BI"},
};

// The three outcomes are: opens with no report, no entry of that name, and an entry with no data.
// A failed open leaves the size at 0.
TEST_F(ResourceDataSourceTest, OpenHasThreeOutcomes) {
    for (const OpenCase& c : kOpenCases) {
        SCOPED_TRACE(c.name);
        CapturedMessages messages("f");
        ResourceDataSource source(c.name);
        EXPECT_EQ(c.opens, source.open());
        EXPECT_EQ(c.report, messages.joinedText());
        if (!c.opens) {
            EXPECT_EQ(0, source.size());
        }
    }
}

// The captured categories lack 'f', so the missing-resource report is not delivered.
TEST_F(ResourceDataSourceTest, ReportsAreSilentWithoutTheFileCategory) {
    CapturedMessages messages("tvm");
    ResourceDataSource source("Missing.jpg");
    EXPECT_FALSE(source.open());
    EXPECT_TRUE(messages.messages().empty());
}

// Three bytes: 2 arrive, then 1 of the 5 asked, then nothing on every later read. buffer[3] stays
// 0 because nothing is written past what arrived.
TEST_F(ResourceDataSourceTest, ReadPastTheEndDeliversWhatRemainsThenNothing) {
    ResourceDataSource source("three.tga");
    ASSERT_TRUE(source.open());
    unsigned char buffer[8] = {};
    EXPECT_EQ(2u, source.read(buffer, 2));
    EXPECT_EQ(1u, source.read(buffer + 2, 5));
    EXPECT_EQ(0u, source.read(buffer, 5));
    EXPECT_EQ(0u, source.read(buffer, 5));
    EXPECT_EQ(7, buffer[0]);
    EXPECT_EQ(8, buffer[1]);
    EXPECT_EQ(9, buffer[2]);
    EXPECT_EQ(0, buffer[3]) << "nothing written beyond what arrived";
}

TEST_F(ResourceDataSourceTest, ReadBeforeOpenDeliversNothing) {
    ResourceDataSource source("forty.bin");
    unsigned char buffer[4];
    EXPECT_EQ(0u, source.read(buffer, sizeof buffer));
}

// One call on a source and what it gave.
struct Step {
    long offset;
    int origin;  // -1: a read of `offset` bytes instead of a seek
};

// A read step records 0 as its seek result, so steps compare only by the bytes they delivered.
struct Outcome {
    int seekResult;
    std::vector<unsigned char> bytes;
    bool operator==(const Outcome& o) const { return seekResult == o.seekResult && bytes == o.bytes; }
};

// Each read buffer is shrunk to the count that arrived. Sources then agree only if they deliver
// the same bytes, not just the same request sizes.
std::vector<Outcome> run(DataSource& source, const std::vector<Step>& steps) {
    std::vector<Outcome> outcomes;
    for (const Step& s : steps) {
        if (s.origin < 0) {
            std::vector<unsigned char> buffer(static_cast<size_t>(s.offset));
            buffer.resize(source.read(buffer.data(), buffer.size()));
            outcomes.push_back({0, buffer});
        } else {
            outcomes.push_back({source.seek(s.offset, s.origin), {}});
        }
    }
    return outcomes;
}

// Seek and read sequences, each run on a file and on the same bytes in memory.
const std::vector<std::vector<Step>> kSequences = {
    {{12, SEEK_SET}, {10, -1}},                                // the TGA reader's seek to the size fields
    {{3, -1}, {12, SEEK_SET}, {6, -1}, {40, -1}, {5, -1}},     // a TGA header, then past the end
    {{5, SEEK_SET}, {4, SEEK_CUR}, {3, -1}, {-2, SEEK_CUR}, {3, -1}},
    {{-4, SEEK_END}, {10, -1}},                                // from the end
    {{60, SEEK_SET}, {4, -1}, {-70, SEEK_CUR}, {2, -1}},       // past the end, then before the start
    {{-1, SEEK_SET}, {2, -1}},                                 // before the start is refused
    {{4096, -1}, {1, -1}},
};

// Whatever the file does is what the other two must do. That includes seeking past the end (60,
// then -70 from there to -10) and seeking before the start.
TEST_F(ResourceDataSourceTest, SeeksAndReadsExactlyLikeAFileWithTheSameBytes) {
    const Bytes bytes(kForty, kForty + sizeof kForty);
    TempFile file("forty.bin", bytes);
    for (size_t i = 0; i < kSequences.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "sequence " << i);
        FileDataSource onDisk(file.path());
        ResourceDataSource embedded("Forty.bin");
        MemoryDataSource inMemory("forty", bytes.data(), bytes.size());
        ASSERT_TRUE(onDisk.open());
        ASSERT_TRUE(embedded.open());
        ASSERT_TRUE(inMemory.open());
        const std::vector<Outcome> expected = run(onDisk, kSequences[i]);
        EXPECT_EQ(expected, run(embedded, kSequences[i]));
        EXPECT_EQ(expected, run(inMemory, kSequences[i]));
        onDisk.close();
    }
}

TEST(FileDataSource, SeekTwelveThenReadGivesTheBytesFromTwelveOn) {
    TempFile file("forty.bin", Bytes(kForty, kForty + sizeof kForty));
    FileDataSource source(file.path());
    ASSERT_TRUE(source.open());
    EXPECT_EQ(40, source.size());
    EXPECT_EQ(0, source.seek(12, SEEK_SET));
    unsigned char buffer[6];
    ASSERT_EQ(6u, source.read(buffer, sizeof buffer));
    EXPECT_EQ(12, buffer[0]);
    EXPECT_EQ(17, buffer[5]);
    source.close();
}

TEST(FileDataSource, MissingFileIsReportedAndNotOpened) {
    CapturedMessages messages("f");
    FileDataSource source("no/such/dir/pano.jpg");
    EXPECT_FALSE(source.open());
    EXPECT_EQ("Unable to open file no/such/dir/pano.jpg", messages.joinedText());
    ASSERT_EQ(1u, messages.messages().size());
    EXPECT_EQ("Debug Output", messages.messages()[0].caption);
}

// Counts the entries of /proc/self/fd, which includes "." and ".." and the listing's own
// descriptor. Only the difference between two counts is meaningful.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}

// The source is destroyed without close(), and the count must return to what it was before.
TEST(FileDataSource, DestroyingAnOpenSourceClosesItsStream) {
    TempFile file("forty.bin", Bytes(kForty, kForty + sizeof kForty));
    const int before = openDescriptors();
    {
        FileDataSource source(file.path());
        ASSERT_TRUE(source.open());
        EXPECT_EQ(before + 1, openDescriptors());
    }
    EXPECT_EQ(before, openDescriptors());
}

// An origin other than SEEK_SET, SEEK_CUR or SEEK_END makes seek return -1.
TEST(MemoryDataSource, KnowsItsLengthAndReadsItsBlock) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    MemoryDataSource source("five", bytes, sizeof bytes);
    ASSERT_TRUE(source.open());
    EXPECT_EQ(5, source.size());
    unsigned char buffer[8];
    EXPECT_EQ(0, source.seek(3, SEEK_SET));
    EXPECT_EQ(2u, source.read(buffer, sizeof buffer));
    EXPECT_EQ(4, buffer[0]);
    EXPECT_EQ(5, buffer[1]);
    EXPECT_EQ(-1, source.seek(0, 7)) << "unknown origin";
}

// Whole bytes are lent where they can be, in place, without moving the read
// position: a block in memory and a regular file (mapped) can; an empty
// file and a device, like a pipe no regular file, cannot.
TEST(DataSourceWholeBytes, LentInPlaceWhereTheSourceCan) {
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    MemoryDataSource memory("five", bytes, sizeof bytes);
    ASSERT_TRUE(memory.open());
    // Set to 99 so the test can see that wholeBytes writes the count, including the 0 of an empty
    // block.
    size_t count = 99;
    EXPECT_EQ(bytes, memory.wholeBytes(&count));
    EXPECT_EQ(5u, count);
    MemoryDataSource none("none", nullptr, 0);
    ASSERT_TRUE(none.open());
    EXPECT_EQ(nullptr, none.wholeBytes(&count));
    EXPECT_EQ(0u, count);

    TempFile file("forty.bin", Bytes(kForty, kForty + sizeof kForty));
    FileDataSource mapped(file.path());
    ASSERT_TRUE(mapped.open());
    // Reading two bytes first shows that wholeBytes still lends from the start and leaves the read
    // position at 2.
    unsigned char first[2];
    ASSERT_EQ(2u, mapped.read(first, 2));
    const unsigned char* whole = mapped.wholeBytes(&count);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(Bytes(kForty, kForty + sizeof kForty), Bytes(whole, whole + count));
    unsigned char next = 0;
    ASSERT_EQ(1u, mapped.read(&next, 1));
    EXPECT_EQ(2, next) << "the read position moved";
    mapped.close();

    TempFile empty("empty.bin", Bytes());
    FileDataSource nothing(empty.path());
    ASSERT_TRUE(nothing.open());
    EXPECT_EQ(nullptr, nothing.wholeBytes(&count));
    EXPECT_EQ(0u, count);
    nothing.close();

    // /dev/zero opens but is not a regular file, so nothing is lent.
    FileDataSource device("/dev/zero");
    ASSERT_TRUE(device.open());
    EXPECT_EQ(nullptr, device.wholeBytes(&count));
    device.close();
}

}  // namespace

namespace {

// Reads at positions leave the read position where it was: a block and a
// file with the same bytes give the same answers.
void expectReadsAt(DataSource& source) {
    // Moves to 5 first. The final sequential read must still give byte 5 after all the positioned
    // reads.
    ASSERT_TRUE(source.readsAtAnyPosition());
    ASSERT_EQ(0, source.seek(5, SEEK_SET));
    const struct {
        unsigned long long offset;
        size_t count;
        size_t arrived;
    } reads[] = {{0, 4, 4}, {12, 6, 6}, {36, 10, 4}, {39, 1, 1}, {40, 3, 0}, {1ULL << 40, 3, 0}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.offset);
        unsigned char buffer[16] = {};
        ASSERT_EQ(r.arrived, source.readAt(r.offset, buffer, r.count));
        for (size_t i = 0; i < r.arrived; ++i) EXPECT_EQ(kForty[r.offset + i], buffer[i]);
    }
    unsigned char next = 0;
    ASSERT_EQ(1u, source.read(&next, 1));
    EXPECT_EQ(5, next);
}

}  // namespace

TEST(DataSourceReadAt, ABlockAndAFileReadAnywhereWithoutMovingTheReadPosition) {
    MemoryDataSource block("forty", kForty, sizeof kForty);
    ASSERT_TRUE(block.open());
    expectReadsAt(block);
    TempFile file("forty.bin", Bytes(kForty, kForty + sizeof kForty));
    FileDataSource source(file.path());
    ASSERT_TRUE(source.open());
    expectReadsAt(source);
    source.close();
    // Once closed, a file source no longer claims to read at positions.
    EXPECT_FALSE(source.readsAtAnyPosition());
}

TEST(DataSourceReadAt, APipeDoesNotReadAtPositions) {
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    ASSERT_EQ(3, write(ends[1], kThree, sizeof kThree));
    close(ends[1]);
    // The pipe is opened by its /proc path, so the file source sees a stream it cannot reposition.
    const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
    FileDataSource source(path.c_str());
    ASSERT_TRUE(source.open());
    EXPECT_FALSE(source.readsAtAnyPosition());
    unsigned char buffer[3] = {};
    // readAt delivers nothing here, and the following read still gets all three bytes, so readAt
    // consumed none of them.
    EXPECT_EQ(0u, source.readAt(0, buffer, sizeof buffer));
    EXPECT_EQ(3u, source.read(buffer, sizeof buffer));
    source.close();
    close(ends[0]);
}
