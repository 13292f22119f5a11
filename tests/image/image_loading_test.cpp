#include "image/image_loading.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "image/jpeg_reader.h"
#include "image/picture_name.h"
#include "image/png_reader.h"
#include "image/tiff_reader.h"
#include "image/tga_reader.h"
#include "tests/image/encoded_fixtures.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/captured_messages.h"
#include "tests/support/fifo_writer.h"

namespace {

enum class Kind { Jpeg, Png, Tiff, Tga, None };

struct NameCase {
    const char* name;
    Kind kind;
};

// The last extension counts, in any case; a dot in a folder's name is none.
const NameCase kNameCases[] = {
    {"pano.jpg", Kind::Jpeg},
    {"PANO0001.JPG", Kind::Jpeg},
    {"pano.Jpeg", Kind::Jpeg},
    {"pano.jpe", Kind::Jpeg},
    {"pano.JFIF", Kind::Jpeg},
    {"C:\\pics\\pano.jpg", Kind::Jpeg},
    {"#Test.jpg", Kind::Jpeg},
    {"x.jpg.tga", Kind::Tga},
    {"x.tga.jpg", Kind::Jpeg},
    {"pano.TGA", Kind::Tga},
    {"pano.targa", Kind::Tga},
    {"#Loading.tga", Kind::Tga},
    {"pano.PNG", Kind::Png},
    {"pano.tif", Kind::Tiff},
    {"pano.TIFF", Kind::Tiff},
    {"holiday.jpg/pano", Kind::None},
    {"holiday.jpg/pano.bmp", Kind::None},
    {"pano.bmp", Kind::None},
    {"pano.jpg.", Kind::None},
    {"jpg", Kind::None},
    {"", Kind::None},
};

Kind kindOf(const ImageReader* reader) {
    if (dynamic_cast<const JpegReader*>(reader)) return Kind::Jpeg;
    if (dynamic_cast<const PngReader*>(reader)) return Kind::Png;
    if (dynamic_cast<const TiffReader*>(reader)) return Kind::Tiff;
    if (dynamic_cast<const TgaReader*>(reader)) return Kind::Tga;
    return Kind::None;
}

TEST(ReaderFor, ChoosesByTheLastExtensionInAnyCase) {
    for (const NameCase& c : kNameCases) {
        const std::unique_ptr<ImageReader> reader = readerFor(c.name);
        EXPECT_EQ(c.kind, kindOf(reader.get())) << c.name;
        EXPECT_EQ(c.kind == Kind::None, reader == nullptr) << c.name;
    }
    EXPECT_FALSE(readerFor(nullptr));
}

TEST(ReaderForContent, KnowsTheSignatures) {
    const struct {
        const char* what;
        Bytes head;
        Kind kind;
    } cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, Kind::Jpeg},
        {"JPEG, three bytes", {0xFF, 0xD8, 0xFF}, Kind::Jpeg},
        {"PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, Kind::Png},
        {"PNG cut in its signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, Kind::None},
        {"TIFF, little-endian", {'I', 'I', 42, 0}, Kind::Tiff},
        {"TIFF, big-endian", {'M', 'M', 0, 42}, Kind::Tiff},
        {"BigTIFF, little-endian", {'I', 'I', 43, 0}, Kind::Tiff},
        {"BigTIFF, big-endian", {'M', 'M', 0, 43}, Kind::Tiff},
        {"mixed byte order", {'I', 'M', 42, 0}, Kind::None},
        {"JPEG without its third byte", {0xFF, 0xD8, 0x00}, Kind::None},
        {"a TGA header", {0, 0, 2, 0, 0, 0, 0, 0}, Kind::None},
        {"nothing", {}, Kind::None},
    };
    for (const auto& c : cases) EXPECT_EQ(c.kind, kindOf(readerForContent(c.head.data(), c.head.size()).get())) << c.what;
}

// Each name with content of another kind: the content decides, and a TGA,
// which has no signature, goes by its last extension.
TEST(ReadImage, OpensEachFileWithTheReaderItsContentOrNameCalls) {
    JpegOptions o;
    o.width = 6;
    o.height = 4;
    const Bytes jpeg = makeJpeg(o, testPixels(6, 4, 3));
    TgaHeader h;
    h.width = 2;
    const Bytes tga = makeTga(h, {1, 2, 3, 4, 5, 6});
    EncodedFixtures encoded;
    const Bytes png = readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    const Bytes tiff = readFileBytes(encoded.make("pnmtotiff -truecolor rgb.ppm > f.tif", "f.tif"));
    const struct {
        const char* name;
        const Bytes& bytes;
        int width;
    } cases[] = {
        {"PANO.JPG", jpeg, 6},       {"pano.Jpeg", jpeg, 6}, {"pano.jpe", jpeg, 6},
        {"PANO.TGA", tga, 2},        {"pano.PNG", png, kFixtureWidth}, {"pano.TIFF", tiff, kFixtureWidth},
        {"jpeg.tga", jpeg, 6},       {"x.jpg.tga", tga, 2},  {"png.jpg", png, kFixtureWidth},
        {"tiff.png", tiff, kFixtureWidth}, {"no-extension", png, kFixtureWidth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFile file(c.name, c.bytes);
        ReadFailure failure;
        const std::unique_ptr<Image> image = readImage(file.path(), &failure);
        ASSERT_TRUE(image) << failure.reason;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(failure.kind, ReadFailureKind::Nothing);
    }
}

TEST(ReadImage, UnknownFormatIsReportedWithItsReason) {
    TempFile file("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'});
    CapturedMessages messages("f");
    ReadFailure failure;
    EXPECT_FALSE(readImage(file.path(), &failure));
    ASSERT_EQ(1u, messages.messages().size());
    EXPECT_EQ("Unkown file format for " + std::string(file.path()) + "\n", messages.messages()[0].text);
    EXPECT_EQ(failure.kind, ReadFailureKind::UnknownFormat);
    EXPECT_EQ(failure.reason, "This is not a picture this viewer reads: it reads JPEG, PNG, TIFF and TGA files.");
}

TEST(ReadImage, AFileThatCannotBeOpenedSaysWhy) {
    ReadFailure failure;
    EXPECT_FALSE(readImage("/nonexistent/orbisk/pano.jpg", &failure));
    EXPECT_EQ(failure.kind, ReadFailureKind::CannotOpen);
    EXPECT_EQ(failure.reason, "The file cannot be opened: No such file or directory.");
    EXPECT_FALSE(readImage("#NoSuchPicture.jpg", &failure));
    EXPECT_EQ(failure.kind, ReadFailureKind::CannotOpen);
    EXPECT_EQ(failure.reason, "There is no picture of that name built into the viewer.");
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

// The working folder is `path` while it lives, the earlier one after.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& path) {
        char earlier[4096];
        if (getcwd(earlier, sizeof earlier)) earlier_ = earlier;
        changed_ = chdir(path.c_str()) == 0;
    }
    ~ScopedWorkingFolder() {
        if (changed_ && !earlier_.empty() && chdir(earlier_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << earlier_;
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;
    bool changed() const { return changed_; }

private:
    std::string earlier_;
    bool changed_ = false;
};

// A name that begins with '#' is a built-in picture where the program has
// one of that name, else a file where one of that name exists; with
// neither, the missing built-in picture is what is reported.
TEST(ReadImage, HashNameOfAFileOpensTheFileWhereNoBuiltInPictureHasIt) {
    TemporaryDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(writeBytes(folder.file("#1.tga"), makeTga(TgaHeader{}, {1, 2, 3})));
    // A file named like the built-in panorama does not hide it.
    ASSERT_TRUE(writeBytes(folder.file("#Test.jpg"), makeTga(TgaHeader{}, {4, 5, 6})));
    ASSERT_EQ(mkdir(folder.file("#folder.jpg").c_str(), 0700), 0);
    ScopedWorkingFolder inside(folder.path());
    ASSERT_TRUE(inside.changed());

    const struct {
        const char* name;
        bool builtIn;
    } names[] = {{"#1.tga", false}, {"#Test.jpg", true}, {"#test.JPG", true}, {"#Missing.jpg", true},
                 {"#folder.jpg", false}, {"1.tga", false}, {"Test.jpg", false}, {"", false}};
    for (const auto& n : names) EXPECT_EQ(namesBuiltInPicture(n.name), n.builtIn) << n.name;
    EXPECT_FALSE(namesBuiltInPicture(nullptr));

    const std::unique_ptr<Image> file = readImage("#1.tga");
    ASSERT_TRUE(file);
    EXPECT_EQ(1, file->width);
    EXPECT_EQ(3, file->data[0]);
    const std::unique_ptr<Image> builtIn = readImage("#Test.jpg");
    ASSERT_TRUE(builtIn);
    EXPECT_EQ(1801, builtIn->width);
    ReadFailure failure;
    EXPECT_FALSE(readImage("#Missing.jpg", &failure));
    EXPECT_EQ(failure.reason, "There is no picture of that name built into the viewer.");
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

namespace {

// The first bytes are read once to choose the reader and handed to it again:
// a pipe, which cannot be opened twice or rewound, still gives its picture.
TEST(ReadImage, ReadsAPictureFromAPipe) {
    EncodedFixtures encoded;
    const Bytes png = readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    const std::string fifo = encoded.folder() + "/pipe.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);
        size_t done = 0;
        while (fd >= 0 && done < png.size()) {
            const ssize_t n = write(fd, png.data() + done, png.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        _exit(done == png.size() ? 0 : 1);
    }
    ReadFailure failure;
    const std::unique_ptr<Image> image = readImage(fifo.c_str(), &failure);
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(image) << failure.reason;
    EXPECT_EQ(image->width, kFixtureWidth);
    EXPECT_EQ(image->height, kFixtureHeight);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer could not hand over every byte";
}

// Owns what the reader starts, says to stop once `stop` is set (from another
// thread), and counts how often it was asked.
class StoppableSink final : public PictureSink {
public:
    Image* startPicture(int width, int height, int components) override {
        picture.reset(new Image(width, height, components, 1));
        return picture->valid() ? picture.get() : nullptr;
    }
    bool stopRequested() override {
        std::lock_guard<std::mutex> guard(lock_);
        ++asks_;
        asked_.notify_all();
        return stop.load();
    }
    // Blocks until the reader has asked `count` times, at most `ms`; true
    // when it has.
    bool waitForAsks(int count, int ms) {
        std::unique_lock<std::mutex> guard(lock_);
        return asked_.wait_for(guard, std::chrono::milliseconds(ms), [&] { return asks_ >= count; });
    }
    std::atomic<bool> stop{false};
    std::unique_ptr<Image> picture;

private:
    std::mutex lock_;
    std::condition_variable asked_;
    int asks_ = 0;
};

// A pipe whose writer stalls, keeping its end open, holds a read of it
// only until the load is told to stop: before the reader has chosen the
// format, and in the middle of the pixels.
TEST(ReadImage, AStopEndsAReadThatWaitsOnAStalledPipe) {
    EncodedFixtures encoded;
    const Bytes png = readFileBytes(encoded.make("pnmtopng -force rgb.ppm > f.png", "f.png"));
    ASSERT_GT(png.size(), 100u);
    for (const size_t written : {size_t{0}, png.size() / 2}) {
        SCOPED_TRACE(written);
        const std::string fifo = encoded.folder() + "/stalled" + std::to_string(written) + ".png";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        StoppableSink sink;
        ReadFailure failure;
        std::promise<bool> reading;
        std::future<bool> read = reading.get_future();
        std::thread reader([&] { reading.set_value(readImageInto(fifo.c_str(), sink, &failure)); });
        // Opened once the reader has opened its end; the writer keeps it.
        const int fd = openFifoForWriting(fifo, 10000);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_TRUE(writeAll(fd, Bytes(png.begin(), png.begin() + static_cast<long>(written))));
        }
        // A read that waits for the writer keeps asking whether to stop.
        EXPECT_TRUE(sink.waitForAsks(3, 10000)) << "the read does not look at the stop while it waits";
        EXPECT_EQ(read.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
            << "the read did not wait for the writer";
        sink.stop = true;
        // A read that does not look at the stop would wait for the writer
        // for ever; the writer's end closes only after the verdict.
        EXPECT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "the stop did not end the read while the writer stalled";
        if (fd >= 0) close(fd);
        reader.join();
        EXPECT_FALSE(read.get());
    }
}

}  // namespace
