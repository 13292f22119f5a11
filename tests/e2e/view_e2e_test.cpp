// What the real program shows: the loading screen, the fade-in over it, and
// the reset view of the built-in panorama and of pictures named on the
// command line, compared with the picture files pixel by pixel through the
// camera model; and the box for a picture that cannot be opened.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) would break its headers.
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "tests/e2e/panorama_view.h"
#include "tests/e2e/picture_files.h"
#include "tests/support/fifo_writer.h"
#include "tests/e2e/session.h"
#include "tests/support/temporary_directory.h"

namespace {

using ::testing::HasSubstr;

// The reset view of a 512 x 384 window: the picture's left edge at the left
// of the range heading ± half the horizontal field of view.
const Camera kResetView{50.0 * 4.0 / 3.0 / 2.0, 0.0, 50.0};
// Mean difference (of at most 64 per pixel) between a view and the picture
// it shows: filtering and rounding cost under a level; a camera a tenth of a
// degree off costs about one more, and the fit below finds it.
constexpr double kMatchingView = 1.5;

std::vector<unsigned char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The synthetic picture of the shared panorama files, in its own colours.
void syntheticColour(int x, int y, int width, int height, unsigned char rgb[3]) {
    ::syntheticColour(x, y, width, height, 0, rgb);
}

bool writeJpeg(const std::string& path, int width, int height) { return ::writeJpeg(path, width, height, 0); }

bool writeTga(const std::string& path, int width, int height) { return ::writeTga(path, width, height, 0); }

// The panorama is read from a FIFO, so the loading screen stays up until the
// test hands the picture over, and the fade-in can be watched from there.
TEST(View, LoadingScreenThenFadeInThenTheResetViewOfThePicture) {
    signal(SIGPIPE, SIG_IGN);
    TemporaryDirectory directory;
    const std::string fifo = directory.file("slow.jpg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto picture = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
    ASSERT_TRUE(picture);
    const std::vector<unsigned char> jpeg = fileBytes(sourcePath("resources/TEST.JPG"));
    ASSERT_FALSE(jpeg.empty());

    Session session(1024, 768, 24, {fifo});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();

    const auto loading = session.waitForLoadingScreen();
    ASSERT_TRUE(loading) << "no loading screen";
    EXPECT_TRUE(isLoadingScreen(*loading));
    ASSERT_EQ(loading->width, 512);
    ASSERT_EQ(loading->height, 384);
    EXPECT_EQ(colourDifference(loading->at(5, 5), Rgb{204, 204, 204}), 0) << "not white darkened by a fifth";
    EXPECT_LT(loadingPictureMismatch(*loading, uniform(Rgb{204, 204, 204})), 8.0) << "not the loading picture";
    EXPECT_TRUE(session.process().running());

    const int fd = openFifoForWriting(fifo, kWindowTimeoutMs);
    ASSERT_GE(fd, 0) << "the program never opened the panorama";
    std::vector<WindowImage> frames;
    ASSERT_TRUE(writeAll(fd, jpeg));
    close(fd);
    // Every frame until the program drew the panorama at rest.
    for (const long long deadline = monotonicMs() + kViewTimeoutMs; monotonicMs() < deadline;) {
        const std::optional<FrameState> state = session.frameState();
        const bool atRest = state && state->atRest();
        auto frame = grabWindow(session.x(), session.window());
        ASSERT_TRUE(frame);
        frames.push_back(std::move(*frame));
        if (atRest) break;
    }
    const WindowImage& view = frames.back();
    ASSERT_FALSE(isLoadingScreen(view)) << "the panorama never appeared";
    EXPECT_GE(framesBetween(frames, *loading, view), 2) << "no frame of the fade-in in " << frames.size();

    const Camera best = bestCamera(*picture, view, kResetView, Camera{2.0, 1.0, 0.0}, Camera{0.1, 0.25, 0.0});
    EXPECT_NEAR(best.heading, kResetView.heading, 0.25) << best;
    EXPECT_NEAR(best.pitch, 0.0, 0.3) << best;
    EXPECT_LT(picture->mismatch(view, kResetView), kMatchingView);
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

// The synthetic picture written as a binary PPM, turned for a TIFF
// Orientation tag: with `turned`, stored as orientation 6 expects it (the
// file's rows are the picture's columns, its first row the right-hand one).
bool writePpm(const std::string& path, int width, int height, bool turned) {
    const int fileWidth = turned ? height : width;
    const int fileHeight = turned ? width : height;
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << fileWidth << " " << fileHeight << "\n255\n";
    for (int y = 0; y < fileHeight; ++y)
        for (int x = 0; x < fileWidth; ++x) {
            unsigned char rgb[3];
            if (turned)
                syntheticColour(fileHeight - 1 - y, x, width, height, rgb);
            else
                syntheticColour(x, y, width, height, rgb);
            out.write(reinterpret_cast<const char*>(rgb), 3);
        }
    return static_cast<bool>(out);
}

bool run(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

// PNG and TIFF are written by netpbm and libtiff's tools, not by the program.
bool writePng(const std::string& path, int width, int height) {
    return writePpm(path + ".ppm", width, height, false) && run("pnmtopng '" + path + ".ppm' > '" + path + "'") &&
           std::remove((path + ".ppm").c_str()) == 0;
}

bool writeTurnedTiff(const std::string& path, int width, int height) {
    return writePpm(path + ".ppm", width, height, true) &&
           run("pnmtotiff -truecolor -lzw '" + path + ".ppm' > '" + path + "' && tiffset -s 274 6 '" + path + "'") &&
           std::remove((path + ".ppm").c_str()) == 0;
}

// The synthetic picture itself, for files whose decoding must not be taken
// from the program's own readers.
std::shared_ptr<const Image> syntheticImage(int width, int height) {
    auto image = std::make_shared<Image>(width, height, 3, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) syntheticColour(x, y, width, height, image->pixel(x, height - 1 - y));
    return image;
}

struct NamedPicture {
    const char* label;
    const char* fileName;
    bool (*write)(const std::string& path, int width, int height);
    bool lossless;  // compared with the synthetic picture, not with the file decoded
};

void PrintTo(const NamedPicture& p, std::ostream* os) { *os << p.label; }

class NamedPictureTest : public ::testing::TestWithParam<NamedPicture> {};

TEST_P(NamedPictureTest, ShowsThePictureNamedOnTheCommandLine) {
    TemporaryDirectory directory;
    const std::string path = directory.file(GetParam().fileName);
    // Six times as wide as high: the wall covers 55 degrees, more than the
    // 50 of the view.
    ASSERT_TRUE(GetParam().write(path, 480, 80));
    const auto picture = GetParam().lossless ? PanoramaPicture::of(syntheticImage(480, 80)) : PanoramaPicture::load(path);
    ASSERT_TRUE(picture);

    Session session(800, 600, 24, {path});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    const auto view = session.waitForPanorama();
    ASSERT_TRUE(view) << session.process().stderrText();
    const Camera best = bestCamera(*picture, *view, kResetView, Camera{2.0, 1.0, 0.0}, Camera{0.1, 0.25, 0.0});
    EXPECT_NEAR(best.heading, kResetView.heading, 0.25) << best;
    EXPECT_NEAR(best.pitch, 0.0, 0.3) << best;
    EXPECT_LT(picture->mismatch(*view, kResetView), kMatchingView);
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Formats, NamedPictureTest,
                         ::testing::Values(NamedPicture{"jpeg", "synthetic.jpg", writeJpeg, false},
                                           NamedPicture{"tga", "synthetic.tga", writeTga, false},
                                           NamedPicture{"png", "SYNTHETIC.PNG", writePng, true},
                                           NamedPicture{"tiff_turned", "synthetic.tiff", writeTurnedTiff, true}),
                         [](const ::testing::TestParamInfo<NamedPicture>& p) { return std::string(p.param.label); });

// A folder tree below a temporary directory, removed whole with it.
class FolderTree {
public:
    FolderTree() {
        char name[] = "/tmp/orbisk-deep-XXXXXX";
        if (mkdtemp(name)) root_ = name;
    }
    ~FolderTree() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    FolderTree(const FolderTree&) = delete;
    FolderTree& operator=(const FolderTree&) = delete;
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

// The desktop entry passes the full path: a panorama deep in a folder tree,
// named by a path as long as the system takes one (4095 bytes), opens.
TEST(View, PanoramaInADeepFolderOpensByItsFullPath) {
    FolderTree tree;
    ASSERT_FALSE(tree.root().empty());
    const std::string leaf = "/pano.jpg";
    std::string folder = tree.root();
    const std::string step = "/a-folder-with-a-long-name-" + std::string(40, 'f');
    while (folder.size() + step.size() + leaf.size() < PATH_MAX - 1) {
        folder += step;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    }
    // The last folder's name makes the path exactly 4095 bytes long.
    folder += "/" + std::string(PATH_MAX - 1 - folder.size() - 1 - leaf.size(), 'g');
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << std::strerror(errno);
    const std::string path = folder + leaf;
    ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
    ASSERT_TRUE(writeBytes(path, fileBytes(sourcePath("resources/TEST.JPG"))));
    const auto picture = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
    ASSERT_TRUE(picture);

    Session session(800, 600, 24, {path});
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    const auto view = session.waitForPanorama();
    ASSERT_TRUE(view) << session.process().stderrText();
    EXPECT_LT(picture->mismatch(*view, kResetView), kMatchingView) << session.process().stderrText();
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

// `orbisk '#1.jpg'` in a folder that holds such a file: no picture of that
// name is built in, so the file opens.
TEST(View, FileNamedLikeABuiltInPictureOpens) {
    TemporaryDirectory folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(writeBytes(folder.file("#1.jpg"), fileBytes(sourcePath("resources/TEST.JPG"))));
    const auto picture = PanoramaPicture::load(sourcePath("resources/TEST.JPG"));
    ASSERT_TRUE(picture);
    char working[PATH_MAX];
    ASSERT_NE(getcwd(working, sizeof working), nullptr);
    // The program starts in the folder, as from a shell that is there.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    Session session(800, 600, 24, {"#1.jpg"});
    ASSERT_EQ(chdir(working), 0);
    REQUIRE_SESSION(session);
    ASSERT_NE(session.waitForWindow(), 0u) << session.process().stderrText();
    const auto view = session.waitForPanorama();
    ASSERT_TRUE(view) << session.process().stderrText();
    EXPECT_LT(picture->mismatch(*view, kResetView), kMatchingView);
    EXPECT_EQ(findWindowByTitle(session.x(), "Error"), 0u) << session.process().stderrText();
    EXPECT_EQ(session.pressUntilExit(session.window(), XK_q, kExitTimeoutMs), std::optional<int>(0));
}

TEST(View, MissingPictureIsReportedOverTheLoadingScreenAndExitsOne) {
    Session session(1280, 1024, 24, {"no-such-file.jpg"});
    REQUIRE_SESSION(session);
    const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
    ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
    EXPECT_EQ(session.process().stderrText(),
              "Unable to open file no-such-file.jpg\nThe file cannot be opened: No such file or directory.\n");
    ASSERT_NE(session.waitForWindow(), 0u) << "the box came before the window";
    // The box sits in the middle of the large screen, clear of the window.
    const auto behind = grabWindow(session.x(), session.window());
    ASSERT_TRUE(behind);
    EXPECT_TRUE(isLoadingScreen(*behind));
    EXPECT_EQ(colourDifference(behind->at(5, 5), Rgb{204, 204, 204}), 0);
    EXPECT_LT(loadingPictureMismatch(*behind, uniform(Rgb{204, 204, 204})), 8.0);
    EXPECT_TRUE(session.process().running()) << "ended before its box was closed";
    EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
}

// Every file that cannot be shown at start gives the box, its reason on the
// second line, then exit 1 once it is closed: a file libjpeg refuses (its
// own text) and a folder named like a picture (said to be a folder).
TEST(View, UnshowableFileAtStartGivesTheBoxWithItsReason) {
    TemporaryDirectory directory("orbisk-unshowable");
    const std::string empty = directory.file("empty.jpg");
    ASSERT_TRUE(writeBytes(empty, {}));
    const std::string folder = directory.path() + "/x.jpg";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {empty, "Not a JPEG file: starts with 0xff 0xd9"},
        {folder, "This is a folder, not a picture file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Session session(1280, 1024, 24, {c.path});
        REQUIRE_SESSION(session);
        const Window box = waitForWindow(session.x(), "Error", kWindowTimeoutMs);
        ASSERT_NE(box, 0u) << "no Error box; stderr: " << session.process().stderrText();
        EXPECT_EQ(session.process().stderrText(), "Unable to open file " + c.path + "\n" + c.reason + "\n");
        EXPECT_TRUE(session.process().running()) << "ended before its box was closed";
        EXPECT_EQ(session.pressUntilExit(box, XK_Return, kExitTimeoutMs), std::optional<int>(1));
    }
    rmdir(folder.c_str());
}

}  // namespace
